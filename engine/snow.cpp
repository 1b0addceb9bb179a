// Gray snow: runs of display rows where each pixel, by chance or always, becomes one of 16 grays.
#include "engine/snow.h"

#include <cstddef>

#include "engine/cpu_features.h"
#include "engine/episode.h"
#include "engine/frame_set.h"
#include "engine/random_source.h"
#include "engine/snow_run.h"

namespace {

constexpr Pixel kFourthByte = 0xFF000000u;

// Draws read ahead at a time; a multiple of 4 and larger than any look-ahead below.
constexpr std::size_t kWindowSize = 4096;
std::uint32_t window[kWindowSize];

// Groups checked together for the fast form of a threshold run: 48 pixels, 64 draws.
constexpr std::size_t kBlockGroups = 16;
// After a failed check, pixels taken one by one before the next check.
constexpr std::int32_t kPixelsBetweenChecks = 48;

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

// `groups` whole groups: group g takes the level draw of words[kStride * g + kOffset]. Source
// and target either are the same pixels or do not overlap; each case has its own loop, so that
// the compiler can see what the loop may read after writing.
template <std::size_t kStride, std::size_t kOffset>
ZORVAN_ALWAYS_INLINE void SnowGroupsInPlace(Pixel* __restrict pixels,
                                            const std::uint32_t* __restrict words,
                                            std::size_t groups) {
  for (std::size_t g = 0; g < groups; ++g) {
    WriteGroup(pixels + 3 * g, pixels + 3 * g, RandomDrawOf(words[kStride * g + kOffset]));
  }
}

template <std::size_t kStride, std::size_t kOffset>
ZORVAN_ALWAYS_INLINE void SnowGroupsApart(const Pixel* __restrict source, Pixel* __restrict target,
                                          const std::uint32_t* __restrict words,
                                          std::size_t groups) {
  for (std::size_t g = 0; g < groups; ++g) {
    WriteGroup(source + 3 * g, target + 3 * g, RandomDrawOf(words[kStride * g + kOffset]));
  }
}

template <std::size_t kStride, std::size_t kOffset>
ZORVAN_ALWAYS_INLINE void SnowGroupsIn(const Pixel* source, Pixel* target,
                                       const std::uint32_t* words, std::size_t groups) {
  if (source == target) {
    SnowGroupsInPlace<kStride, kOffset>(target, words, groups);
  } else {
    SnowGroupsApart<kStride, kOffset>(source, target, words, groups);
  }
}

template <std::size_t kStride, std::size_t kOffset>
void SnowGroupsBaseline(const Pixel* source, Pixel* target, const std::uint32_t* words,
                        std::size_t groups) {
  SnowGroupsIn<kStride, kOffset>(source, target, words, groups);
}

template <std::size_t kStride, std::size_t kOffset>
ZORVAN_TARGET_AVX2 void SnowGroupsAvx2(const Pixel* source, Pixel* target,
                                       const std::uint32_t* words, std::size_t groups) {
  SnowGroupsIn<kStride, kOffset>(source, target, words, groups);
}

template <std::size_t kStride, std::size_t kOffset>
void SnowGroups(const Pixel* source, Pixel* target, const std::uint32_t* words,
                std::size_t groups) {
  if (CpuHasAvx2()) {
    SnowGroupsAvx2<kStride, kOffset>(source, target, words, groups);
  } else {
    SnowGroupsBaseline<kStride, kOffset>(source, target, words, groups);
  }
}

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
    SnowGroups<1, 0>(source + k, target + k, window + next_, groups);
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

// A density draw per pixel, then a level draw for each snow pixel that opens a group. Where a
// whole block of groups meets only snow, draws and pixels follow the fixed pattern
// density, level, density, density per group and are taken without decisions.
void SnowRun::ThresholdSnow(const Pixel* source, Pixel* target, std::int32_t count) {
  const int threshold = threshold_;
  std::int32_t k = 0;
  std::int32_t checkAt = 0;
  while (k < count) {
    if (place_ == 2 && k >= checkAt && count - k >= static_cast<std::int32_t>(3 * kBlockGroups)) {
      Refill(4 * kBlockGroups);
      const std::uint32_t* words = window + next_;
      bool allSnow = true;
      for (std::size_t g = 0; g < kBlockGroups; ++g) {
        allSnow &= (RandomDrawOf(words[4 * g]) > threshold) &
                   (RandomDrawOf(words[4 * g + 2]) > threshold) &
                   (RandomDrawOf(words[4 * g + 3]) > threshold);
      }
      if (allSnow) {
        SnowGroups<4, 1>(source + k, target + k, words, kBlockGroups);
        next_ += 4 * kBlockGroups;
        k += static_cast<std::int32_t>(3 * kBlockGroups);
        continue;
      }
      checkAt = k + kPixelsBetweenChecks;
    }
    Refill(2);
    const int density = RandomDrawOf(window[next_++]);
    if (density > threshold) {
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
    ++k;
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
