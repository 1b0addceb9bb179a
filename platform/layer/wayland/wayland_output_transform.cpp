// The turns and flips of a Wayland output, as walks through a buffer of its own orientation.
#include "platform/layer/wayland/wayland_output_transform.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZORVAN_TURN_AVX2 1
#else
#define ZORVAN_TURN_AVX2 0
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

namespace {

// The upright pixels of columns [left, left + columns) and rows [top, top + rows), one at a time,
// each upright column along its buffer row.
void TurnPlain(std::uint32_t* origin, std::ptrdiff_t columnStep, std::ptrdiff_t rowStep,
               const std::uint32_t* source, std::ptrdiff_t sourceStride, int left, int top,
               int columns, int rows) {
  for (int column = left; column < left + columns; ++column) {
    std::uint32_t* out = origin + columnStep * column + rowStep * top;
    if (source == nullptr) {
      for (int row = 0; row < rows; ++row, out += rowStep) *out = 0;
      continue;
    }
    const std::uint32_t* in = source + sourceStride * top + column;
    for (int row = 0; row < rows; ++row, out += rowStep, in += sourceStride) *out = *in;
  }
}

#if defined(__SSE2__)
// Each picture row is in a page of its own, which the processor does not fetch ahead of itself:
// the line two cache lines on in each of the `pictureRows` rows at `in` is asked for while this
// one is turned (in a full-screen run the turn waited on memory about twice as long without);
// likewise the `bufferRows` buffer rows that the next tile writes, from its column `nextColumn`.
inline void FetchAhead(const std::uint32_t* in, std::ptrdiff_t sourceStride, int pictureRows,
                       const std::uint32_t* origin, std::ptrdiff_t columnStep,
                       std::ptrdiff_t rowStep, int nextColumn, int row, int bufferRows) {
  for (int index = 0; index < pictureRows; ++index) {
    _mm_prefetch(reinterpret_cast<const char*>(in + sourceStride * index + 32), _MM_HINT_T0);
  }
  for (int index = 0; index < bufferRows; ++index) {
    _mm_prefetch(
        reinterpret_cast<const char*>(origin + columnStep * (nextColumn + index) + rowStep * row),
        _MM_HINT_T0);
  }
}

// Tall and narrow tiles (measured at 1920x1080: about twice a memcpy's time, where square
// tiles of 32 or 64 took three to four times): each buffer row is written 256 pixels at a time,
// each picture row read 8 pixels at a time; four by four pixels turned in registers.
void TurnSse2(std::uint32_t* origin, std::ptrdiff_t columnStep, std::ptrdiff_t rowStep,
              const std::uint32_t* source, std::ptrdiff_t sourceStride, int width, int height) {
  constexpr int kTileRows = 256, kTileColumns = 8;
  for (int top = 0; top < height; top += kTileRows) {
    const int rows = std::min(kTileRows, height - top);
    for (int left = 0; left < width; left += kTileColumns) {
      const int columns = std::min(kTileColumns, width - left);
      if (columns % 4 != 0) {
        TurnPlain(origin, columnStep, rowStep, source, sourceStride, left, top, columns, rows);
        continue;
      }
      const int quads = rows / 4 * 4;  // rows of the tile done four at a time
      const bool fetchAhead = left % 16 == 0 && left + 32 < width;
      const bool fetchNextRows = left + 2 * kTileColumns <= width;
      for (int row = top; row < top + quads; row += 4) {
        const std::uint32_t* in = source + sourceStride * row + left;
        FetchAhead(in, sourceStride, fetchAhead ? 4 : 0, origin, columnStep, rowStep,
                   left + kTileColumns, row,
                   fetchNextRows && (row - top) % 16 == 0 ? kTileColumns : 0);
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
      TurnPlain(origin, columnStep, rowStep, source, sourceStride, left, top + quads, columns,
                rows - quads);
    }
  }
}
#endif

#if ZORVAN_TURN_AVX2
#define ZORVAN_AVX2 __attribute__((target("avx2"), always_inline)) inline

ZORVAN_AVX2 __m256i LoadRow(const std::uint32_t* in, std::ptrdiff_t stride, int index) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + stride * index));
}

ZORVAN_AVX2 void StoreColumn(std::uint32_t* out, __m256i pixels) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pixels);
}

// As TurnSse2, eight by eight pixels at once, in tiles of 512 rows (measured at 1920x1080: about
// 1.2 times a memcpy's time, where tiles of 256 rows took 1.5 times, as the four by four turn
// does). Its buffer rows run forwards (rowStep is one pixel).
__attribute__((target("avx2"))) void TurnAvx2(std::uint32_t* origin, std::ptrdiff_t columnStep,
                                              std::ptrdiff_t rowStep, const std::uint32_t* source,
                                              std::ptrdiff_t sourceStride, int width, int height) {
  constexpr int kTileRows = 512, kTileColumns = 8;
  for (int top = 0; top < height; top += kTileRows) {
    const int rows = std::min(kTileRows, height - top);
    const int eights = rows / 8 * 8;  // rows of the tile done eight at a time
    for (int left = 0; left < width; left += kTileColumns) {
      const int columns = std::min(kTileColumns, width - left);
      const int wide = columns / 8 * 8;  // columns of the tile done eight at a time
      const bool fetchAhead = left % 16 == 0 && left + 32 < width;
      const bool fetchNextRows = left + 2 * kTileColumns <= width;
      for (int row = top; row < top + eights; row += 8) {
        const std::uint32_t* in = source + sourceStride * row + left;
        FetchAhead(in, sourceStride, fetchAhead ? 8 : 0, origin, columnStep, rowStep,
                   left + kTileColumns, row,
                   fetchNextRows && (row - top) % 16 == 0 ? kTileColumns : 0);
        for (int column = left; column < left + wide; column += 8, in += 8) {
          const __m256i r0 = LoadRow(in, sourceStride, 0), r1 = LoadRow(in, sourceStride, 1);
          const __m256i r2 = LoadRow(in, sourceStride, 2), r3 = LoadRow(in, sourceStride, 3);
          const __m256i r4 = LoadRow(in, sourceStride, 4), r5 = LoadRow(in, sourceStride, 5);
          const __m256i r6 = LoadRow(in, sourceStride, 6), r7 = LoadRow(in, sourceStride, 7);
          // Pairs of rows interleaved, then fours: each 128-bit half holds four rows of one
          // column (the low half of columns 0 to 3, the high half of 4 to 7).
          const __m256i t0 = _mm256_unpacklo_epi32(r0, r1), t1 = _mm256_unpackhi_epi32(r0, r1);
          const __m256i t2 = _mm256_unpacklo_epi32(r2, r3), t3 = _mm256_unpackhi_epi32(r2, r3);
          const __m256i t4 = _mm256_unpacklo_epi32(r4, r5), t5 = _mm256_unpackhi_epi32(r4, r5);
          const __m256i t6 = _mm256_unpacklo_epi32(r6, r7), t7 = _mm256_unpackhi_epi32(r6, r7);
          const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
          const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
          const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
          const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
          std::uint32_t* out = origin + columnStep * column + rowStep * row;
          StoreColumn(out + columnStep * 0, _mm256_permute2x128_si256(u0, u4, 0x20));
          StoreColumn(out + columnStep * 1, _mm256_permute2x128_si256(u1, u5, 0x20));
          StoreColumn(out + columnStep * 2, _mm256_permute2x128_si256(u2, u6, 0x20));
          StoreColumn(out + columnStep * 3, _mm256_permute2x128_si256(u3, u7, 0x20));
          StoreColumn(out + columnStep * 4, _mm256_permute2x128_si256(u0, u4, 0x31));
          StoreColumn(out + columnStep * 5, _mm256_permute2x128_si256(u1, u5, 0x31));
          StoreColumn(out + columnStep * 6, _mm256_permute2x128_si256(u2, u6, 0x31));
          StoreColumn(out + columnStep * 7, _mm256_permute2x128_si256(u3, u7, 0x31));
        }
      }
      TurnPlain(origin, columnStep, rowStep, source, sourceStride, left + wide, top, columns - wide,
                rows);
      TurnPlain(origin, columnStep, rowStep, source, sourceStride, left, top + eights, wide,
                rows - eights);
    }
  }
}
#endif

}  // namespace

bool HasTurnKernel(TurnKernel kernel) {
  switch (kernel) {
    case TurnKernel::Plain:
      return true;
    case TurnKernel::Sse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case TurnKernel::Avx2:
#if ZORVAN_TURN_AVX2
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

void PutUpright(OutputTransform transform, std::uint32_t* buffer, int bufferWidth, int bufferHeight,
                const PixelRect& upright, const std::uint32_t* source, std::size_t sourceStride) {
  static const TurnKernel fastest = HasTurnKernel(TurnKernel::Avx2)   ? TurnKernel::Avx2
                                    : HasTurnKernel(TurnKernel::Sse2) ? TurnKernel::Sse2
                                                                      : TurnKernel::Plain;
  PutUpright(transform, buffer, bufferWidth, bufferHeight, upright, source, sourceStride, fastest);
}

void PutUpright(OutputTransform transform, std::uint32_t* buffer, int bufferWidth, int bufferHeight,
                const PixelRect& upright, const std::uint32_t* source, std::size_t sourceStride,
                TurnKernel kernel) {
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
  // while the tile's picture rows stay in cache.
  const auto stride = static_cast<std::ptrdiff_t>(sourceStride);
  if (source != nullptr && HasTurnKernel(kernel)) {
#if ZORVAN_TURN_AVX2
    if (kernel == TurnKernel::Avx2) {
      if (rowStep < 0) {
        // Buffer rows that run backwards are written forwards, by reading the picture's rows
        // from the bottom up.
        TurnAvx2(origin + rowStep * (upright.height - 1), columnStep, -rowStep,
                 source + stride * (upright.height - 1), -stride, upright.width, upright.height);
      } else {
        TurnAvx2(origin, columnStep, rowStep, source, stride, upright.width, upright.height);
      }
      return;
    }
#endif
#if defined(__SSE2__)
    if (kernel == TurnKernel::Sse2) {
      TurnSse2(origin, columnStep, rowStep, source, stride, upright.width, upright.height);
      return;
    }
#endif
  }
  TurnPlain(origin, columnStep, rowStep, source, stride, 0, 0, upright.width, upright.height);
}

}  // namespace layer
