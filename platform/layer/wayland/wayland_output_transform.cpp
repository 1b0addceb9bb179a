// The turns and flips of a Wayland output, as walks through a buffer of its own orientation.
#include "platform/layer/wayland/wayland_output_transform.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

PixelRect BufferRectOf(OutputTransform transform, int bufferWidth, int bufferHeight,
                       const PixelRect& upright) {
  if (upright.width <= 0 || upright.height <= 0) return PixelRect{};
  const BufferWalk walk = WalkUpright(transform, bufferWidth, bufferHeight);
  const auto at = [&walk](int x, int y) {
    return Point{walk.originX + x * walk.columnStepX + y * walk.rowStepX,
                 walk.originY + x * walk.columnStepY + y * walk.rowStepY};
  };
  const Point first = at(upright.x, upright.y);
  const Point last = at(upright.x + upright.width - 1, upright.y + upright.height - 1);
  PixelRect rect;
  rect.x = std::min(first.x, last.x);
  rect.y = std::min(first.y, last.y);
  rect.width = std::max(first.x, last.x) - rect.x + 1;
  rect.height = std::max(first.y, last.y) - rect.y + 1;
  return rect;
}

void PutUpright(OutputTransform transform, std::uint32_t* buffer, int bufferWidth, int bufferHeight,
                const PixelRect& upright, const std::uint32_t* source, std::size_t sourceStride) {
  const BufferWalk walk = WalkUpright(transform, bufferWidth, bufferHeight);
  if (upright.x < 0 || upright.y < 0 || upright.width <= 0 || upright.height <= 0 ||
      upright.x + upright.width > walk.uprightWidth ||
      upright.y + upright.height > walk.uprightHeight) {
    return;
  }
  const std::ptrdiff_t columnStep =
      walk.columnStepX + std::ptrdiff_t{walk.columnStepY} * bufferWidth;
  const std::ptrdiff_t rowStep = walk.rowStepX + std::ptrdiff_t{walk.rowStepY} * bufferWidth;
  std::uint32_t* origin = buffer + walk.originX + std::ptrdiff_t{walk.originY} * bufferWidth +
                          columnStep * upright.x + rowStep * upright.y;
  if (!IsQuarterTurn(transform)) {
    // Upright rows stay buffer rows, read forwards or backwards.
    for (int row = 0; row < upright.height; ++row) {
      std::uint32_t* out = origin + rowStep * row;
      if (columnStep == 1) {
        if (source == nullptr) {
          std::fill(out, out + upright.width, 0u);
        } else {
          std::memcpy(out, source + sourceStride * row, sizeof(std::uint32_t) * upright.width);
        }
        continue;
      }
      out -= upright.width - 1;  // the row's leftmost pixel in the buffer
      if (source == nullptr) {
        std::fill(out, out + upright.width, 0u);
      } else {
        std::reverse_copy(source + sourceStride * row, source + sourceStride * row + upright.width,
                          out);
      }
    }
    return;
  }
  // A quarter turn: upright columns are buffer rows (rowStep is one pixel, forwards or
  // backwards). Each tile is read in column order, so that the buffer is written along its rows
  // while the tile's picture rows stay in cache; four by four pixels at once where the processor
  // turns them in its registers.
  // Tall and narrow tiles (measured at 1920x1080: about twice a memcpy's time, where square
  // tiles of 32 or 64 took three to four times): each buffer row is written 256 pixels at a time,
  // each picture row read 8 pixels at a time.
  constexpr int kTileRows = 256, kTileColumns = 8;
  for (int top = 0; top < upright.height; top += kTileRows) {
    const int rows = std::min(kTileRows, upright.height - top);
    for (int left = 0; left < upright.width; left += kTileColumns) {
      const int columns = std::min(kTileColumns, upright.width - left);
      int quads = 0;  // rows of the tile done four at a time
#if defined(__SSE2__)
      if (source != nullptr && columns % 4 == 0) {
        quads = rows / 4 * 4;
        // Each picture row is in a page of its own, which the processor does not fetch ahead
        // of itself: the line two cache lines on in each row is asked for while this one is
        // turned (in a full-screen run the turn waited on memory about twice as long without).
        const bool fetchAhead = left % 16 == 0 && left + 32 < upright.width;
        // The buffer rows that the next tile writes, a cache line at a time, likewise.
        const bool fetchNextRows = left + 2 * kTileColumns <= upright.width;
        for (int row = top; row < top + quads; row += 4) {
          const std::uint32_t* in = source + sourceStride * row + left;
          if (fetchAhead) {
            for (int index = 0; index < 4; ++index) {
              _mm_prefetch(reinterpret_cast<const char*>(in + sourceStride * index + 32),
                           _MM_HINT_T0);
            }
          }
          if (fetchNextRows && (row - top) % 16 == 0) {
            for (int index = 0; index < kTileColumns; ++index) {
              _mm_prefetch(reinterpret_cast<const char*>(
                               origin + columnStep * (left + kTileColumns + index) + rowStep * row),
                           _MM_HINT_T0);
            }
          }
          for (int column = left; column < left + columns; column += 4, in += 4) {
            const auto load = [&](int index) {
              return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + sourceStride * index));
            };
            const __m128i r0 = load(0), r1 = load(1), r2 = load(2), r3 = load(3);
            const __m128i low01 = _mm_unpacklo_epi32(r0, r1), high01 = _mm_unpackhi_epi32(r0, r1);
            const __m128i low23 = _mm_unpacklo_epi32(r2, r3), high23 = _mm_unpackhi_epi32(r2, r3);
            const auto store = [&](int index, __m128i pixels) {
              std::uint32_t* out = origin + columnStep * (column + index) + rowStep * row;
              if (rowStep < 0) {
                out -= 3;
                pixels = _mm_shuffle_epi32(pixels, _MM_SHUFFLE(0, 1, 2, 3));
              }
              _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels);
            };
            store(0, _mm_unpacklo_epi64(low01, low23));
            store(1, _mm_unpackhi_epi64(low01, low23));
            store(2, _mm_unpacklo_epi64(high01, high23));
            store(3, _mm_unpackhi_epi64(high01, high23));
          }
        }
      }
#endif
      for (int column = left; column < left + columns; ++column) {
        std::uint32_t* out = origin + columnStep * column + rowStep * (top + quads);
        if (source == nullptr) {
          for (int row = quads; row < rows; ++row, out += rowStep) *out = 0;
          continue;
        }
        const std::uint32_t* in = source + sourceStride * (top + quads) + column;
        for (int row = quads; row < rows; ++row, out += rowStep, in += sourceStride) *out = *in;
      }
    }
  }
}

}  // namespace layer
