// The seven distortion modes: each tick renders the current mode into the display buffer.
//
// Where a mode copies `work` into the display and then changes parts of it, the copy and the
// change are made in one pass: the rows that change are written once, from `work`, and the
// others are copied as blocks. From one tick of Tear, Roll or Stripes to the next, rows that
// would get what they already show are left alone. The draws and the resulting pixels are those of
// the copy followed by the change.
#include "engine/modes.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "engine/episode.h"
#include "engine/frame_set.h"
#include "engine/random_source.h"
#include "engine/snow.h"
#include "engine/snow_run.h"

namespace {

inline std::int32_t Smaller(std::int32_t a, std::int32_t b) {
  return a < b ? a : b;
}

inline Pixel* RowOf(Pixel* pixels, std::int32_t row) {
  return pixels + static_cast<std::ptrdiff_t>(row) * frameSet.width;
}

inline const Pixel* RowOf(const Pixel* pixels, std::int32_t row) {
  return pixels + static_cast<std::ptrdiff_t>(row) * frameSet.width;
}

inline void CopyPixels(Pixel* target, const Pixel* source, std::ptrdiff_t count) {
  if (count > 0) std::memcpy(target, source, static_cast<std::size_t>(count) * sizeof(Pixel));
}

inline void BlackPixels(Pixel* target, std::ptrdiff_t count) {
  if (count > 0) std::memset(target, 0, static_cast<std::size_t>(count) * sizeof(Pixel));
}

// Rows named by their distance u from a first row: row (first + u) mod height, for u in
// [begin, end), end at most 2 × height. Calls piece(u, pieceEnd, row) for each stretch of
// consecutive rows, split where the rows pass the top row and where u reaches height.
template <typename Piece>
void ForRowPieces(std::int32_t first, std::int32_t begin, std::int32_t end, Piece piece) {
  const std::int32_t height = frameSet.height;
  std::int32_t u = begin;
  while (u < end) {
    const std::int32_t row = (first + u) % height;
    std::int32_t pieceEnd = Smaller(end, u + (height - row));
    if (u < height) pieceEnd = Smaller(pieceEnd, height);
    piece(u, pieceEnd, row);
    u = pieceEnd;
  }
}

void RenderSnow() {
  SnowFill(0, -1);
}

// What the last tick of Tear, Roll or Stripes left in the display, so that the next tick of the
// same episode can leave alone the rows that would get what they already show.
struct Shown {
  std::uint8_t mode = Hold;
  const Pixel* display = nullptr;
  const Pixel* work = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t extent = 0;
  std::int32_t step = 0;
  std::int32_t tick = 0;
  std::int32_t offset = 0;  // its roll offset
};
Shown shown;

// Whether the last tick rendered was the previous tick of this episode, into these buffers.
bool FollowsShown() {
  return shown.mode == episode.mode && shown.display == frameSet.display.pixels &&
         shown.work == frameSet.work.pixels && shown.width == frameSet.width &&
         shown.height == frameSet.height && shown.extent == episode.extent &&
         shown.step == episode.step && static_cast<std::int64_t>(shown.tick) + 1 == episode.tick;
}

void RememberShown(std::int32_t offset) {
  shown = {episode.mode,    frameSet.display.pixels, frameSet.work.pixels, frameSet.width,
           frameSet.height, episode.extent,          episode.step,         episode.tick,
           offset};
}

// The shift of row i of a torn band of `extent` rows: one draw for its base, then a tent over
// the band, least at its edges and most near its middle.
std::int32_t TearShift(std::int32_t i, std::int32_t extent, std::int32_t width) {
  const std::int32_t base = RandomDraw() % (width / 4 + 1);
  const std::int32_t half = extent / 2;
  return i < half ? base * i * 2 / extent : base * (extent - i) * 2 / extent;
}

// A band of rows torn sideways: each row's pixels move right by the row's shift and black
// enters from the left.
void RenderTear() {
  const std::int32_t width = frameSet.width;
  const std::int32_t height = frameSet.height;
  const std::int32_t extent = episode.extent;
  const std::int32_t step = episode.step;
  const Pixel* work = frameSet.work.pixels;
  Pixel* display = frameSet.display.pixels;
  if (extent < 1 || extent > height || step < 0 || step >= height) {
    // Outside the set-up's ranges a band may tear some rows twice: copy first, then move each
    // row in place. Its rows are kept on the screen.
    shown = Shown();
    CopyWorkToDisplay();
    for (std::int32_t i = 0; i < extent; ++i) {
      const std::int32_t shift = TearShift(i, extent, width);
      const std::int32_t q = (i + step) % height;
      Pixel* row = RowOf(display, q < 0 ? q + height : q);
      if (shift <= 0) continue;
      std::memmove(row + shift, row, static_cast<std::size_t>(width - shift) * sizeof(Pixel));
      BlackPixels(row, shift);
    }
    return;
  }
  // Each row of the band is torn once: untorn rows are copied, torn ones written shifted. Right
  // after the episode's previous tick the untorn rows show their work rows already: the band
  // stays where it is for the whole episode.
  if (!FollowsShown()) {
    ForRowPieces(step, extent, height, [&](std::int32_t u, std::int32_t end, std::int32_t row) {
      CopyPixels(RowOf(display, row), RowOf(work, row),
                 static_cast<std::ptrdiff_t>(end - u) * width);
    });
  }
  RememberShown(0);
  for (std::int32_t i = 0; i < extent; ++i) {
    const std::int32_t shift = TearShift(i, extent, width);
    const std::int32_t row = (i + step) % height;
    Pixel* target = RowOf(display, row);
    CopyPixels(target + shift, RowOf(work, row), width - shift);
    BlackPixels(target, shift);
  }
}

// For Roll: whether work row u equals work row (u + distance) mod height, for each u. Made at
// an episode's second tick, when the distance is known; the room for them stays.
struct SameRows {
  std::unique_ptr<std::uint8_t[]> flags;
  std::int32_t rows = 0;  // how many flags there is room for
  const Pixel* work = nullptr;
  std::int32_t distance = -1;  // what they were made for; -1: not made
};
SameRows sameRows;

// Makes sameRows for the work picture and `distance`; false where there is no room for them.
bool MakeSameRows(std::int32_t distance) {
  const std::int32_t width = frameSet.width;
  const std::int32_t height = frameSet.height;
  sameRows.distance = -1;
  if (sameRows.rows < height) {
    sameRows.flags.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(height)]);
    sameRows.rows = sameRows.flags ? height : 0;
    if (!sameRows.flags) return false;
  }
  const Pixel* work = frameSet.work.pixels;
  const std::size_t bytes = static_cast<std::size_t>(width) * sizeof(Pixel);
  for (std::int32_t u = 0; u < height; ++u) {
    const std::int32_t other = (u + distance) % height;
    sameRows.flags[u] = std::memcmp(RowOf(work, u), RowOf(work, other), bytes) == 0;
  }
  sameRows.work = work;
  sameRows.distance = distance;
  return true;
}

// The picture moved up by s rows, cyclically: display row (s + u) mod height shows work row u.
// The snow band covers display rows s upward, over work rows 0 to (extent mod height) - 1.
void RenderRoll() {
  const std::int32_t width = frameSet.width;
  const std::int32_t height = frameSet.height;
  const std::int32_t s = RollOffset();
  const Pixel* work = frameSet.work.pixels;
  Pixel* display = frameSet.display.pixels;
  if (episode.extent < 0) {
    shown = Shown();
    CopyPixels(RowOf(display, s), work, static_cast<std::ptrdiff_t>(height - s) * width);
    CopyPixels(display, RowOf(work, height - s), static_cast<std::ptrdiff_t>(s) * width);
    SnowFill(s, (s + episode.extent) % height);
    return;
  }
  const std::int32_t band = episode.extent % height;
  // Right after the episode's previous tick, display row (s + u) mod height shows work row
  // (u + distance) mod height, or snow where that is below band: where that work row equals
  // work row u, the display row stays.
  const std::int32_t distance = (s - shown.offset + height) % height;
  bool followsShown = FollowsShown();
  // A new episode may have a new work picture in the same buffer.
  if (!followsShown) sameRows.distance = -1;
  if (followsShown && (sameRows.work != work || sameRows.distance != distance)) {
    followsShown = MakeSameRows(distance);
  }
  ForRowPieces(s, band, height, [&](std::int32_t u, std::int32_t end, std::int32_t row) {
    if (!followsShown) {
      CopyPixels(RowOf(display, row), RowOf(work, u), static_cast<std::ptrdiff_t>(end - u) * width);
      return;
    }
    auto stays = [&](std::int32_t k) {
      return sameRows.flags[k] != 0 && (k + distance) % height >= band;
    };
    for (std::int32_t k = u; k < end;) {
      if (stays(k)) {
        ++k;
        continue;
      }
      std::int32_t last = k + 1;
      while (last < end && !stays(last)) ++last;
      CopyPixels(RowOf(display, row + (k - u)), RowOf(work, k),
                 static_cast<std::ptrdiff_t>(last - k) * width);
      k = last;
    }
  });
  RememberShown(s);
  if (band == 0) return;
  SnowRun run(episode.snowThreshold);
  ForRowPieces(s, 0, band, [&](std::int32_t u, std::int32_t end, std::int32_t row) {
    run.Pixels(RowOf(work, u), RowOf(display, row), (end - u) * width);
  });
}

// Whether the stripes from offset s cover display row `row`: the rows s + u for u in the
// stripes [i, i + stripe), i = 0, 2 × extent, ... below height; the last may pass height.
bool InStripes(std::int32_t row, std::int32_t s, std::int32_t extent, std::int32_t stripe,
               std::int32_t height) {
  std::int32_t u = row - s;
  if (u < 0) u += height;
  if (u % (2 * extent) < stripe) return true;
  const std::int32_t lastStripe = (height - 1) / (2 * extent) * (2 * extent);
  return u + height < lastStripe + stripe;
}

// The still picture under stripes of snow: stripe k covers the rows s + 2k × extent upward for
// extent mod height rows. Only the last stripe can reach past row s again, over the first
// stripe's rows, which it then snows a second time: there it reads the display.
void RenderStripes() {
  const std::int32_t width = frameSet.width;
  const std::int32_t height = frameSet.height;
  const std::int32_t extent = episode.extent;
  const std::int32_t s = RollOffset();
  const Pixel* work = frameSet.work.pixels;
  Pixel* display = frameSet.display.pixels;
  const std::int32_t stripe = extent % height;
  // No stripe has rows; an extent below 1, outside the set-up's range, would never end the
  // stripes and gives none.
  if (extent < 1 || stripe == 0) {
    shown = Shown();
    CopyWorkToDisplay();
    return;
  }
  // Right after the episode's previous tick, the display shows work outside that tick's
  // stripes: of the rows between this tick's stripes, only those that were under snow then are
  // copied again.
  const bool followsShown = FollowsShown();
  auto copyRows = [&](std::int32_t u, std::int32_t end, std::int32_t row) {
    if (!followsShown) {
      CopyPixels(RowOf(display, row), RowOf(work, row),
                 static_cast<std::ptrdiff_t>(end - u) * width);
      return;
    }
    for (std::int32_t r = row; r < row + (end - u);) {
      if (!InStripes(r, shown.offset, extent, stripe, height)) {
        ++r;
        continue;
      }
      std::int32_t last = r + 1;
      while (last < row + (end - u) && InStripes(last, shown.offset, extent, stripe, height)) {
        ++last;
      }
      CopyPixels(RowOf(display, r), RowOf(work, r), static_cast<std::ptrdiff_t>(last - r) * width);
      r = last;
    }
  };
  for (std::int32_t i = 0; i < height; i += 2 * extent) {
    ForRowPieces(s, i + stripe, Smaller(i + 2 * extent, height), copyRows);
  }
  RememberShown(s);
  for (std::int32_t i = 0; i < height; i += 2 * extent) {
    SnowRun run(episode.snowThreshold);
    ForRowPieces(s, i, i + stripe, [&](std::int32_t u, std::int32_t end, std::int32_t row) {
      const Pixel* source = u < height ? work : display;
      run.Pixels(RowOf(source, row), RowOf(display, row), (end - u) * width);
    });
  }
}

// The picture jumped down by a rows and left by b pixels: display pixel k shows work pixel
// k + o, and the last o pixels are black.
void RenderJolt() {
  // The set-up makes both at least 1; other values make no jolt.
  if (episode.extent < 1 || episode.step < 1) return;
  const std::int32_t width = frameSet.width;
  const std::int32_t count = width * frameSet.height;
  const std::int32_t rows = RandomDraw() % episode.extent;
  const std::int32_t columns = RandomDraw() % episode.step;
  const std::int32_t offset = rows * width + columns;
  if (offset >= count) return;
  Pixel* display = frameSet.display.pixels;
  CopyPixels(display, frameSet.work.pixels + offset, count - offset);
  BlackPixels(display + (count - offset), offset);
}

// Display pixel s × width + k := display pixel k for k ascending, each read at its turn: every
// row r from s up becomes row r mod s. Blocks of s rows copied from the bottom block give the
// same result.
void RenderSmear() {
  const std::int32_t s = RollOffset();
  if (s <= 0) return;
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(frameSet.width) * frameSet.height;
  const std::ptrdiff_t distance = static_cast<std::ptrdiff_t>(s) * frameSet.width;
  Pixel* display = frameSet.display.pixels;
  for (std::ptrdiff_t at = distance; at < count; at += distance) {
    CopyPixels(display + at, display, count - at < distance ? count - at : distance);
  }
}

}  // namespace

std::int32_t RollOffset() {
  const std::int32_t s = (episode.tick * episode.step) % frameSet.height;
  return s < 0 ? s + frameSet.height : s;
}

void RenderMode() {
  // Any other mode leaves the display as Tear, Roll and Stripes do not know it.
  if (episode.mode != Stripes && episode.mode != Roll && episode.mode != Tear) shown = Shown();
  switch (episode.mode) {
    case Snow:
      RenderSnow();
      break;
    case Tear:
      RenderTear();
      break;
    case Roll:
      RenderRoll();
      break;
    case Stripes:
      RenderStripes();
      break;
    case Jolt:
      RenderJolt();
      break;
    case Smear:
      RenderSmear();
      break;
    default:  // Hold, and any value outside the modes: nothing
      break;
  }
}
