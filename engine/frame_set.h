// The frame set: the three pixel buffers of the saver window, and the saver procedure's state.
#pragma once

#include <cstdint>

#include "gdi/gdi_object.h"
#include "platform/platform.h"

// One pixel: bytes blue, green, red and a fourth that carries no colour (0xXXRRGGBB).
typedef std::uint32_t Pixel;

struct FrameBuffer {
  Pixel* pixels = nullptr;  // the DIB section's pixel memory; null until it is made
  GdiObject bitmap;         // owns the DIB section
};

struct FrameSet {
  std::int32_t width = 0;
  std::int32_t height = 0;
  BITMAPINFO header{};  // only the BITMAPINFOHEADER is filled
  // Constructed in this order, destroyed in the reverse one.
  FrameBuffer snapshot;
  FrameBuffer work;
  FrameBuffer display;
};

extern FrameSet frameSet;
extern UINT_PTR timerId;
extern HDC currentDc;

// All width x height pixels of work, all four bytes, into display, in one block copy.
void CopyWorkToDisplay();
// The whole display buffer into currentDc.
void Present();
