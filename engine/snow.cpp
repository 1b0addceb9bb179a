// Gray snow: runs of display rows where each pixel, by chance or always, becomes one of 16 grays.
#include "engine/snow.h"

#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "engine/cpu_features.h"
#include "engine/episode.h"
#include "engine/frame_set.h"
#include "engine/random_source.h"
#include "engine/snow_run.h"

namespace {

constexpr Pixel kFourthByte = 0xFF000000u;

// Draws read ahead at a time; a multiple of 4.
constexpr std::size_t kWindowSize = 4096;
std::uint32_t window[kWindowSize];

// Level `place` (0, 1 or 2) of the triple of level draw `draw`: bits 4 × place to 4 × place + 3,
// in the upper half of a byte.
inline Pixel Level(int draw, int place) {
  return static_cast<Pixel>(((draw >> (4 * place)) & 15) << 4);
}

inline Pixel Gray(Pixel old, Pixel level) {
  return (old & kFourthByte) | level * 0x010101u;
}

// Three pixels of one group from level draw `draw`.
inline void WriteGroup(const Pixel* source, Pixel* target, int draw) {
  const Pixel first = static_cast<Pixel>((draw << 4) & 0xF0);
  const Pixel second = static_cast<Pixel>(draw & 0xF0);
  const Pixel third = static_cast<Pixel>((draw >> 4) & 0xF0);
  target[0] = Gray(source[0], first);
  target[1] = Gray(source[1], second);
  target[2] = Gray(source[2], third);
}

// Two groups are six pixels, three pairs of pixels in one 64-bit word each. A pair's two
// nibbles, the low one for the first pixel, select its two grays from a table.
typedef std::uint64_t PixelPair;
constexpr PixelPair kFourthBytes = 0xFF000000FF000000ull;

struct GrayPairs {
  PixelPair pairs[256];
};

constexpr GrayPairs MakeGrayPairs() {
  GrayPairs table{};
  for (int nibbles = 0; nibbles < 256; ++nibbles) {
    const PixelPair first = static_cast<PixelPair>((nibbles & 15) << 4) * 0x010101u;
    const PixelPair second = static_cast<PixelPair>((nibbles >> 4) << 4) * 0x010101u;
    table.pairs[nibbles] = first | second << 32;
  }
  return table;
}

constexpr GrayPairs kGrayPairs = MakeGrayPairs();

inline void WritePair(const Pixel* source, Pixel* target, unsigned nibbles) {
  PixelPair old;
  std::memcpy(&old, source, sizeof old);
  const PixelPair gray = (old & kFourthBytes) | kGrayPairs.pairs[nibbles & 0xFF];
  std::memcpy(target, &gray, sizeof gray);
}

// Eight groups at once: the eight level words spread over 24 pixels, each pixel's nibble
// shifted into the upper half of its lowest byte and copied into its three colour bytes. The
// nibbles are bits 16 to 27 of a word, bits 0 to 11 of its draw.
ZORVAN_TARGET_AVX2 inline void WriteEightGroups(const Pixel* source, Pixel* target, __m256i words) {
  const __m256i fourthBytes = _mm256_set1_epi32(static_cast<int>(kFourthByte));
  const __m256i levelBits = _mm256_set1_epi32(0xF0);
  const __m256i spread =
      _mm256_setr_epi8(0, 0, 0, -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128, 0, 0, 0, -128,
                       4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128);
  const __m256i groupOf[3] = {_mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2),
                              _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5),
                              _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7)};
  const __m256i shiftOf[3] = {_mm256_setr_epi32(12, 16, 20, 12, 16, 20, 12, 16),
                              _mm256_setr_epi32(20, 12, 16, 20, 12, 16, 20, 12),
                              _mm256_setr_epi32(16, 20, 12, 16, 20, 12, 16, 20)};
  for (int part = 0; part < 3; ++part) {
    __m256i levels = _mm256_permutevar8x32_epi32(words, groupOf[part]);
    levels = _mm256_and_si256(_mm256_srlv_epi32(levels, shiftOf[part]), levelBits);
    levels = _mm256_shuffle_epi8(levels, spread);
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 8 * part));
    const __m256i gray = _mm256_or_si256(levels, _mm256_and_si256(old, fourthBytes));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + 8 * part), gray);
  }
}

// `groups` whole groups of three pixels: group g takes the level draw of word kStride × g +
// kOffset. Source and target are the same pixels or do not overlap.
template <std::size_t kStride, std::size_t kOffset>
struct SnowGroups {
  static void Baseline(const Pixel* source, Pixel* target, const std::uint32_t* words,
                       std::size_t groups) {
    std::size_t g = 0;
    for (; g + 2 <= groups; g += 2) {
      const unsigned first = static_cast<unsigned>(RandomDrawOf(words[kStride * g + kOffset]));
      const unsigned second =
          static_cast<unsigned>(RandomDrawOf(words[kStride * (g + 1) + kOffset]));
      const Pixel* from = source + 3 * g;
      Pixel* to = target + 3 * g;
      WritePair(from, to, first);
      WritePair(from + 2, to + 2, ((first >> 8) & 15) | (second & 15) << 4);
      WritePair(from + 4, to + 4, second >> 4);
    }
    if (g < groups) {
      WriteGroup(source + 3 * g, target + 3 * g, RandomDrawOf(words[kStride * g + kOffset]));
    }
  }

  ZORVAN_TARGET_AVX2 static void Avx2(const Pixel* source, Pixel* target,
                                      const std::uint32_t* words, std::size_t groups) {
    std::size_t g = 0;
    constexpr int stride = static_cast<int>(kStride);
    const __m256i strided = _mm256_setr_epi32(0, stride, 2 * stride, 3 * stride, 4 * stride,
                                              5 * stride, 6 * stride, 7 * stride);
    for (; g + 8 <= groups; g += 8) {
      const std::uint32_t* first = words + kStride * g + kOffset;
      const __m256i levelWords =
          kStride == 1 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first))
                       : _mm256_i32gather_epi32(reinterpret_cast<const int*>(first), strided, 4);
      WriteEightGroups(source + 3 * g, target + 3 * g, levelWords);
    }
    Baseline(source + 3 * g, target + 3 * g, words + kStride * g, groups - g);
  }
};

// Threshold runs at a group's start: a group whose three density draws all exceed the threshold
// is three snow pixels in a row, with its draws in the order density, level, density, density.
// The number of such groups at the front of `words`, at most maxGroups.
std::size_t RegularGroupsBaseline(const std::uint32_t* words, std::size_t maxGroups,
                                  int threshold) {
  std::size_t g = 0;
  while (g < maxGroups && RandomDrawOf(words[4 * g]) > threshold &&
         RandomDrawOf(words[4 * g + 2]) > threshold && RandomDrawOf(words[4 * g + 3]) > threshold) {
    ++g;
  }
  return g;
}

// All ones in the lanes of the density words of two groups that exceed the threshold, and in
// the lanes of their level words.
ZORVAN_TARGET_AVX2 inline __m256i SnowLanes(__m256i quads, __m256i limit) {
  const __m256i levelLanes = _mm256_setr_epi32(0, -1, 0, 0, 0, -1, 0, 0);
  const __m256i draws = _mm256_and_si256(_mm256_srli_epi32(quads, 16), _mm256_set1_epi32(0x7FFF));
  return _mm256_or_si256(_mm256_cmpgt_epi32(draws, limit), levelLanes);
}

ZORVAN_TARGET_AVX2 inline __m256i LoadWords(const std::uint32_t* words) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
}

ZORVAN_TARGET_AVX2 std::size_t RegularGroupsAvx2(const std::uint32_t* words, std::size_t maxGroups,
                                                 int threshold) {
  const __m256i limit = _mm256_set1_epi32(threshold);
  std::size_t g = 0;
  for (; g + 2 <= maxGroups; g += 2) {
    const __m256i snow = SnowLanes(LoadWords(words + 4 * g), limit);
    const unsigned bytes = static_cast<unsigned>(_mm256_movemask_epi8(snow));
    if (bytes != 0xFFFFFFFFu) return g + ((bytes & 0xFFFFu) == 0xFFFFu ? 1 : 0);
  }
  return g + RegularGroupsBaseline(words + 4 * g, maxGroups - g, threshold);
}

// The level words of eight groups from their 32 words: words 1 and 5 of each eight.
ZORVAN_TARGET_AVX2 inline __m256i LevelWordsOfEight(const __m256i quads[4]) {
  const __m256i front = _mm256_setr_epi32(1, 5, 0, 0, 0, 0, 0, 0);
  const __m256i low = _mm256_unpacklo_epi64(_mm256_permutevar8x32_epi32(quads[0], front),
                                            _mm256_permutevar8x32_epi32(quads[1], front));
  const __m256i high = _mm256_unpacklo_epi64(_mm256_permutevar8x32_epi32(quads[2], front),
                                             _mm256_permutevar8x32_epi32(quads[3], front));
  return _mm256_permute2x128_si256(low, high, 0x20);
}

// The groups at the front of `words` that meet only snow, at most maxGroups, written from
// source to target; their number.
struct RegularSnow {
  static std::size_t Baseline(const Pixel* source, Pixel* target, const std::uint32_t* words,
                              std::size_t maxGroups, int threshold) {
    const std::size_t groups = RegularGroupsBaseline(words, maxGroups, threshold);
    SnowGroups<4, 1>::Baseline(source, target, words, groups);
    return groups;
  }

  // Eight groups at a time, checked and written from the same loaded words, while all eight
  // meet only snow; the rest two at a time.
  ZORVAN_TARGET_AVX2 static std::size_t Avx2(const Pixel* source, Pixel* target,
                                             const std::uint32_t* words, std::size_t maxGroups,
                                             int threshold) {
    const __m256i limit = _mm256_set1_epi32(threshold);
    std::size_t g = 0;
    for (; g + 8 <= maxGroups; g += 8) {
      __m256i quads[4];
      for (int v = 0; v < 4; ++v) quads[v] = LoadWords(words + 4 * g + 8 * v);
      const __m256i all = _mm256_and_si256(
          _mm256_and_si256(SnowLanes(quads[0], limit), SnowLanes(quads[1], limit)),
          _mm256_and_si256(SnowLanes(quads[2], limit), SnowLanes(quads[3], limit)));
      if (_mm256_movemask_epi8(all) != -1) break;
      WriteEightGroups(source + 3 * g, target + 3 * g, LevelWordsOfEight(quads));
    }
    const std::size_t rest = RegularGroupsAvx2(words + 4 * g, maxGroups - g, threshold);
    SnowGroups<4, 1>::Avx2(source + 3 * g, target + 3 * g, words + 4 * g, rest);
    return g + rest;
  }
};

// Density snow many pixels at a time. Each pixel takes one density draw, and a snow pixel that
// opens a group of three takes the next draw as its level draw, so where a pixel's draw lies
// depends on the pixels before it. The walk goes over blocks of 64 words of the window instead:
// one bit per word says whether its draw, read as a density draw, makes snow, and a small
// automaton over those bits, a byte at a time, tells the level words from the density words.
// What a stretch of pixels needs then comes out in order: a bit per pixel, whether it is snow,
// and the level words of the groups opened. The snow pixels take the levels of consecutive
// groups three by three, so the pixels are written from the two alone, eight at a time.

// Bit j of snowWords[i]: the draw of window word 64 × i + j exceeds the run's threshold. One
// word more of zeros, so that 64 bits can be read from any word of the window.
std::uint64_t snowWords[kWindowSize / 64 + 1];

struct SnowWordBits {
  static void Baseline(const std::uint32_t* words, std::uint64_t* bits, int threshold) {
    for (std::size_t i = 0; i < kWindowSize / 64; ++i) {
      std::uint64_t block = 0;
      for (int j = 0; j < 64; ++j) {
        block |= static_cast<std::uint64_t>(RandomDrawOf(words[64 * i + j]) > threshold) << j;
      }
      bits[i] = block;
    }
  }

  ZORVAN_TARGET_AVX2 static void Avx2(const std::uint32_t* words, std::uint64_t* bits,
                                      int threshold) {
    const __m256i limit = _mm256_set1_epi32(threshold);
    const __m256i drawBits = _mm256_set1_epi32(0x7FFF);
    for (std::size_t i = 0; i < kWindowSize / 64; ++i) {
      std::uint64_t block = 0;
      for (int v = 0; v < 8; ++v) {
        const __m256i draws =
            _mm256_and_si256(_mm256_srli_epi32(LoadWords(words + 64 * i + 8 * v), 16), drawBits);
        const int lanes = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(draws, limit)));
        block |= static_cast<std::uint64_t>(static_cast<unsigned>(lanes)) << (8 * v);
      }
      bits[i] = block;
    }
  }
};

// The 64 snow bits of the words from word `first` of the window.
ZORVAN_ALWAYS_INLINE std::uint64_t SnowBitsFrom(std::size_t first) {
  const std::uint64_t* at = snowWords + first / 64;
  const unsigned shift = static_cast<unsigned>(first % 64);
  return (at[0] >> shift) | ((at[1] << 1) << (63 - shift));
}

// The walk's states over the words: 0 to 2, the place of the last snow pixel in its group; 3,
// the word is the level draw of the group just opened.
constexpr unsigned kLevelWord = 3;

// The automaton over one byte of snow bits.
struct ByteSteps {
  std::uint16_t next[256];  // bits 4s to 4s + 3: 4 × the state after the byte, from state s
  // From state s (entry 256 × s + byte): bits 0 to 2 and 3 to 5, where the byte's first and
  // second level words are (a byte has at most two); bits 6 and 7, how many it has; bits 8 to
  // 15, the snow bits of its other words, the pixels, in order from bit 8; bits 16 to 19, their
  // number.
  std::uint32_t words[4 * 256];
};

constexpr ByteSteps MakeByteSteps() {
  ByteSteps steps{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (unsigned start = 0; start < 4; ++start) {
      unsigned state = start;
      unsigned levels = 0, levelCount = 0, pixels = 0, count = 0;
      for (unsigned j = 0; j < 8; ++j) {
        const unsigned snow = (byte >> j) & 1;
        if (state == kLevelWord) {
          levels |= j << (3 * levelCount);
          ++levelCount;
          state = 0;
          continue;
        }
        pixels |= snow << count;
        ++count;
        if (snow != 0) state = state == 2 ? kLevelWord : state + 1;
      }
      steps.next[byte] = static_cast<std::uint16_t>(steps.next[byte] | (4 * state) << (4 * start));
      steps.words[256 * start + byte] = levels | levelCount << 6 | pixels << 8 | count << 16;
    }
  }
  return steps;
}

constexpr ByteSteps kByteSteps = MakeByteSteps();

// A snow pixel's mark, from the word of its group's level draw: its level in the upper half, and
// a bit below that makes it nonzero.
inline std::uint8_t Mark(std::uint32_t levelWord, int place) {
  return static_cast<std::uint8_t>((levelWord >> (12 + 4 * place)) | 1);
}

// The walk's place in the run, carried from block to block.
struct Walk {
  std::size_t next;         // the next unused word of the window
  unsigned state;           // a state of the automaton; kLevelWord only inside a stretch
  std::uint32_t levelWord;  // the word of the level draw of the last group opened
};

// What the blocks of a stretch of pixels give. Pixels per stretch: at most kStretchPixels.
constexpr std::int32_t kStretchPixels = 1024;
constexpr std::int32_t kBlockPixels = 64;  // a block has at most 64 pixels
constexpr std::size_t kMostGroups = kStretchPixels / 3 + 2;
struct Stretch {
  std::uint64_t snowPixels[kStretchPixels / 64 + 2];    // bit k: pixel k is snow
  std::uint32_t levelWords[kMostGroups + 16];           // of the groups opened, in order
  std::uint8_t marks[2 + 3 * (kMostGroups + 16) + 32];  // the snow pixels' marks, in order
};
Stretch stretch;

// One block of 64 words from walk.next: its pixels' snow bits from bit `pixels` of
// snowPixels on, and its level words from levelWords[groups] on. The new pixel and group counts.
ZORVAN_ALWAYS_INLINE void WalkBlock(Walk& walk, std::int32_t& pixels, std::size_t& groups) {
  const std::uint64_t snow = SnowBitsFrom(walk.next);
  const std::uint32_t* words = window + walk.next;
  std::uint64_t snowPixels = 0;
  unsigned count = 0;
  unsigned state4 = 4 * walk.state;
  std::uint32_t* levelWords = stretch.levelWords + groups;
  for (unsigned b = 0; b < 8; ++b) {
    const unsigned byte = static_cast<unsigned>(snow >> (8 * b)) & 0xFF;
    const std::uint32_t step = kByteSteps.words[64 * state4 + byte];
    state4 = (kByteSteps.next[byte] >> state4) & 12;
    // Both level word places taken every time, the count saying which are meant: no branch.
    const std::uint32_t* byteWords = words + 8 * b;
    levelWords[0] = byteWords[step & 7];
    levelWords[1] = byteWords[(step >> 3) & 7];
    levelWords += (step >> 6) & 3;
    snowPixels |= static_cast<std::uint64_t>((step >> 8) & 0xFF) << count;
    count += step >> 16;
  }
  groups = static_cast<std::size_t>(levelWords - stretch.levelWords);
  std::uint64_t* at = stretch.snowPixels + pixels / 64;
  const unsigned shift = static_cast<unsigned>(pixels % 64);
  at[0] |= snowPixels << shift;
  at[1] |= (snowPixels >> 1) >> (63 - shift);
  walk.next += 64;
  walk.state = state4 / 4;
  pixels += static_cast<std::int32_t>(count);
}

// The marks of the snow pixels in order: the rest of the group carried in (`carried` marks of
// carriedWord), then three for each level word.
struct MarksInOrder {
  static void Baseline(std::uint32_t carriedWord, int carried, std::size_t groups) {
    std::uint8_t* out = stretch.marks;
    for (int place = 3 - carried; place < 3; ++place) *out++ = Mark(carriedWord, place);
    for (std::size_t g = 0; g < groups; ++g) {
      for (int place = 0; place < 3; ++place) *out++ = Mark(stretch.levelWords[g], place);
    }
  }

  // Eight level words give 24 marks: bytes 0 and 1 of word >> 12 are the marks of places 0 and
  // 2, byte 2 of the word that of place 1.
  ZORVAN_TARGET_AVX2 static void Avx2(std::uint32_t carriedWord, int carried, std::size_t groups) {
    std::uint8_t* out = stretch.marks;
    for (int place = 3 - carried; place < 3; ++place) *out++ = Mark(carriedWord, place);
    const __m256i thirdBytes = _mm256_set1_epi32(0x00FF0000);
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i order =
        _mm256_setr_epi8(0, 2, 1, 4, 6, 5, 8, 10, 9, 12, 14, 13, -128, -128, -128, -128, 0, 2, 1, 4,
                         6, 5, 8, 10, 9, 12, 14, 13, -128, -128, -128, -128);
    for (std::size_t g = 0; g < groups; g += 8) {
      const __m256i words = LoadWords(stretch.levelWords + g);
      const __m256i bytes = _mm256_blendv_epi8(_mm256_srli_epi32(words, 12), words, thirdBytes);
      const __m256i marks = _mm256_shuffle_epi8(_mm256_or_si256(bytes, ones), order);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(marks));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(marks, 1));
      out += 24;
    }
  }
};

// For each eight snow bits: the byte shuffle that gives snow pixel j of the eight (the n-th
// snow pixel among them) mark n in its three colour bytes, and every other byte 0.
struct Spreads {
  alignas(32) std::int8_t of[256][32];
};
constexpr Spreads MakeSpreads() {
  Spreads spreads{};
  for (unsigned eight = 0; eight < 256; ++eight) {
    int n = 0;
    for (unsigned j = 0; j < 8; ++j) {
      const bool snow = ((eight >> j) & 1) != 0;
      for (unsigned byte = 0; byte < 4; ++byte) {
        spreads.of[eight][4 * j + byte] = static_cast<std::int8_t>(snow && byte < 3 ? n : -128);
      }
      if (snow) ++n;
    }
  }
  return spreads;
}
constexpr Spreads kSpreads = MakeSpreads();

// target[k] from source[k] for the pixels of the stretch: a snow pixel takes the next mark.
struct SnowPixelsFromMarks {
  // Without a branch: whether a pixel is snow is as random as the draws.
  ZORVAN_ALWAYS_INLINE static void One(const Pixel* source, Pixel* target, std::int32_t k,
                                       const std::uint8_t*& mark) {
    const Pixel snow = static_cast<Pixel>(stretch.snowPixels[k / 64] >> (k % 64)) & 1;
    const Pixel snowMask = 0u - snow;
    target[k] = (Gray(source[k], *mark & 0xF0) & snowMask) | (source[k] & ~snowMask);
    mark += snow;
  }

  static void Baseline(const Pixel* source, Pixel* target, std::int32_t count) {
    const std::uint8_t* mark = stretch.marks;
    for (std::int32_t k = 0; k < count; ++k) One(source, target, k, mark);
  }

  // Eight pixels at a time: their eight snow bits pick a shuffle that puts the next marks, one
  // each, into the colour bytes of the snow pixels; a blend by those keeps the others.
  ZORVAN_TARGET_AVX2 static void Avx2(const Pixel* source, Pixel* target, std::int32_t count) {
    const __m256i fourthBytes = _mm256_set1_epi32(static_cast<int>(kFourthByte));
    const __m256i levelBytes = _mm256_set1_epi32(0x00F0F0F0);
    const __m256i zero = _mm256_setzero_si256();
    const std::uint8_t* bits = reinterpret_cast<const std::uint8_t*>(stretch.snowPixels);
    const std::uint8_t* mark = stretch.marks;
    std::int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
      const unsigned eight = bits[k / 8];
      const __m256i spread =
          _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpreads.of[eight]));
      const __m256i marks = _mm256_shuffle_epi8(
          _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mark))),
          spread);
      mark += __builtin_popcount(eight);
      const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + k));
      const __m256i gray =
          _mm256_or_si256(_mm256_and_si256(old, fourthBytes), _mm256_and_si256(marks, levelBytes));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + k),
                          _mm256_blendv_epi8(old, gray, _mm256_cmpgt_epi32(marks, zero)));
    }
    for (; k < count; ++k) One(source, target, k, mark);
  }
};

// Blocks while fewer than `least` pixels are made, at most `least` + 63, then the pixels: their
// number. The stretch ends with every group opened having its level word.
template <typename Forms>
std::int32_t SnowStretch(Walk& walk, const Pixel* source, Pixel* target, std::int32_t least) {
  std::memset(stretch.snowPixels, 0, sizeof stretch.snowPixels);
  const int carried = walk.state == kLevelWord ? 0 : 2 - static_cast<int>(walk.state);
  const std::uint32_t carriedWord = walk.levelWord;
  std::int32_t pixels = 0;
  std::size_t groups = 0;
  Walk local = walk;
  while (pixels < least) {
    // The pixels' memory is asked for while the walk computes, which is what it waits for after.
    for (int line = 0; line < 4; ++line) {
      __builtin_prefetch(source + pixels + 16 * line);
      __builtin_prefetch(target + pixels + 16 * line, 1);
    }
    WalkBlock(local, pixels, groups);
  }
  if (local.state == kLevelWord) {
    // The last pixel opens a group; its level draw is the next word, taken along.
    stretch.levelWords[groups++] = window[local.next++];
    local.state = 0;
  }
  if (groups > 0) local.levelWord = stretch.levelWords[groups - 1];
  walk = local;
  Forms::Marks(carriedWord, carried, groups);
  Forms::Pixels(source, target, pixels);
  return pixels;
}

struct SnowStretchForms {
  struct BaselineParts {
    static void Marks(std::uint32_t word, int carried, std::size_t groups) {
      MarksInOrder::Baseline(word, carried, groups);
    }
    static void Pixels(const Pixel* source, Pixel* target, std::int32_t count) {
      SnowPixelsFromMarks::Baseline(source, target, count);
    }
  };
  struct Avx2Parts {
    ZORVAN_TARGET_AVX2 static void Marks(std::uint32_t word, int carried, std::size_t groups) {
      MarksInOrder::Avx2(word, carried, groups);
    }
    ZORVAN_TARGET_AVX2 static void Pixels(const Pixel* source, Pixel* target, std::int32_t count) {
      SnowPixelsFromMarks::Avx2(source, target, count);
    }
  };
  static std::int32_t Baseline(Walk& walk, const Pixel* source, Pixel* target, std::int32_t least) {
    return SnowStretch<BaselineParts>(walk, source, target, least);
  }
  ZORVAN_TARGET_AVX2 static std::int32_t Avx2(Walk& walk, const Pixel* source, Pixel* target,
                                              std::int32_t least) {
    return SnowStretch<Avx2Parts>(walk, source, target, least);
  }
};

// Words that `pixels` pixels can take at most: one each and one per group opened, plus a block's
// reach past its pixels.
constexpr std::size_t WordsFor(std::int32_t pixels) {
  return static_cast<std::size_t>(pixels) + static_cast<std::size_t>(pixels) / 3 + 2 + 130;
}

// Groups asked for at once where many may follow.
constexpr std::size_t kGroupsAhead = 1000;
// Groups that the first look at the window covers (the wide form checks eight at a time).
constexpr std::size_t kGroupsLookedAt = 8;
// Below this threshold nine pixels in ten are snow, and whole groups are common.
constexpr int kGroupsWorthLooking = 1024;

}  // namespace

SnowRun::SnowRun(std::int32_t threshold) : threshold_(threshold) {}

SnowRun::~SnowRun() {
  RandomCommit(window, next_);
}

void SnowRun::Refill(std::size_t needed) {
  if (available_ - next_ >= needed) return;
  RandomCommit(window, next_);
  RandomPeek(window, kWindowSize);
  next_ = 0;
  available_ = kWindowSize;
  if (WalksBlocks()) RunBestForm<SnowWordBits>(window, snowWords, threshold_);
}

bool SnowRun::WalksBlocks() const {
  return threshold_ >= kGroupsWorthLooking && threshold_ < kLargestDraw;
}

void SnowRun::Pixels(const Pixel* source, Pixel* target, std::int32_t count) {
  if (threshold_ >= kLargestDraw) {
    AllSnow(source, target, count);
  } else {
    ThresholdSnow(source, target, count);
  }
}

// Every pixel is snow: pixel k of the run takes place k mod 3 of level draw k / 3.
void SnowRun::AllSnow(const Pixel* source, Pixel* target, std::int32_t count) {
  std::int32_t k = 0;
  // Finish the group that an earlier part of the run opened.
  for (; k < count && place_ < 2; ++k) {
    ++place_;
    target[k] = Gray(source[k], Level(triple_, place_));
  }
  while (count - k >= 3) {
    std::size_t groups = static_cast<std::size_t>((count - k) / 3);
    if (groups > kWindowSize) groups = kWindowSize;
    Refill(groups);
    RunBestForm<SnowGroups<1, 0>>(source + k, target + k, window + next_, groups);
    next_ += groups;
    k += static_cast<std::int32_t>(3 * groups);
  }
  if (k < count) {
    Refill(1);
    triple_ = RandomDrawOf(window[next_++]);
    place_ = 0;
    target[k] = Gray(source[k], Level(triple_, 0));
    for (++k; k < count; ++k) {
      ++place_;
      target[k] = Gray(source[k], Level(triple_, place_));
    }
  }
}

// A density draw per pixel, then a level draw for each snow pixel that opens a group. Whole
// groups that meet only snow are taken together; the others pixel by pixel.
void SnowRun::ThresholdSnow(const Pixel* source, Pixel* target, std::int32_t count) {
  const int threshold = threshold_;
  // Whole groups of snow are worth looking for only where most pixels are snow.
  const bool tryGroups = threshold < kGroupsWorthLooking;
  std::int32_t k = 0;
  if (!tryGroups) {
    while (count - k >= kBlockPixels) {
      const std::int32_t pixels = count - k < kStretchPixels ? count - k : kStretchPixels;
      Refill(WordsFor(pixels));
      Walk walk{next_, static_cast<unsigned>(place_), static_cast<std::uint32_t>(triple_) << 16};
      // Blocks while a whole one still fits: at least pixels - 63 of them.
      k += RunBestForm<SnowStretchForms>(walk, source + k, target + k, pixels - (kBlockPixels - 1));
      next_ = walk.next;
      place_ = static_cast<int>(walk.state);
      triple_ = RandomDrawOf(walk.levelWord);
    }
    OneByOne(source + k, target + k, count - k);
    return;
  }
  while (k < count) {
    if (tryGroups && place_ == 2 && count - k >= 3) {
      std::size_t wanted = static_cast<std::size_t>((count - k) / 3);
      if (wanted > kGroupsAhead) wanted = kGroupsAhead;
      // Enough words for a first look; the window is read anew only when it runs short, not
      // each time a group ends.
      Refill(4 * (wanted < kGroupsLookedAt ? wanted : kGroupsLookedAt));
      const std::size_t inWindow = (available_ - next_) / 4;
      const std::size_t groups = RunBestForm<RegularSnow>(
          source + k, target + k, window + next_, wanted < inWindow ? wanted : inWindow, threshold);
      if (groups > 0) {
        next_ += 4 * groups;
        k += static_cast<std::int32_t>(3 * groups);
        continue;
      }
    }
    OneByOne(source + k, target + k, 1);
    ++k;
  }
}

// The next snow pixel of the plain forms: its place in the group, and a level draw (from the
// window, refilled by the caller) when it opens a new group.
Pixel SnowRun::NextSnowPixel(Pixel source) {
  if (place_ == 2) {
    triple_ = RandomDrawOf(window[next_++]);
    place_ = 0;
  } else {
    ++place_;
  }
  return Gray(source, Level(triple_, place_));
}

void SnowRun::PixelsOneByOne(const Pixel* source, Pixel* target, std::int32_t count) {
  if (threshold_ < kLargestDraw) {
    OneByOne(source, target, count);
    return;
  }
  for (std::int32_t k = 0; k < count; ++k) {
    Refill(1);
    target[k] = NextSnowPixel(source[k]);
  }
}

// A density draw per pixel, then a level draw for each snow pixel that opens a group.
void SnowRun::OneByOne(const Pixel* source, Pixel* target, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) {
    Refill(2);
    const int density = RandomDrawOf(window[next_++]);
    target[k] = density > threshold_ ? NextSnowPixel(source[k]) : source[k];
  }
}

void SnowFill(std::int32_t fromRow, std::int32_t toRow) {
  const std::int32_t width = frameSet.width;
  const std::int32_t height = frameSet.height;
  // Outside the contract: a first row off the screen gives nothing, a last row at or past the
  // top runs to the top, as a negative one does.
  if (width <= 0 || fromRow < 0 || fromRow >= height || fromRow == toRow) return;
  Pixel* display = frameSet.display.pixels;
  Pixel* from = display + static_cast<std::ptrdiff_t>(fromRow) * width;
  SnowRun run(episode.snowThreshold);
  if (toRow < 0 || toRow >= height) {
    run.Pixels(from, from, (height - fromRow) * width);
  } else if (toRow > fromRow) {
    run.Pixels(from, from, (toRow - fromRow) * width);
  } else {
    run.Pixels(from, from, (height - fromRow) * width);
    run.Pixels(display, display, toRow * width);
  }
}
