// Episodes: the per-tick step, the start of an episode with its random choices, and the
// conditioning that turns the captured picture into the episode's work picture.
#include "engine/episode.h"

#include <cstddef>
#include <cstring>

#include "engine/frame_set.h"
#include "engine/modes.h"
#include "engine/random_source.h"

Episode episode;

namespace {

// The random choices of one conditioning.
struct Conditioning {
  int maskOn = 0;
  int maskPattern = 0;
  Pixel maskWord = 0xFFFFFFFFu;  // red, green and blue masks in their bytes; the fourth byte kept
  bool posterizeOn = false;
  bool doublingOn = false;
  bool foldOn = false;
};

constexpr Pixel kFourthByte = 0xFF000000u;

inline Pixel PosterizeChannel(Pixel value, int shift) {
  const Pixel byte = (value >> shift) & 0xFFu;
  // (byte / 127) * 127: 0 below 127, 127 below 254, 254 above.
  const Pixel level = (byte >= 127u ? 127u : 0u) + (byte >= 254u ? 127u : 0u);
  return level << shift;
}

inline Pixel PosterizePixel(Pixel value) {
  return (value & kFourthByte) | PosterizeChannel(value, 16) | PosterizeChannel(value, 8) |
         PosterizeChannel(value, 0);
}

// Each colour byte the floor of the mean of the two; the fourth byte that of `value`.
inline Pixel AveragePixel(Pixel value, Pixel other) {
  const Pixel mean = (value & other) + (((value ^ other) & 0xFEFEFEFEu) >> 1);
  return (mean & ~kFourthByte) | (value & kFourthByte);
}

// The pixel pass for the one pixel i: the doubling's source, its mask and its posterizing.
Pixel TreatedPixel(const Conditioning& c, const Pixel* snapshot, std::int32_t width,
                   std::int32_t i) {
  const std::int32_t source = (c.doublingOn && (i & 1) != 0) ? i - 1 : i;
  Pixel value = snapshot[source];
  if (c.maskOn == 1) {
    const bool selected = c.maskPattern == 0   ? (source & 1) == 0
                          : c.maskPattern == 1 ? ((source / width) & 1) == 0
                                               : true;
    if (selected) value &= c.maskWord;
  }
  return c.posterizeOn ? PosterizePixel(value) : value;
}

// The pixel pass over the part [begin, end) of one row: `out` receives the pixels that the pass
// gives the indices begin, begin + 1, ... . Every source pixel lies in the same row, so the
// mask's choice depends only on the parity of the source index.
template <bool kDoubling, bool kPosterize>
void TreatRowPart(const Pixel* snapshot, Pixel* out, std::int32_t begin, std::int32_t end,
                  Pixel maskEven, Pixel maskOdd) {
  for (std::int32_t i = begin; i < end; ++i) {
    const std::int32_t source = kDoubling ? (i & ~1) : i;
    Pixel value = snapshot[source] & ((source & 1) != 0 ? maskOdd : maskEven);
    if (kPosterize) value = PosterizePixel(value);
    out[i - begin] = value;
  }
}

template <bool kDoubling, bool kPosterize>
void TreatRangeAs(const Conditioning& c, const Pixel* snapshot, Pixel* out, std::int32_t width,
                  std::int32_t begin, std::int32_t end) {
  std::int32_t i = begin;
  while (i < end) {
    const std::int32_t row = i / width;
    const std::int32_t rowEnd = (row + 1) * width < end ? (row + 1) * width : end;
    // An odd first pixel copies its left neighbour, which may lie in the row below.
    if (kDoubling && (i & 1) != 0) {
      out[i - begin] = TreatedPixel(c, snapshot, width, i);
      ++i;
      if (i == rowEnd) continue;
    }
    Pixel maskEven = 0xFFFFFFFFu;
    Pixel maskOdd = 0xFFFFFFFFu;
    if (c.maskOn == 1) {
      if (c.maskPattern == 0) {
        maskEven = c.maskWord;
      } else if (c.maskPattern >= 2 || (row & 1) == 0) {
        maskEven = c.maskWord;
        maskOdd = c.maskWord;
      }
    }
    TreatRowPart<kDoubling, kPosterize>(snapshot, out + (i - begin), i, rowEnd, maskEven, maskOdd);
    i = rowEnd;
  }
}

// out[k] := the pixel that the pass gives index begin + k, for k below end - begin.
void TreatRange(const Conditioning& c, const Pixel* snapshot, Pixel* out, std::int32_t width,
                std::int32_t begin, std::int32_t end) {
  if (c.doublingOn) {
    if (c.posterizeOn) {
      TreatRangeAs<true, true>(c, snapshot, out, width, begin, end);
    } else {
      TreatRangeAs<true, false>(c, snapshot, out, width, begin, end);
    }
  } else if (c.posterizeOn) {
    TreatRangeAs<false, true>(c, snapshot, out, width, begin, end);
  } else {
    TreatRangeAs<false, false>(c, snapshot, out, width, begin, end);
  }
}

// Fold chunk: small enough for both halves' pieces to stay in the first-level cache.
constexpr std::int32_t kFoldChunk = 1024;

}  // namespace

void Tick() {
  episode.tick += 1;
  if (episode.tick >= episode.episodeLength) BeginEpisode();
  RenderMode();
}

void BeginEpisode() {
  episode.tick = 0;
  const int lengthDraw = RandomDraw();
  episode.episodeLength = lengthDraw % 390 + 10;
  const int modeDraw = RandomDraw();
  episode.mode = static_cast<std::uint8_t>(modeDraw % 7);
  if (episode.mode == Snow) {
    episode.snowThreshold = kLargestDraw;
    return;
  }
  ConditionWork();
  const std::int32_t height = frameSet.height;
  switch (episode.mode) {
    case Hold:
      CopyWorkToDisplay();
      break;
    case Tear: {
      const int stepDraw = RandomDraw();
      episode.step = stepDraw % height;
      const int extentDraw = RandomDraw();
      episode.extent = extentDraw % height + 1;
      break;
    }
    case Roll: {
      const int extentDraw = RandomDraw();
      episode.extent = extentDraw % 300;
      const int stepDraw = RandomDraw();
      episode.step = stepDraw % 400 - 200;
      episode.snowThreshold = RandomDraw();
      break;
    }
    case Stripes: {
      const int extentDraw = RandomDraw();
      episode.extent = extentDraw % 300 + 50;
      const int stepDraw = RandomDraw();
      episode.step = stepDraw % (2 * episode.extent) - episode.extent;
      episode.snowThreshold = RandomDraw();
      break;
    }
    case Jolt: {
      const int stepDraw = RandomDraw();
      episode.step = stepDraw % 100 + 1;
      const int extentDraw = RandomDraw();
      episode.extent = extentDraw % 100 + 1;
      break;
    }
    case Smear: {
      CopyWorkToDisplay();
      const int stepDraw = RandomDraw();
      episode.step = -(stepDraw % 50);
      break;
    }
    default:
      break;
  }
}

// The copy from the snapshot, the pixel pass and the fold are one pass over the pixels: none of
// them draws, so all draws are made first, in their order, and the pixels are then computed
// straight from the snapshot into their final places.
void ConditionWork() {
  Conditioning c;
  c.maskOn = RandomDraw() % 2;
  if (c.maskOn == 1) {
    c.maskPattern = RandomDraw() % 4;
    const Pixel red = static_cast<Pixel>(RandomDraw() % 256);
    const Pixel green = static_cast<Pixel>(RandomDraw() % 256);
    const Pixel blue = static_cast<Pixel>(RandomDraw() % 256);
    c.maskWord = kFourthByte | red << 16 | green << 8 | blue;
  }
  c.posterizeOn = RandomDraw() % 3 == 0;
  c.doublingOn = RandomDraw() % 3 == 0;
  c.foldOn = RandomDraw() % 3 == 0;

  const std::int32_t width = frameSet.width;
  const std::int32_t count = width * frameSet.height;
  const Pixel* snapshot = frameSet.snapshot.pixels;
  Pixel* work = frameSet.work.pixels;
  if (!c.foldOn) {
    TreatRange(c, snapshot, work, width, 0, count);
    return;
  }
  // The fold: pixel i of the lower half becomes the mean of the pass's pixels i and i + half,
  // and pixel i + half a copy of it. With an odd count the last pixel keeps its own.
  const std::int32_t half = count / 2;
  for (std::int32_t begin = 0; begin < half; begin += kFoldChunk) {
    const std::int32_t end = begin + kFoldChunk < half ? begin + kFoldChunk : half;
    Pixel* lower = work + begin;
    Pixel* upper = work + half + begin;
    TreatRange(c, snapshot, lower, width, begin, end);
    TreatRange(c, snapshot, upper, width, half + begin, half + end);
    for (std::int32_t k = 0; k < end - begin; ++k) {
      const Pixel mean = AveragePixel(lower[k], upper[k]);
      lower[k] = mean;
      upper[k] = mean;
    }
  }
  if (count % 2 != 0) TreatRange(c, snapshot, work + 2 * half, width, 2 * half, count);
}

void PosterizeByte(std::uint8_t& value) {
  value = static_cast<std::uint8_t>(value / 127 * 127);
}

void AverageByte(std::uint8_t& value, std::uint8_t other) {
  value = static_cast<std::uint8_t>((static_cast<unsigned>(value) + other) / 2);
}
