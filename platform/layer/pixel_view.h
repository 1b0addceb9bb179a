// A view of pixels that the layer draws into or reads from: a bitmap, a window's client area, a
// dialog's picture, a box drawn over frames.
#pragma once

#include <cstddef>
#include <cstdint>

namespace layer {

// width x height pixels, 0x00RRGGBB, rows top first unless `topDown` is false (a DIB section
// with a positive height is bottom-up).
struct PixelView {
  std::uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  bool topDown = true;
  std::uint32_t* Row(int y) const {  // y counted from the top
    return pixels + static_cast<std::size_t>(topDown ? y : height - 1 - y) * width;
  }
};

}  // namespace layer
