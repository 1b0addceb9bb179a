// The engine's steps one draw and one pixel at a time, on the same frame set, episode and draws.
#include "tests/support/reference_engine.h"

#include <cstring>
#include <vector>

#include "engine/episode.h"
#include "engine/frame_set.h"
#include "engine/random_source.h"

namespace reference {
namespace {

// Plays an animation in episodes: Tick advances the episode, starts a new one when its length is
// reached, and renders. BeginEpisode draws the mode and its parameters and has ConditionWork build
// the work picture from the snapshot; RenderMode then writes the display picture from it. State is
// shared through the globals episode and frameSet. Every random value comes from RandomDraw, so
// the number and order of the draws are part of the result: one more or one fewer changes all that
// follows.
constexpr int kBlue = 0;
constexpr int kGreen = 1;
constexpr int kRed = 2;

std::uint8_t* Bytes(Pixel* pixels, std::int32_t index) {
  return reinterpret_cast<std::uint8_t*>(pixels + index);
}

std::int32_t Count() {
  return frameSet.width * frameSet.height;
}

}  // namespace

void Tick() {
  episode.tick += 1;
  if (episode.tick >= episode.episodeLength) BeginEpisode();
  RenderMode();
}

void BeginEpisode() {
  episode.tick = 0;
  episode.episodeLength = RandomDraw() % 390 + 10;
  episode.mode = static_cast<std::uint8_t>(RandomDraw() % 7);
  // Snow needs no work picture, so it leaves before ConditionWork and its draws. The threshold
  // 32767 tells SnowFill to cover every pixel without a draw for each.
  if (episode.mode == Snow) {
    episode.snowThreshold = 32767;
    return;
  }
  ConditionWork();
  const std::int32_t height = frameSet.height;
  switch (episode.mode) {
    case Hold:
      // Hold is drawn only here; RenderMode has no case for it and leaves the display as it is.
      std::memcpy(frameSet.display.pixels, frameSet.work.pixels, 4 * Count());
      break;
    case Tear:
      episode.step = RandomDraw() % height;
      episode.extent = RandomDraw() % height + 1;
      break;
    case Roll:
      episode.extent = RandomDraw() % 300;
      episode.step = RandomDraw() % 400 - 200;
      episode.snowThreshold = RandomDraw();
      break;
    case Stripes:
      episode.extent = RandomDraw() % 300 + 50;
      // The step runs from -extent to extent - 1 rows a tick: for extent 100, from -100 to 99.
      episode.step = RandomDraw() % (2 * episode.extent) - episode.extent;
      episode.snowThreshold = RandomDraw();
      break;
    case Jolt:
      // Both start at 1 because RenderMode divides by them.
      episode.step = RandomDraw() % 100 + 1;
      episode.extent = RandomDraw() % 100 + 1;
      break;
    case Smear:
      // Smear works on its own display from tick to tick, so it needs a full picture to start
      // from.
      std::memcpy(frameSet.display.pixels, frameSet.work.pixels, 4 * Count());
      episode.step = -(RandomDraw() % 50);
      break;
  }
}

// Takes 4 draws with the mask off and 8 with it on, since the pattern and the three colours are
// drawn only when needed.
void ConditionWork() {
  const std::int32_t width = frameSet.width;
  const std::int32_t count = Count();
  Pixel* work = frameSet.work.pixels;
  std::memcpy(work, frameSet.snapshot.pixels, 4 * count);
  const int maskOn = RandomDraw() % 2;
  int maskPattern = 0;
  int masks[3] = {0, 0, 0};  // red, green, blue
  if (maskOn == 1) {
    maskPattern = RandomDraw() % 4;
    masks[0] = RandomDraw() % 256;
    masks[1] = RandomDraw() % 256;
    masks[2] = RandomDraw() % 256;
  }
  const bool posterizeOn = RandomDraw() % 3 == 0;
  const bool doublingOn = RandomDraw() % 3 == 0;
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint8_t* p = Bytes(work, i);
    // An odd pixel copies its left neighbour after that one was masked and posterized, so it needs
    // neither step itself.
    if (doublingOn && i % 2 == 1) {
      std::memcpy(p, Bytes(work, i - 1), 4);
      continue;
    }
    const bool selected = maskPattern == 0   ? i % 2 == 0
                          : maskPattern == 1 ? (i / width) % 2 == 0
                                             : true;
    if (maskOn == 1 && selected) {
      p[kRed] = static_cast<std::uint8_t>(p[kRed] & masks[0]);
      p[kGreen] = static_cast<std::uint8_t>(p[kGreen] & masks[1]);
      p[kBlue] = static_cast<std::uint8_t>(p[kBlue] & masks[2]);
    }
    if (posterizeOn) {
      for (int channel : {kRed, kGreen, kBlue}) {
        // Integer division leaves the levels 0, 127 and 254: 200 becomes 127, 255 becomes 254.
        p[channel] = static_cast<std::uint8_t>(p[channel] / 127 * 127);
      }
    }
  }
  const bool foldOn = RandomDraw() % 3 == 0;
  if (foldOn) {
    // The halves are counted in pixels, so with an odd count the last pixel stays out of the fold.
    const std::int32_t half = count / 2;
    for (std::int32_t i = 0; i < half; ++i) {
      std::uint8_t* p = Bytes(work, i);
      const std::uint8_t* q = Bytes(work, i + half);
      for (int channel : {kRed, kGreen, kBlue}) {
        p[channel] = static_cast<std::uint8_t>((p[channel] + q[channel]) / 2);
      }
    }
    for (std::int32_t i = 0; i < half; ++i) work[half + i] = work[i];
  }
}

std::int32_t RollOffset() {
  std::int32_t s = (episode.tick * episode.step) % frameSet.height;
  // The remainder keeps the sign of the product: tick 3, step -50 and height 240 give -150, which
  // becomes row 90.
  if (s < 0) s += frameSet.height;
  return s;
}

// Fills from fromRow up to but not including toRow, wrapping at the bottom: 200 to 20 of 240 rows
// covers 200-239, then 0-19. Equal rows fill nothing; a negative toRow means to the end of the
// picture.
void SnowFill(std::int32_t fromRow, std::int32_t toRow) {
  const std::int32_t width = frameSet.width;
  const std::int32_t count = Count();
  Pixel* display = frameSet.display.pixels;
  std::int32_t i = fromRow * width;
  const std::int32_t end = toRow * width;
  int counter = 3;
  int levels[3] = {0, 0, 0};
  while (i != end) {
    bool snow = true;
    if (episode.snowThreshold != 32767) snow = RandomDraw() > episode.snowThreshold;
    if (snow) {
      counter += 1;
      if (counter >= 3) {
        // One draw serves three snow pixels: 1234 gives the levels 32, 208 and 64.
        const int r = RandomDraw();
        levels[0] = (r % 16) * 16;
        levels[1] = ((r / 16) % 16) * 16;
        levels[2] = ((r / 256) % 16) * 16;
        counter = 0;
      }
      std::uint8_t* p = Bytes(display, i);
      p[kRed] = p[kGreen] = p[kBlue] = static_cast<std::uint8_t>(levels[counter]);
    }
    i += 1;
    if (i >= count) {
      if (toRow < 0) break;
      i = 0;
    }
  }
}

void RenderMode() {
  const std::int32_t width = frameSet.width;
  const std::int32_t height = frameSet.height;
  const std::int32_t count = Count();
  Pixel* work = frameSet.work.pixels;
  Pixel* display = frameSet.display.pixels;
  switch (episode.mode) {
    case Snow:
      SnowFill(0, -1);
      break;
    case Tear: {
      std::memcpy(display, work, 4 * count);
      for (std::int32_t i = 0; i < episode.extent; ++i) {
        const std::int32_t base = RandomDraw() % (width / 4 + 1);
        const std::int32_t half = episode.extent / 2;
        // The shift grows to the middle of the band and shrinks again: with extent 100 and base 40
        // it is 20 at row 25, 40 at row 50 and 20 at row 75.
        const std::int32_t shift = i < half ? (base * i * 2) / episode.extent
                                            : (base * (episode.extent - i) * 2) / episode.extent;
        const std::int32_t q = (i + episode.step) % height;
        Pixel* row = display + q * width;
        const std::vector<Pixel> before(row, row + width);
        for (std::int32_t c = shift; c < width; ++c) row[c] = before[c - shift];
        for (std::int32_t c = 0; c < shift; ++c) row[c] = 0;
      }
      break;
    }
    case Roll: {
      const std::int32_t s = RollOffset();
      std::memcpy(display + s * width, work, 4 * (height - s) * width);
      std::memcpy(display, work + (height - s) * width, 4 * s * width);
      SnowFill(s, (s + episode.extent) % height);
      break;
    }
    case Stripes: {
      const std::int32_t s = RollOffset();
      std::memcpy(display, work, 4 * count);
      for (std::int32_t i = 0; i < height; i += 2 * episode.extent) {
        SnowFill((s + i) % height, (s + i + episode.extent) % height);
      }
      break;
    }
    case Jolt: {
      const std::int32_t rows = RandomDraw() % episode.extent;
      const std::int32_t columns = RandomDraw() % episode.step;
      const std::int32_t o = rows * width + columns;
      if (o >= count) break;
      // The picture moves up and left as one run of pixels, so columns pushed off the left edge
      // reappear at the right, one row higher.
      for (std::int32_t k = 0; k < count - o; ++k) display[k] = work[k + o];
      for (std::int32_t k = count - o; k < count; ++k) display[k] = 0;
      break;
    }
    case Smear: {
      const std::int32_t s = RollOffset();
      // The forward order matters: once k passes s rows, the source has already been overwritten,
      // so the top s rows repeat down the picture.
      for (std::int32_t k = 0; k < (height - s) * width; ++k) display[s * width + k] = display[k];
      break;
    }
    default:
      break;
  }
}

}  // namespace reference
