// The Wayland screen's layout of outputs, and captures put into it.
#include "platform/layer/wayland/wayland_screen_layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace layer {
namespace {

// Takes 64 bits so that a product of two ints is cut to the screen's limit before it is narrowed,
// not after it has overflowed.
int Clamped(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, kLargestScreenSide));
}

int PixelWidth(const OutputPlacement& output) {
  if (output.pixelWidth > 0) return output.pixelWidth;
  return Clamped(std::int64_t{output.logicalWidth} * std::max(output.scale, 1));
}

int PixelHeight(const OutputPlacement& output) {
  if (output.pixelHeight > 0) return output.pixelHeight;
  return Clamped(std::int64_t{output.logicalHeight} * std::max(output.scale, 1));
}

// The output's pixels per logical unit.
double Scale(const OutputPlacement& output) {
  // The widths alone decide: 3840 pixels over 2560 units give 1.5, which the whole-number scale
  // could not express.
  if (output.pixelWidth > 0 && output.logicalWidth > 0) {
    return static_cast<double>(output.pixelWidth) / output.logicalWidth;
  }
  return std::max(output.scale, 1);
}

int Pixels(std::int64_t units, double pixelsPerUnit) {
  return Clamped(
      static_cast<std::int64_t>(std::llround(static_cast<double>(units) * pixelsPerUnit)));
}

}  // namespace

// The corner is cut to 0..kLargestScreenSide first, and the size then to what is left: at x =
// 30000 an output 3840 pixels wide keeps 2767.
ScreenRect ScreenLayout::Place(const OutputPlacement& output) const {
  ScreenRect place;
  place.x = Pixels(std::int64_t{output.logicalX} - originX, pixelsPerUnit);
  place.y = Pixels(std::int64_t{output.logicalY} - originY, pixelsPerUnit);
  place.width = std::min(Clamped(PixelWidth(output)), kLargestScreenSide - place.x);
  place.height = std::min(Clamped(PixelHeight(output)), kLargestScreenSide - place.y);
  return place;
}

ScreenLayout LayOutScreen(const std::vector<OutputPlacement>& outputs) {
  ScreenLayout layout;
  if (outputs.empty()) return layout;
  // Starts at the largest int so that the first output sets the origin, even when all lie at
  // positive places.
  layout.originX = std::numeric_limits<int>::max();
  layout.originY = std::numeric_limits<int>::max();
  for (const OutputPlacement& output : outputs) {
    layout.pixelsPerUnit = std::max(layout.pixelsPerUnit, Scale(output));
    layout.originX = std::min(layout.originX, output.logicalX);
    layout.originY = std::min(layout.originY, output.logicalY);
  }
  // A second pass, because Place needs the final scale and origin. Take 1920x1080 pixels at 0,0
  // and 3840x2160 at 1920,0, both 1920x1080 units: the scale is 2, the second lies at x = 3840,
  // and the screen is 7680x2160.
  for (const OutputPlacement& output : outputs) {
    const ScreenRect place = layout.Place(output);
    layout.outputs.push_back(place);
    layout.width = std::max(layout.width, place.x + place.width);
    layout.height = std::max(layout.height, place.y + place.height);
  }
  return layout;
}

void PutCapture(const OutputCapture& capture, const ScreenRect& place, std::uint32_t* screen,
                int screenWidth, int screenHeight) {
  if (capture.bytes == nullptr || place.x < 0 || place.y < 0) return;
  if (capture.width <= 0 || capture.height <= 0 || capture.stride < capture.width * 4) return;
  const BufferWalk walk =
      WalkUpright(capture.transform, capture.width, capture.height, capture.yInverted);
  // The smallest of picture, place and screen wins; a place beyond the screen's edge gives a
  // negative count and nothing is written.
  const int columns = std::min({walk.uprightWidth, place.width, screenWidth - place.x});
  const int rows = std::min({walk.uprightHeight, place.height, screenHeight - place.y});
  if (columns <= 0 || rows <= 0) return;
  const std::ptrdiff_t stride = capture.stride;
  // The walk's steps turned into bytes. Untransformed, a column is 4 bytes and a row is `stride`;
  // after a quarter turn one column moves a whole buffer row. Steps can be negative, as for rows
  // stored last first, hence the signed type.
  const std::ptrdiff_t columnStep =
      std::ptrdiff_t{walk.columnStepX} * 4 + walk.columnStepY * stride;
  const std::ptrdiff_t rowStep = std::ptrdiff_t{walk.rowStepX} * 4 + walk.rowStepY * stride;
  const std::uint8_t* origin =
      capture.bytes + std::ptrdiff_t{walk.originX} * 4 + walk.originY * stride;
  for (int row = 0; row < rows; ++row) {
    const std::uint8_t* pixel = origin + rowStep * row;
    std::uint32_t* target =
        screen + static_cast<std::size_t>(place.y + row) * screenWidth + place.x;
    for (int column = 0; column < columns; ++column, pixel += columnStep) {
      // Put together byte by byte, so neither the host's byte order nor alignment matters: bytes
      // 10 20 30 (hex) become 0x00302010, with the top byte left 0.
      target[column] =
          std::uint32_t{pixel[0]} | std::uint32_t{pixel[1]} << 8 | std::uint32_t{pixel[2]} << 16;
    }
  }
}

}  // namespace layer
