// The bands of rows that a surface's buffers lack and that its frames damage.
#include "platform/layer/wayland/wayland_row_bands.h"

#include <algorithm>

namespace layer {

// A negative count is taken as 0, which leaves nothing to lack or to damage.
void BufferBands::Reset(int rows) {
  rows_ = std::max(rows, 0);
  lacking_.fill(RowBand{0, rows_}.Within(rows_));
  damage_ = RowBand{0, rows_}.Within(rows_);
}

void BufferBands::Changed(const RowBand& band) {
  // Cut to the surface first, so a band wholly outside it changes neither the buffers nor the
  // damage.
  const RowBand cut = band.Within(rows_);
  if (cut.Empty()) return;
  for (RowBand& lacking : lacking_) lacking = lacking.With(cut);
  damage_ = damage_.With(cut);
}

// Only this buffer's band is cleared; the other buffer still lacks the same rows until its own
// turn. A number out of range gives an empty band.
RowBand BufferBands::TakeLacking(int buffer) {
  if (buffer < 0 || buffer >= kBuffersPerSurface) return RowBand{};
  const RowBand taken = lacking_[static_cast<std::size_t>(buffer)];
  lacking_[static_cast<std::size_t>(buffer)] = RowBand{};
  return taken;
}

RowBand BufferBands::Lacking(int buffer) const {
  if (buffer < 0 || buffer >= kBuffersPerSurface) return RowBand{};
  return lacking_[static_cast<std::size_t>(buffer)];
}

RowBand BufferBands::TakeDamage() {
  const RowBand taken = damage_;
  damage_ = RowBand{};
  return taken;
}

}  // namespace layer
