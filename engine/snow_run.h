// One snow run in the making: the pixels of a run, given part by part in the run's order, with
// the groups of three and the draws carried from one part to the next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/frame_set.h"

// SnowFill's work for a run of pixels that may come from another buffer than the one they go
// to: each pixel not made snow is copied from its source, and a snow pixel keeps its source's
// fourth byte. With the source equal to the target this is SnowFill itself; a rendering that
// would copy `work` into the display and then snow over it can let the snow read `work`
// directly. The draws are read ahead and made when the run ends; at most one run exists at a
// time, and no other draw may be made while it does.
class SnowRun {
 public:
  explicit SnowRun(std::int32_t threshold);
  ~SnowRun();
  SnowRun(const SnowRun&) = delete;
  SnowRun& operator=(const SnowRun&) = delete;

  // The next `count` pixels of the run: target[k] from source[k], k ascending.
  void Pixels(const Pixel* source, Pixel* target, std::int32_t count);

  // The same pixels and draws as Pixels, made plainly one pixel and one draw at a time: the form
  // that the fast ones are checked against.
  void PixelsOneByOne(const Pixel* source, Pixel* target, std::int32_t count);

 private:
  void Refill(std::size_t needed);
  bool WalksBlocks() const;
  void OneByOne(const Pixel* source, Pixel* target, std::int32_t count);
  Pixel NextSnowPixel(Pixel source);
  void AllSnow(const Pixel* source, Pixel* target, std::int32_t count);
  void ThresholdSnow(const Pixel* source, Pixel* target, std::int32_t count);

  std::int32_t threshold_;
  int place_ = 2;   // place in the triple of the last snow pixel; 2: the next one opens a group
  int triple_ = 0;  // the level draw of the current group
  std::size_t next_ = 0;       // the next unused word of the read-ahead window
  std::size_t available_ = 0;  // words peeked into the window
};
