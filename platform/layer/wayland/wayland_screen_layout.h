// The screen that the Wayland backend reads and shows: every output at its place in the
// compositor's layout, at its own resolution, as the X11 root holds its monitors; and a capture
// of one output put into that screen.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/layer/wayland/wayland_output_transform.h"

namespace layer {

// One output as the compositor describes it: its place and size in the layout (logical units),
// its scale, and its size in pixels (0: the logical size times the scale).
struct OutputPlacement {
  int logicalX = 0, logicalY = 0;
  int logicalWidth = 0, logicalHeight = 0;
  int scale = 1;
  int pixelWidth = 0, pixelHeight = 0;
};

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The screen: the layout's top-left corner at 0,0, each logical unit `pixelsPerUnit` pixels (the
// largest scale of all outputs: its pixels over its logical size where both are known, which
// holds fractional scales), each output its own pixels wide and high from its place. With equal
// scales the outputs tile the screen as they tile the layout; an output of a smaller scale than
// another leaves black beside it, never overlapping its neighbours.
struct ScreenLayout {
  int width = 0, height = 0;
  double pixelsPerUnit = 1;
  int originX = 0, originY = 0;     // the layout's logical point at the screen's 0,0
  std::vector<ScreenRect> outputs;  // in the order given

  // Where an output at this logical place, of this size in pixels, lies on the screen.
  ScreenRect Place(const OutputPlacement& output) const;
};

// The largest screen that the layer works with, in either direction (as X11's limit).
constexpr int kLargestScreenSide = 32767;

ScreenLayout LayOutScreen(const std::vector<OutputPlacement>& outputs);

// A capture of one output: rows of 32-bit little-endian pixels, x8r8g8b8 (the fourth byte is
// ignored), `stride` bytes apart, the last row first when `yInverted`; in the output's own
// orientation, which `transform` turns upright.
struct OutputCapture {
  const std::uint8_t* bytes = nullptr;
  int width = 0, height = 0, stride = 0;
  bool yInverted = false;
  OutputTransform transform = OutputTransform::Normal;
};

// Copies the capture, turned upright, into `screen` (screenWidth x screenHeight, top row first,
// 0x00RRGGBB) at `place`, cut to the place and to the screen.
void PutCapture(const OutputCapture& capture, const ScreenRect& place, std::uint32_t* screen,
                int screenWidth, int screenHeight);

}  // namespace layer
