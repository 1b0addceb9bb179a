// The frame set's buffers, the copy from work to display, and the presentation of a frame.
#include "engine/frame_set.h"

#include <cstring>

FrameSet frameSet;
UINT_PTR timerId = 0;
HDC currentDc = nullptr;

void CopyWorkToDisplay() {
  std::memcpy(
      frameSet.display.pixels, frameSet.work.pixels,
      4 * static_cast<std::size_t>(frameSet.width) * static_cast<std::size_t>(frameSet.height));
}

void Present() {
  SetDIBitsToDevice(currentDc, 0, 0, frameSet.width, frameSet.height, 0, 0, 0, frameSet.height,
                    frameSet.display.pixels, &frameSet.header, DIB_RGB_COLORS);
}
