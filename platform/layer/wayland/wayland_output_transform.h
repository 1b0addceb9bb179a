// The turns and flips of a Wayland output: where each pixel of the output's picture, upright as
// the layout shows it, lies in a buffer of the output's own orientation (its mode's, as captures
// come), so that a capture is turned upright in one pass.
#pragma once

#include <cstddef>
#include <cstdint>

namespace layer {

// As wl_output_transform numbers them: counter-clockwise turns, the flipped ones mirrored around
// the vertical axis first.
enum class OutputTransform : std::uint8_t {
  Normal = 0,
  Turned90 = 1,
  Turned180 = 2,
  Turned270 = 3,
  Flipped = 4,
  Flipped90 = 5,
  Flipped180 = 6,
  Flipped270 = 7,
};

// The protocol's value; anything unknown is taken as Normal.
OutputTransform OutputTransformFrom(std::int32_t value);

// True for a quarter turn: the buffer's width is the upright picture's height.
bool IsQuarterTurn(OutputTransform transform);

// Where the upright picture's pixels lie in a buffer of bufferWidth x bufferHeight of the
// output's orientation (with `rowsReversed`, a buffer whose last row comes first, as a capture
// with y_invert): its pixel (x, y) is the buffer's (originX + x * columnStepX + y *
// rowStepX, originY + x * columnStepY + y * rowStepY).
struct BufferWalk {
  int uprightWidth = 0, uprightHeight = 0;
  int originX = 0, originY = 0;
  int columnStepX = 1, columnStepY = 0;  // one pixel right in the upright picture
  int rowStepX = 0, rowStepY = 1;        // one row down in the upright picture
};

BufferWalk WalkUpright(OutputTransform transform, int bufferWidth, int bufferHeight,
                       bool rowsReversed = false);

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The buffer's rectangle that shows `upright`, a rectangle of the upright picture.
PixelRect BufferRectOf(OutputTransform transform, int bufferWidth, int bufferHeight,
                       const PixelRect& upright);

// Writes the rectangle `upright` of the upright picture into the buffer of the output's
// orientation (bufferWidth x bufferHeight, rows bufferWidth pixels apart) at its turned place:
// its pixels read from `source` (the rectangle's top-left pixel, rows `sourceStride` pixels
// apart), or black where `source` is null. In tiles, so that a quarter turn reads and writes
// within the cache.
void PutUpright(OutputTransform transform, std::uint32_t* buffer, int bufferWidth, int bufferHeight,
                const PixelRect& upright, const std::uint32_t* source, std::size_t sourceStride);

// The ways of doing a quarter turn: PutUpright takes the fastest that the processor has; the
// others stay for processors without it, and for comparing them.
enum class TurnKernel : std::uint8_t { Plain, Sse2, Avx2 };
bool HasTurnKernel(TurnKernel kernel);
// PutUpright done by `kernel`, or by the plain one where the processor lacks it.
void PutUpright(OutputTransform transform, std::uint32_t* buffer, int bufferWidth, int bufferHeight,
                const PixelRect& upright, const std::uint32_t* source, std::size_t sourceStride,
                TurnKernel kernel);

}  // namespace layer
