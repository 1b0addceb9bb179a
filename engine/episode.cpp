// Episodes: the per-tick step, the start of an episode with its random choices, and the
// conditioning that turns the captured picture into the episode's work picture.
#include "engine/episode.h"

#include <cstddef>
#include <cstring>

#include "engine/cpu_features.h"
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

// The pass works on pairs of pixels 2k (low half) and 2k + 1 (high half) at once: the doubling
// and the even-index mask are uniform over pairs, and the channel arithmetic is bytewise.
typedef std::uint64_t PixelPair;
constexpr PixelPair kFourthBytes = 0xFF000000FF000000ull;
constexpr PixelPair kNoMask = ~PixelPair{0};

inline PixelPair LoadPair(const Pixel* pixels) {
  PixelPair pair;
  std::memcpy(&pair, pixels, sizeof pair);
  return pair;
}

inline void StorePair(Pixel* pixels, PixelPair pair) {
  std::memcpy(pixels, &pair, sizeof pair);
}

inline PixelPair Twice(Pixel value) {
  return static_cast<PixelPair>(value) * 0x100000001ull;
}

// (byte / 127) * 127 for every colour byte, without branches: per byte, one step of 127 from
// 127 up and a second from 254 up, found from its top bit and its low seven bits.
inline PixelPair PosterizePair(PixelPair value) {
  const PixelPair low = value & 0x007F7F7F007F7F7Full;
  const PixelPair top = value & 0x0080808000808080ull;
  const PixelPair from127 = (top | (low + 0x0001010100010101ull)) & 0x0080808000808080ull;
  const PixelPair from254 = top & (low + 0x0002020200020202ull);
  const PixelPair steps = (from127 >> 7) + (from254 >> 7);  // 0, 1 or 2 in each colour byte
  return (value & kFourthBytes) | ((steps << 7) - steps);
}

inline Pixel PosterizePixel(Pixel value) {
  return static_cast<Pixel>(PosterizePair(value));
}

// Each colour byte the floor of the mean of the two; the fourth bytes those of `value`.
inline PixelPair AveragePairs(PixelPair value, PixelPair other) {
  const PixelPair mean = (value & other) + (((value ^ other) & 0xFEFEFEFEFEFEFEFEull) >> 1);
  return (mean & ~kFourthBytes) | (value & kFourthBytes);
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

// `pairs` pairs from snapshot into out, both starting at an even pixel index, with one mask for
// all of them.
template <bool kDoubling, bool kPosterize>
struct TreatPairsBody {
  ZORVAN_ALWAYS_INLINE static void Run(const Pixel* __restrict snapshot, Pixel* __restrict out,
                                       std::int32_t pairs, PixelPair mask) {
    for (std::int32_t k = 0; k < pairs; ++k) {
      PixelPair value = LoadPair(snapshot + 2 * k);
      if (kDoubling) value = Twice(static_cast<Pixel>(value));
      value &= mask;
      if (kPosterize) value = PosterizePair(value);
      StorePair(out + 2 * k, value);
    }
  }
};

template <bool kDoubling, bool kPosterize>
void TreatPairsAs(const Pixel* snapshot, Pixel* out, std::int32_t pairs, PixelPair mask) {
  RunBestForm<OneBody<TreatPairsBody<kDoubling, kPosterize>>>(snapshot, out, pairs, mask);
}

void TreatPairs(const Conditioning& c, const Pixel* snapshot, Pixel* out, std::int32_t pairs,
                PixelPair mask) {
  if (c.doublingOn) {
    if (c.posterizeOn) {
      TreatPairsAs<true, true>(snapshot, out, pairs, mask);
    } else {
      TreatPairsAs<true, false>(snapshot, out, pairs, mask);
    }
  } else if (c.posterizeOn) {
    TreatPairsAs<false, true>(snapshot, out, pairs, mask);
  } else {
    TreatPairsAs<false, false>(snapshot, out, pairs, mask);
  }
}

// out[k] := the pixel that the pass gives index begin + k, for k below end - begin.
void TreatRange(const Conditioning& c, const Pixel* snapshot, Pixel* out, std::int32_t width,
                std::int32_t begin, std::int32_t end) {
  std::int32_t i = begin;
  const auto single = [&](std::int32_t at) {
    out[at - begin] = TreatedPixel(c, snapshot, width, at);
  };
  const auto pairs = [&](std::int32_t to, PixelPair mask) {
    TreatPairs(c, snapshot + i, out + (i - begin), (to - i) / 2, mask);
    i = to;
  };
  if (i < end && (i & 1) != 0) single(i++);
  const std::int32_t pairEnd = (end & ~1) > i ? (end & ~1) : i;
  if (c.maskOn == 1 && c.maskPattern == 1) {
    // The even rows are masked. A doubled pair follows the row of its even pixel; an undoubled
    // pair that spans two rows is taken pixel by pixel.
    while (i < pairEnd) {
      const std::int32_t row = i / width;
      const std::int32_t rowEnd = (row + 1) * width;
      const PixelPair mask = (row & 1) == 0 ? Twice(c.maskWord) : kNoMask;
      const std::int32_t pieceEnd = c.doublingOn ? (rowEnd + 1) & ~1 : rowEnd & ~1;
      pairs(pieceEnd < pairEnd ? pieceEnd : pairEnd, mask);
      if (!c.doublingOn && i < pairEnd && i + 1 == rowEnd) {
        single(i);
        single(i + 1);
        i += 2;
      }
    }
  } else {
    PixelPair mask = kNoMask;
    if (c.maskOn == 1) {
      const bool evenOnly = c.maskPattern == 0 && !c.doublingOn;
      mask = evenOnly ? (c.maskWord | 0xFFFFFFFF00000000ull) : Twice(c.maskWord);
    }
    pairs(pairEnd, mask);
  }
  if (i < end) single(i);
}

// The fold of one chunk: lower[k] and upper[k] both become the mean of the two.
struct FoldChunkBody {
  ZORVAN_ALWAYS_INLINE static void Run(Pixel* __restrict lower, Pixel* __restrict upper,
                                       std::int32_t count) {
    std::int32_t k = 0;
    for (; k + 2 <= count; k += 2) {
      const PixelPair mean = AveragePairs(LoadPair(lower + k), LoadPair(upper + k));
      StorePair(lower + k, mean);
      StorePair(upper + k, mean);
    }
    if (k < count) {
      const Pixel mean = static_cast<Pixel>(AveragePairs(lower[k], upper[k]));
      lower[k] = mean;
      upper[k] = mean;
    }
  }
};

void FoldChunk(Pixel* lower, Pixel* upper, std::int32_t count) {
  RunBestForm<OneBody<FoldChunkBody>>(lower, upper, count);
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
  episode.maskOn = episode.posterizeOn = episode.doublingOn = episode.foldOn = false;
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
  episode.maskOn = c.maskOn == 1;
  episode.posterizeOn = c.posterizeOn;
  episode.doublingOn = c.doublingOn;
  episode.foldOn = c.foldOn;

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
    FoldChunk(lower, upper, end - begin);
  }
  if (count % 2 != 0) TreatRange(c, snapshot, work + 2 * half, width, 2 * half, count);
}

void PosterizeByte(std::uint8_t& value) {
  value = static_cast<std::uint8_t>(value / 127 * 127);
}

void AverageByte(std::uint8_t& value, std::uint8_t other) {
  value = static_cast<std::uint8_t>((static_cast<unsigned>(value) + other) / 2);
}
