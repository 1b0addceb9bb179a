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
// one bit per word says whether its draw, read as a density draw, makes snow; a small automaton
// over those bits, a byte at a time, finds the level words; every other word is the density draw
// of the next pixel. The walk marks each snow pixel's gray level in a byte per pixel, and a
// second pass writes the pixels from their marks.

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
constexpr int kLevelWord = 3;

// The automaton over one byte of snow bits, for all four states at once.
struct ByteSteps {
  std::uint16_t next[256];    // bits 4s to 4s + 3: 4 × the state after the byte, from state s
  std::uint32_t levels[256];  // bits 8s to 8s + 7: the byte's level words, from state s
};

constexpr ByteSteps MakeByteSteps() {
  ByteSteps steps{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (unsigned start = 0; start < 4; ++start) {
      unsigned state = start;
      unsigned levels = 0;
      for (unsigned j = 0; j < 8; ++j) {
        const bool snow = ((byte >> j) & 1) != 0;
        if (state == kLevelWord) {
          levels |= 1u << j;
          state = 0;
        } else if (snow) {
          state = state == 2 ? kLevelWord : state + 1;
        }
      }
      steps.next[byte] = static_cast<std::uint16_t>(steps.next[byte] | (4 * state) << (4 * start));
      steps.levels[byte] |= levels << (8 * start);
    }
  }
  return steps;
}

constexpr ByteSteps kByteSteps = MakeByteSteps();

// A snow pixel's mark, from the word of its group's level draw: its level in the upper half, and
// a bit below that makes it nonzero; 0 leaves the pixel alone.
inline std::uint8_t Mark(std::uint32_t levelWord, int place) {
  return static_cast<std::uint8_t>((levelWord >> (12 + 4 * place)) | 1);
}

// The lowest set bit, 64 for none (one instruction where BMI1 is there).
inline unsigned LowestBit(std::uint64_t bits) {
  return bits == 0 ? 64 : static_cast<unsigned>(__builtin_ctzll(bits));
}

// The walk's place in the run, carried from block to block.
struct Walk {
  std::size_t next;         // the next unused word of the window
  int place;                // the place of the last snow pixel; never kLevelWord between blocks
  std::uint32_t levelWord;  // the word of the level draw of the last group opened
};

// Marks of pixels from a block's first: a block marks its pixels, and those of the next block's
// pixels that its last group reaches, or pixels up to 64 after its own (those it clears first).
constexpr int kMarksReach = 128;

// The pixels of one block of 64 words from walk.next (65 when the last of them opens a group):
// marks[k] for each of them, k from 0. The number of pixels, 48 to 64.
ZORVAN_ALWAYS_INLINE unsigned WalkBlock(Walk& walk, std::uint8_t* marks) {
  std::memset(marks, 0, kMarksReach);
  const std::uint64_t snow = SnowBitsFrom(walk.next);
  const std::uint32_t* words = window + walk.next;
  std::uint64_t levels = 0;
  unsigned state4 = 4 * static_cast<unsigned>(walk.place);
  for (unsigned b = 0; b < 8; ++b) {
    const unsigned byte = static_cast<unsigned>(snow >> (8 * b)) & 0xFF;
    levels |= static_cast<std::uint64_t>((kByteSteps.levels[byte] >> (2 * state4)) & 0xFF)
              << (8 * b);
    state4 = (kByteSteps.next[byte] >> state4) & 12;
  }
  // The first snow pixels finish the group of an earlier block: from place 0 the first two,
  // from place 1 the first one. Without branches (the place is random): a mark not needed, or
  // of a pixel past the block, goes to the last mark within reach, cleared before it is read.
  {
    constexpr unsigned kUnused = kMarksReach - 1;
    const unsigned first = LowestBit(snow);
    const unsigned second = LowestBit(snow & (snow - 1));
    const int place = walk.place;
    marks[place < 2 ? first : kUnused] = Mark(walk.levelWord, place == 0 ? 1 : 2);
    marks[place == 0 ? second : kUnused] = Mark(walk.levelWord, 2);
  }
  // Each level word: the snow pixel before it opens its group, and the next two snow pixels
  // after it finish the group, in this block or, marked past its pixels, in the next one. The
  // pixel of word j is j less the level words before it: base[j], base one back per level word.
  std::uint8_t* base = marks;
  const std::uint64_t snowAfter = snow >> 1;  // bit j: word j + 1
  std::uint32_t levelWord = walk.levelWord;
  for (std::uint64_t rest = levels; rest != 0; rest &= rest - 1) {
    const unsigned at = LowestBit(rest);
    levelWord = words[at];
    base[at - 1] = Mark(levelWord, 0);
    --base;
    // Bit i: word at + 1 + i. Past the block's words there are none: the pixel then lands
    // past the block's pixels, within the marks' reach.
    const std::uint64_t after = snowAfter >> at;
    base[at + 1 + LowestBit(after)] = Mark(levelWord, 1);
    base[at + 1 + LowestBit(after & (after - 1))] = Mark(levelWord, 2);
  }
  const unsigned opened = static_cast<unsigned>(marks - base);
  unsigned wordsUsed = 64;
  int place = static_cast<int>(state4 / 4);
  if (place == kLevelWord) {
    // The last word opens a group; its level draw is the next word, taken along.
    levelWord = words[64];
    marks[63 - opened] = Mark(levelWord, 0);
    place = 0;
    wordsUsed = 65;
  }
  walk.next += wordsUsed;
  walk.place = place;
  walk.levelWord = levelWord;
  return 64 - opened;
}

// target[k] from source[k] and marks[k], for k from begin to end.
struct PlainMarks {
  ZORVAN_ALWAYS_INLINE static void Write(const Pixel* source, Pixel* target,
                                         const std::uint8_t* marks, std::int32_t begin,
                                         std::int32_t end) {
    for (std::int32_t k = begin; k < end; ++k) {
      const Pixel mark = marks[k];
      target[k] = mark != 0 ? Gray(source[k], mark & 0xF0) : source[k];
    }
  }
};

// Eight pixels at a time: each mark copied into its pixel's three colour bytes, and a blend of
// the gray and the source by whether the mark is set.
struct BlendedMarks {
  ZORVAN_TARGET_AVX2 static void Write(const Pixel* source, Pixel* target,
                                       const std::uint8_t* marks, std::int32_t begin,
                                       std::int32_t end) {
    const __m256i fourthBytes = _mm256_set1_epi32(static_cast<int>(kFourthByte));
    const __m256i levelBytes = _mm256_set1_epi32(0x00F0F0F0);
    // The upper lane reads marks 4 to 7 from its own copy of the eight.
    const __m256i spread =
        _mm256_setr_epi8(0, 0, 0, -128, 1, 1, 1, -128, 2, 2, 2, -128, 3, 3, 3, -128, 4, 4, 4, -128,
                         5, 5, 5, -128, 6, 6, 6, -128, 7, 7, 7, -128);
    const __m256i zero = _mm256_setzero_si256();
    std::int32_t k = begin;
    for (; k + 8 <= end; k += 8) {
      const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(marks + k));
      const __m256i spreadMarks = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(eight), spread);
      const __m256i snowy = _mm256_cmpgt_epi32(_mm256_cvtepu8_epi32(eight), zero);
      const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + k));
      const __m256i gray = _mm256_or_si256(_mm256_and_si256(old, fourthBytes),
                                           _mm256_and_si256(spreadMarks, levelBytes));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + k),
                          _mm256_blendv_epi8(old, gray, snowy));
    }
    PlainMarks::Write(source, target, marks, k, end);
  }
};

// Blocks while at least `least` pixels remain to be made, and the pixels written from their
// marks eight at a time behind the walk; at most `least` + 63 pixels. Their number.
template <typename Marks>
ZORVAN_ALWAYS_INLINE std::int32_t SnowBlocks(Walk* place, const Pixel* source, Pixel* target,
                                             std::uint8_t* marks, std::int32_t least) {
  // The walk in locals, which the byte stores of the marks cannot alias.
  Walk walk = *place;
  std::int32_t done = 0;
  std::int32_t written = 0;
  while (done < least) {
    // The marks of the block before, whose byte stores have left for the cache by now: a load
    // of eight marks just stored one by one would wait for them.
    const std::int32_t ready = done & ~7;
    done += static_cast<std::int32_t>(WalkBlock(walk, marks + done));
    Marks::Write(source, target, marks, written, ready);
    written = ready;
  }
  Marks::Write(source, target, marks, written, done);
  *place = walk;
  return done;
}

struct SnowBlockForms {
  static std::int32_t Baseline(Walk* walk, const Pixel* source, Pixel* target, std::uint8_t* marks,
                               std::int32_t least) {
    return SnowBlocks<PlainMarks>(walk, source, target, marks, least);
  }
  ZORVAN_TARGET_AVX2 static std::int32_t Avx2(Walk* walk, const Pixel* source, Pixel* target,
                                              std::uint8_t* marks, std::int32_t least) {
    return SnowBlocks<BlendedMarks>(walk, source, target, marks, least);
  }
};

// Pixels marked per pass: the marks stay in the first-level cache.
constexpr std::int32_t kMarkedPixels = 1024;
// Blocks begin only with room for a whole one: a block has at most 64 pixels.
constexpr std::int32_t kBlockPixels = 64;
std::uint8_t marks[kMarkedPixels + kMarksReach];

// Words that `pixels` pixels can take at most: one each and one per group opened, plus a block's
// reach past its pixels.
constexpr std::size_t WordsFor(std::int32_t pixels) {
  return static_cast<std::size_t>(pixels) + static_cast<std::size_t>(pixels) / 3 + 2 + 65;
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
      const std::int32_t pixels = count - k < kMarkedPixels ? count - k : kMarkedPixels;
      Refill(WordsFor(pixels));
      Walk walk{next_, place_, static_cast<std::uint32_t>(triple_) << 16};
      // Blocks while a whole one still fits: at least pixels - 63 of them.
      const std::int32_t done = RunBestForm<SnowBlockForms>(&walk, source + k, target + k, marks,
                                                            pixels - (kBlockPixels - 1));
      next_ = walk.next;
      place_ = walk.place;
      triple_ = RandomDrawOf(walk.levelWord);
      k += done;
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

void SnowRun::PixelsOneByOne(const Pixel* source, Pixel* target, std::int32_t count) {
  if (threshold_ < kLargestDraw) {
    OneByOne(source, target, count);
    return;
  }
  for (std::int32_t k = 0; k < count; ++k) {
    Refill(1);
    if (place_ == 2) {
      triple_ = RandomDrawOf(window[next_++]);
      place_ = 0;
    } else {
      ++place_;
    }
    target[k] = Gray(source[k], Level(triple_, place_));
  }
}

// A density draw per pixel, then a level draw for each snow pixel that opens a group.
void SnowRun::OneByOne(const Pixel* source, Pixel* target, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) {
    Refill(2);
    const int density = RandomDrawOf(window[next_++]);
    if (density > threshold_) {
      if (place_ == 2) {
        triple_ = RandomDrawOf(window[next_++]);
        place_ = 0;
      } else {
        ++place_;
      }
      target[k] = Gray(source[k], Level(triple_, place_));
    } else {
      target[k] = source[k];
    }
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
