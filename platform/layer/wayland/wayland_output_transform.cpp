// The turns and flips of a Wayland output, as walks through a buffer of its own orientation.
#include "platform/layer/wayland/wayland_output_transform.h"

namespace layer {
namespace {

struct Point {
  int x, y;
};

// The buffer's point of the upright picture's (x, y): mirrored first when flipped, then turned
// counter-clockwise, as the compositor turns the upright picture into the output's.
Point BufferPoint(OutputTransform transform, int uprightWidth, int uprightHeight, Point upright) {
  const int value = static_cast<int>(transform);
  Point point = upright;
  if (value >= static_cast<int>(OutputTransform::Flipped)) point.x = uprightWidth - 1 - point.x;
  switch (value & 3) {
    case 1:  // a quarter turn: the top-right corner goes to the top-left
      return Point{point.y, uprightWidth - 1 - point.x};
    case 2:
      return Point{uprightWidth - 1 - point.x, uprightHeight - 1 - point.y};
    case 3:
      return Point{uprightHeight - 1 - point.y, point.x};
    default:
      return point;
  }
}

}  // namespace

OutputTransform OutputTransformFrom(std::int32_t value) {
  if (value < 0 || value > static_cast<std::int32_t>(OutputTransform::Flipped270)) {
    return OutputTransform::Normal;
  }
  return static_cast<OutputTransform>(value);
}

bool IsQuarterTurn(OutputTransform transform) {
  return (static_cast<int>(transform) & 1) != 0;
}

BufferWalk WalkUpright(OutputTransform transform, int bufferWidth, int bufferHeight,
                       bool rowsReversed) {
  BufferWalk walk;
  const bool quarter = IsQuarterTurn(transform);
  walk.uprightWidth = quarter ? bufferHeight : bufferWidth;
  walk.uprightHeight = quarter ? bufferWidth : bufferHeight;
  const auto at = [&](int x, int y) {
    Point point = BufferPoint(transform, walk.uprightWidth, walk.uprightHeight, Point{x, y});
    if (rowsReversed) point.y = bufferHeight - 1 - point.y;
    return point;
  };
  const Point origin = at(0, 0), right = at(1, 0), down = at(0, 1);
  walk.originX = origin.x;
  walk.originY = origin.y;
  walk.columnStepX = right.x - origin.x;
  walk.columnStepY = right.y - origin.y;
  walk.rowStepX = down.x - origin.x;
  walk.rowStepY = down.y - origin.y;
  return walk;
}

}  // namespace layer
