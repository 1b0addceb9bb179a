// The conditioning that turns the captured picture into the episode's work picture: its random
// choices, then one pass over the pixels (mask, posterizing, doubling, fold) in baseline and AVX2
// forms.
#include "engine/conditioning.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/cpu_features.h"
#include "engine/episode.h"
#include "engine/frame_set.h"
#include "engine/random_source.h"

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
ZORVAN_ALWAYS_INLINE PixelPair TreatedPair(const Pixel* source, PixelPair mask) {
  PixelPair value = LoadPair(source);
  if (kDoubling) value = Twice(static_cast<Pixel>(value));
  value &= mask;
  if (kPosterize) value = PosterizePair(value);
  return value;
}

template <bool kDoubling, bool kPosterize>
struct TreatPairsBody {
  ZORVAN_ALWAYS_INLINE static void Run(const Pixel* __restrict snapshot, Pixel* __restrict out,
                                       std::int32_t pairs, PixelPair mask) {
    for (std::int32_t k = 0; k < pairs; ++k) {
      StorePair(out + 2 * k, TreatedPair<kDoubling, kPosterize>(snapshot + 2 * k, mask));
    }
  }
};

// The posterizing of eight pixels, bytewise: 127 from 127 up and another 127 from 254 up; the
// fourth bytes kept.
ZORVAN_TARGET_AVX2 inline __m256i PosterizeEight(__m256i value) {
  const __m256i step = _mm256_set1_epi8(127);
  const __m256i from127 = _mm256_cmpeq_epi8(_mm256_max_epu8(value, step), value);
  const __m256i from254 = _mm256_cmpeq_epi8(_mm256_max_epu8(value, _mm256_set1_epi8(-2)), value);
  const __m256i levels =
      _mm256_add_epi8(_mm256_and_si256(from127, step), _mm256_and_si256(from254, step));
  return _mm256_blendv_epi8(levels, value, _mm256_set1_epi32(static_cast<int>(kFourthByte)));
}

// The pass over four pairs from `source`: the doubling a shuffle of each pair's even pixel into
// both places, the posterizing by bytes.
template <bool kDoubling, bool kPosterize>
ZORVAN_TARGET_AVX2 inline __m256i TreatedEight(const Pixel* source, __m256i masks) {
  __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
  if (kDoubling) value = _mm256_shuffle_epi32(value, 0xA0);  // pixels 0, 0, 2, 2 of 4
  value = _mm256_and_si256(value, masks);
  if (kPosterize) value = PosterizeEight(value);
  return value;
}

// AveragePairs of eight pixels: the rounded-up mean less the bit that rounded it up.
ZORVAN_TARGET_AVX2 inline __m256i AverageEight(__m256i value, __m256i other) {
  const __m256i roundedUp = _mm256_and_si256(_mm256_xor_si256(value, other), _mm256_set1_epi8(1));
  const __m256i mean = _mm256_sub_epi8(_mm256_avg_epu8(value, other), roundedUp);
  return _mm256_blendv_epi8(mean, value, _mm256_set1_epi32(static_cast<int>(kFourthByte)));
}

// The AVX2 form takes four pairs at a time; what is left over goes as in the baseline form.
template <bool kDoubling, bool kPosterize>
struct TreatPairsForms {
  static void Baseline(const Pixel* snapshot, Pixel* out, std::int32_t pairs, PixelPair mask) {
    TreatPairsBody<kDoubling, kPosterize>::Run(snapshot, out, pairs, mask);
  }
  ZORVAN_TARGET_AVX2 static void Avx2(const Pixel* snapshot, Pixel* out, std::int32_t pairs,
                                      PixelPair mask) {
    const __m256i masks = _mm256_set1_epi64x(static_cast<long long>(mask));
    std::int32_t k = 0;
    for (; k + 4 <= pairs; k += 4) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * k),
                          TreatedEight<kDoubling, kPosterize>(snapshot + 2 * k, masks));
    }
    TreatPairsBody<kDoubling, kPosterize>::Run(snapshot + 2 * k, out + 2 * k, pairs - k, mask);
  }
};

// Whether one mask serves every pair that starts at an even index: all but the mask of the even
// rows.
bool HasOneMask(const Conditioning& c) {
  return !(c.maskOn == 1 && c.maskPattern == 1);
}

// That mask, where HasOneMask.
PixelPair OneMask(const Conditioning& c) {
  if (c.maskOn != 1) return kNoMask;
  const bool evenOnly = c.maskPattern == 0 && !c.doublingOn;
  return evenOnly ? (c.maskWord | 0xFFFFFFFF00000000ull) : Twice(c.maskWord);
}

// Pixels per piece of the baseline forms that write a copy: an even number, small enough for
// the piece to be copied from the first-level cache.
constexpr std::int32_t kPairsPiece = 1024;

// Eight pixels to `to`: streamed past the caches (`to` 32-byte aligned) or stored as usual.
ZORVAN_TARGET_AVX2 inline void PutEight(bool stream, Pixel* to, __m256i eight) {
  if (stream) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(to), eight);
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), eight);
  }
}

// The pass and the fold at once, where the upper half starts at an even index: for the pairs
// that start at even indices from `from` to `to` of the lower half, the pass of that pair and of
// the one `half` further on, with masks `lowerMask` and `upperMask`, and their mean into both
// places in work, and in copy too where it is not null.
template <bool kDoubling, bool kPosterize>
struct FoldPairsForms {
  ZORVAN_ALWAYS_INLINE static void Pair(const Pixel* snapshot, Pixel* work, Pixel* copy,
                                        std::int32_t half, std::int32_t at, PixelPair lowerMask,
                                        PixelPair upperMask) {
    const PixelPair mean =
        AveragePairs(TreatedPair<kDoubling, kPosterize>(snapshot + at, lowerMask),
                     TreatedPair<kDoubling, kPosterize>(snapshot + half + at, upperMask));
    StorePair(work + at, mean);
    StorePair(work + half + at, mean);
    if (copy != nullptr) {
      StorePair(copy + at, mean);
      StorePair(copy + half + at, mean);
    }
  }
  ZORVAN_ALWAYS_INLINE static void Run(const Pixel* __restrict lowerIn,
                                       const Pixel* __restrict upperIn, Pixel* __restrict lowerOut,
                                       Pixel* __restrict upperOut, std::int32_t pairs,
                                       PixelPair lowerMask, PixelPair upperMask) {
    for (std::int32_t k = 0; k < pairs; ++k) {
      const PixelPair mean =
          AveragePairs(TreatedPair<kDoubling, kPosterize>(lowerIn + 2 * k, lowerMask),
                       TreatedPair<kDoubling, kPosterize>(upperIn + 2 * k, upperMask));
      StorePair(lowerOut + 2 * k, mean);
      StorePair(upperOut + 2 * k, mean);
    }
  }
  // Piece by piece, each copied while it is in the first-level cache.
  static void Baseline(const Pixel* snapshot, Pixel* work, Pixel* copy, std::int32_t half,
                       std::int32_t from, std::int32_t to, PixelPair lowerMask,
                       PixelPair upperMask) {
    for (std::int32_t at = from; at + 2 <= to; at += kPairsPiece) {
      const std::int32_t end = at + kPairsPiece < to ? at + kPairsPiece : to;
      const std::int32_t pairs = (end - at) / 2;
      Run(snapshot + at, snapshot + half + at, work + at, work + half + at, pairs, lowerMask,
          upperMask);
      if (copy == nullptr) continue;
      std::memcpy(copy + at, work + at, 2 * pairs * sizeof(Pixel));
      std::memcpy(copy + half + at, work + half + at, 2 * pairs * sizeof(Pixel));
    }
  }
  // Streamed past the caches where every output reaches 32-byte alignment at the same pair, as
  // StorePieceForms does.
  ZORVAN_TARGET_AVX2 static void Avx2(const Pixel* snapshot, Pixel* work, Pixel* copy,
                                      std::int32_t half, std::int32_t from, std::int32_t to,
                                      PixelPair lowerMask, PixelPair upperMask) {
    const auto address = [](const Pixel* p) { return reinterpret_cast<std::uintptr_t>(p); };
    const bool stream = (address(work) & 7) == 0 && (half * sizeof(Pixel)) % 32 == 0 &&
                        (copy == nullptr || ((address(copy) - address(work)) & 31) == 0);
    std::int32_t at = from;
    for (; stream && at + 2 <= to && (address(work + at) & 31) != 0; at += 2) {
      Pair(snapshot, work, copy, half, at, lowerMask, upperMask);
    }
    const __m256i lowerMasks = _mm256_set1_epi64x(static_cast<long long>(lowerMask));
    const __m256i upperMasks = _mm256_set1_epi64x(static_cast<long long>(upperMask));
    for (; at + 8 <= to; at += 8) {
      const __m256i mean =
          AverageEight(TreatedEight<kDoubling, kPosterize>(snapshot + at, lowerMasks),
                       TreatedEight<kDoubling, kPosterize>(snapshot + half + at, upperMasks));
      PutEight(stream, work + at, mean);
      PutEight(stream, work + half + at, mean);
      if (copy != nullptr) {
        PutEight(stream, copy + at, mean);
        PutEight(stream, copy + half + at, mean);
      }
    }
    for (; at + 2 <= to; at += 2) Pair(snapshot, work, copy, half, at, lowerMask, upperMask);
  }
};

template <bool kDoubling, bool kPosterize>
void FoldPairsAs(const Conditioning& c, const Pixel* snapshot, Pixel* work, Pixel* copy,
                 std::int32_t width, std::int32_t half) {
  using Forms = FoldPairsForms<kDoubling, kPosterize>;
  if (HasOneMask(c)) {
    const PixelPair mask = OneMask(c);
    RunBestForm<Forms>(snapshot, work, copy, half, 0, half, mask, mask);
    return;
  }
  // The even rows masked, rows of even width and half a whole number of rows: row by row.
  const PixelPair rowMask = Twice(c.maskWord);
  const std::int32_t halfRows = half / width;
  for (std::int32_t row = 0; row < halfRows; ++row) {
    RunBestForm<Forms>(snapshot, work, copy, half, row * width, (row + 1) * width,
                       row % 2 == 0 ? rowMask : kNoMask,
                       (row + halfRows) % 2 == 0 ? rowMask : kNoMask);
  }
}

// Whether FoldPairs can fold the picture: the upper half starts at an even index, and one mask
// serves every pair or the even rows' mask falls on whole rows of pairs.
bool FoldsByPairs(const Conditioning& c, std::int32_t width, std::int32_t height) {
  const std::int32_t half = width * height / 2;
  if (half % 2 != 0) return false;
  return HasOneMask(c) || (width % 2 == 0 && height % 2 == 0);
}

// The whole fold, where FoldsByPairs.
void FoldPairs(const Conditioning& c, const Pixel* snapshot, Pixel* work, Pixel* copy,
               std::int32_t width, std::int32_t half) {
  if (c.doublingOn) {
    if (c.posterizeOn) {
      FoldPairsAs<true, true>(c, snapshot, work, copy, width, half);
    } else {
      FoldPairsAs<true, false>(c, snapshot, work, copy, width, half);
    }
  } else if (c.posterizeOn) {
    FoldPairsAs<false, true>(c, snapshot, work, copy, width, half);
  } else {
    FoldPairsAs<false, false>(c, snapshot, work, copy, width, half);
  }
}

// The pass alone, into place: for the pairs that start at even indices from `from` to `to`, the
// pass of the pair with `mask` into work, and into copy too where it is not null.
template <bool kDoubling, bool kPosterize>
struct PassPairsForms {
  ZORVAN_ALWAYS_INLINE static void Pair(const Pixel* snapshot, Pixel* work, Pixel* copy,
                                        std::int32_t at, PixelPair mask) {
    const PixelPair value = TreatedPair<kDoubling, kPosterize>(snapshot + at, mask);
    StorePair(work + at, value);
    if (copy != nullptr) StorePair(copy + at, value);
  }
  // Piece by piece, each copied while it is in the first-level cache.
  static void Baseline(const Pixel* snapshot, Pixel* work, Pixel* copy, std::int32_t from,
                       std::int32_t to, PixelPair mask) {
    for (std::int32_t at = from; at + 2 <= to; at += kPairsPiece) {
      const std::int32_t end = at + kPairsPiece < to ? at + kPairsPiece : to;
      const std::int32_t pairs = (end - at) / 2;
      TreatPairsBody<kDoubling, kPosterize>::Run(snapshot + at, work + at, pairs, mask);
      if (copy != nullptr) std::memcpy(copy + at, work + at, 2 * pairs * sizeof(Pixel));
    }
  }
  ZORVAN_TARGET_AVX2 static void Avx2(const Pixel* snapshot, Pixel* work, Pixel* copy,
                                      std::int32_t from, std::int32_t to, PixelPair mask) {
    const auto address = [](const Pixel* p) { return reinterpret_cast<std::uintptr_t>(p); };
    const bool stream = (address(work) & 7) == 0 &&
                        (copy == nullptr || ((address(copy) - address(work)) & 31) == 0);
    std::int32_t at = from;
    for (; stream && at + 2 <= to && (address(work + at) & 31) != 0; at += 2) {
      Pair(snapshot, work, copy, at, mask);
    }
    const __m256i masks = _mm256_set1_epi64x(static_cast<long long>(mask));
    for (; at + 8 <= to; at += 8) {
      const __m256i value = TreatedEight<kDoubling, kPosterize>(snapshot + at, masks);
      PutEight(stream, work + at, value);
      if (copy != nullptr) PutEight(stream, copy + at, value);
    }
    for (; at + 2 <= to; at += 2) Pair(snapshot, work, copy, at, mask);
  }
};

// Whether PassPairs can make the picture: one mask serves every pair, or the even rows' mask
// falls on whole rows of pairs.
bool PassesByPairs(const Conditioning& c, std::int32_t width) {
  return HasOneMask(c) || width % 2 == 0;
}

// The pass of every pair of the picture, where PassesByPairs; with an odd count the last pixel
// is left out.
template <bool kDoubling, bool kPosterize>
void PassPairsAs(const Conditioning& c, const Pixel* snapshot, Pixel* work, Pixel* copy,
                 std::int32_t width, std::int32_t count) {
  using Forms = PassPairsForms<kDoubling, kPosterize>;
  if (HasOneMask(c)) {
    RunBestForm<Forms>(snapshot, work, copy, 0, count & ~1, OneMask(c));
    return;
  }
  const PixelPair rowMask = Twice(c.maskWord);
  for (std::int32_t row = 0; row * width < count; ++row) {
    RunBestForm<Forms>(snapshot, work, copy, row * width, (row + 1) * width,
                       row % 2 == 0 ? rowMask : kNoMask);
  }
}

void PassPairs(const Conditioning& c, const Pixel* snapshot, Pixel* work, Pixel* copy,
               std::int32_t width, std::int32_t count) {
  if (c.doublingOn) {
    if (c.posterizeOn) {
      PassPairsAs<true, true>(c, snapshot, work, copy, width, count);
    } else {
      PassPairsAs<true, false>(c, snapshot, work, copy, width, count);
    }
  } else if (c.posterizeOn) {
    PassPairsAs<false, true>(c, snapshot, work, copy, width, count);
  } else {
    PassPairsAs<false, false>(c, snapshot, work, copy, width, count);
  }
}

template <bool kDoubling, bool kPosterize>
void TreatPairsAs(const Pixel* snapshot, Pixel* out, std::int32_t pairs, PixelPair mask) {
  RunBestForm<TreatPairsForms<kDoubling, kPosterize>>(snapshot, out, pairs, mask);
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
    pairs(pairEnd, OneMask(c));
  }
  if (i < end) single(i);
}

// The fold of one piece: lower[k] becomes the mean of lower[k] and upper[k].
struct FoldPieceBody {
  ZORVAN_ALWAYS_INLINE static void Run(Pixel* __restrict lower, const Pixel* __restrict upper,
                                       std::int32_t count) {
    std::int32_t k = 0;
    for (; k + 2 <= count; k += 2) {
      StorePair(lower + k, AveragePairs(LoadPair(lower + k), LoadPair(upper + k)));
    }
    if (k < count) lower[k] = static_cast<Pixel>(AveragePairs(lower[k], upper[k]));
  }
};

void FoldPiece(Pixel* lower, const Pixel* upper, std::int32_t count) {
  RunBestForm<OneBody<FoldPieceBody>>(lower, upper, count);
}

// A piece of the work picture, made in the first-level cache, to its place. The AVX2 form
// streams it past the caches: the work picture's lines are then never read only to be
// overwritten, which at full-screen sizes is a third of the pass's traffic with memory.
struct StorePieceForms {
  static void Baseline(Pixel* to, const Pixel* from, std::int32_t count) {
    std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(Pixel));
  }
  ZORVAN_TARGET_AVX2 static void Avx2(Pixel* to, const Pixel* from, std::int32_t count) {
    std::int32_t k = 0;
    for (; k < count && (reinterpret_cast<std::uintptr_t>(to + k) & 31) != 0; ++k) to[k] = from[k];
    for (; k + 8 <= count; k += 8) {
      const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k));
      _mm256_stream_si256(reinterpret_cast<__m256i*>(to + k), eight);
    }
    for (; k < count; ++k) to[k] = from[k];
  }
};

void StorePiece(Pixel* to, const Pixel* from, std::int32_t count) {
  RunBestForm<StorePieceForms>(to, from, count);
}

// After the last streamed piece: the streamed stores are ordered before any later store.
struct FinishStoresForms {
  static void Baseline() {}
  ZORVAN_TARGET_AVX2 static void Avx2() { _mm_sfence(); }
};

// Piece of the pass: small enough for a piece of each half of the picture to stay in the
// first-level cache.
constexpr std::int32_t kPiece = 1024;

}  // namespace

// The copy from the snapshot, the pixel pass and the fold are one pass over the pixels: none of
// them draws, so all draws are made first, in their order, and the pixels are then computed
// straight from the snapshot into their final places.
void ConditionWork() {
  ConditionWorkAndCopy(nullptr);
}

void ConditionWorkAndCopy(std::uint32_t* copy) {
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
  Pixel lower[kPiece];
  Pixel upper[kPiece];
  // The fold: pixel i of the lower half becomes the mean of the pass's pixels i and i + half,
  // and pixel i + half a copy of it. With an odd count the last pixel keeps its own.
  const std::int32_t half = c.foldOn ? count / 2 : 0;
  const auto store = [work, copy](std::int32_t at, const Pixel* piece, std::int32_t n) {
    StorePiece(work + at, piece, n);
    if (copy != nullptr) StorePiece(copy + at, piece, n);
  };
  std::int32_t done = 0;  // the pixels below it are in place
  if (c.foldOn && FoldsByPairs(c, width, frameSet.height)) {
    FoldPairs(c, snapshot, work, copy, width, half);
    done = 2 * half;
  } else if (c.foldOn) {
    for (std::int32_t begin = 0; begin < half; begin += kPiece) {
      const std::int32_t end = begin + kPiece < half ? begin + kPiece : half;
      TreatRange(c, snapshot, lower, width, begin, end);
      TreatRange(c, snapshot, upper, width, half + begin, half + end);
      FoldPiece(lower, upper, end - begin);
      store(begin, lower, end - begin);
      store(half + begin, lower, end - begin);
    }
    done = 2 * half;
  } else if (PassesByPairs(c, width)) {
    PassPairs(c, snapshot, work, copy, width, count);
    done = count & ~1;
  }
  for (std::int32_t begin = done; begin < count; begin += kPiece) {
    const std::int32_t end = begin + kPiece < count ? begin + kPiece : count;
    TreatRange(c, snapshot, lower, width, begin, end);
    store(begin, lower, end - begin);
  }
  RunBestForm<FinishStoresForms>();
}

void PosterizeByte(std::uint8_t& value) {
  value = static_cast<std::uint8_t>(value / 127 * 127);
}

void AverageByte(std::uint8_t& value, std::uint8_t other) {
  value = static_cast<std::uint8_t>((static_cast<unsigned>(value) + other) / 2);
}
