// The rows that each of a surface's buffers lacks, and the rows that a frame damages: a buffer
// that the compositor gave back holds an older picture than the one shown, and must take every
// row that changed since it was last written before it goes out again.
#pragma once

#include <array>

#include "platform/layer/row_band.h"

namespace layer {

constexpr int kBuffersPerSurface = 2;

class BufferBands {
 public:
  // A fresh set of buffers of `rows` rows: each lacks all of them, and the first frame damages
  // the whole surface.
  void Reset(int rows);
  // The picture changed in `band`: every buffer lacks it, and the next frame damages it.
  void Changed(const RowBand& band);
  // What buffer `buffer` must take from the picture before it goes out; it lacks nothing after.
  RowBand TakeLacking(int buffer);
  RowBand Lacking(int buffer) const;
  // What the next frame damages (all changes since the last frame that went out); none after.
  RowBand TakeDamage();
  bool DamagePending() const { return !damage_.Empty(); }

 private:
  int rows_ = 0;
  std::array<RowBand, kBuffersPerSurface> lacking_{};
  RowBand damage_;
};

}  // namespace layer
