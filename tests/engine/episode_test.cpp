// Episodes: the tick counting, the draws of an episode start, and the conditioning of the picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/conditioning.h"
#include "engine/episode.h"
#include "engine/frame_set.h"
#include "engine/random_source.h"
#include "tests/engine/engine_fixture.h"

namespace {

// The results are those of value / 127 * 127 in whole numbers: 253 / 127 is 1 and gives 127, while
// 254 / 127 is 2 and gives 254. The inputs lie on both sides of each step.
TEST(ChannelBytes, PosterizeByteKeepsThreeLevels) {
  const struct {
    int in;
    int out;
  } cases[] = {{0, 0}, {126, 0}, {127, 127}, {200, 127}, {253, 127}, {254, 254}, {255, 254}};
  for (const auto& c : cases) {
    std::uint8_t value = static_cast<std::uint8_t>(c.in);
    PosterizeByte(value);
    EXPECT_EQ(value, c.out) << "from " << c.in;
  }
}

// 255 + 254 is 509, which no byte holds, so the sum needs a wider type before it is halved to 254.
// The result replaces the first argument.
TEST(ChannelBytes, AverageByteRoundsDownWithoutOverflow) {
  const struct {
    int value;
    int other;
    int out;
  } cases[] = {{255, 254, 254}, {0, 1, 0}, {255, 255, 255}, {0, 255, 127}, {100, 51, 75}};
  for (const auto& c : cases) {
    std::uint8_t value = static_cast<std::uint8_t>(c.value);
    AverageByte(value, static_cast<std::uint8_t>(c.other));
    EXPECT_EQ(value, c.out) << c.value << " with " << c.other;
  }
}

using EpisodeTest = EngineTest;

// Draws that switch posterizing, doubling and folding off: x mod 3 is not 0.
constexpr int kOff = 1;
constexpr int kOn = 0;

TEST_F(EpisodeTest, FirstTickBeginsAnEpisodeAndLengthTenRendersTenTicks) {
  MakeFrame(4, 3);
  // Length 0 + 10, mode Hold, no mask, no posterize, doubling or fold.
  Script({0, Hold, 0, kOff, kOff, kOff});
  // The fresh episode from SetUp makes this first call begin an episode. Its six draws are the
  // length, the mode, the mask switch and the three conditioning switches.
  Tick();
  EXPECT_EQ(Draws(), 6u);
  EXPECT_EQ(episode.tick, 0);
  EXPECT_EQ(episode.episodeLength, 10);
  // The beginning already rendered tick 0, so nine more calls complete the ten. They take no
  // draws, as the unchanged count after the loop shows.
  for (int expected = 1; expected <= 9; ++expected) {
    Tick();
    EXPECT_EQ(episode.tick, expected);
  }
  EXPECT_EQ(Draws(), 6u);
  // A new script starts the count of draws anew. The eleventh call finds the episode over and
  // begins the next, with length 5 + 10. Snow needs only these two draws to begin.
  Script({5, Snow});
  Tick();
  EXPECT_EQ(episode.tick, 0);
  EXPECT_EQ(episode.episodeLength, 15);
  EXPECT_EQ(episode.mode, Snow);
}

// The counts add up from parts: six for a start without a mask, four more for a mask's pattern and
// three channel values, then the mode's own. Roll with a mask takes 6 + 4 + 3 = 13, Smear without
// one 6 + 1 = 7. Snow stops after the length and mode, mask or not.
TEST_F(EpisodeTest, DrawsAtAnEpisodeStart) {
  const struct {
    DistortionMode mode;
    int maskOn;
    std::size_t draws;
  } cases[] = {
      {Hold, 0, 6},  {Hold, 1, 10}, {Tear, 0, 8}, {Roll, 1, 13}, {Stripes, 1, 13},
      {Jolt, 1, 12}, {Smear, 0, 7}, {Snow, 0, 2}, {Snow, 1, 2},  {Roll, 0, 9},
  };
  for (const auto& c : cases) {
    MakeFrame(6, 5);
    // Adding 21 to the mode must not change which mode is chosen, since the draw is taken modulo
    // 7.
    std::vector<int> draws = {100, c.mode + 7 * 3, c.maskOn};
    // The ones serve as pattern, channel masks, switches set to off and set-up draws. Forty are
    // more than the 13 that the longest case takes.
    draws.resize(40, 1);
    Script(draws);
    BeginEpisode();
    EXPECT_EQ(Draws(), c.draws) << "mode " << c.mode << " mask " << c.maskOn;
    EXPECT_EQ(episode.mode, c.mode);
    EXPECT_EQ(episode.episodeLength, 110);
    EXPECT_EQ(episode.tick, 0);
  }
}

TEST_F(EpisodeTest, SnowStartChangesOnlyItsFields) {
  MakeFrame(3, 2);
  // The three buffers get different fourth bytes, so a copy from any one into another would change
  // it visibly.
  FillWithIndices(snapshot_);
  FillWithIndices(work_, 0x11000000u);
  FillWithIndices(display_, 0x22000000u);
  const std::vector<Pixel> work = work_;
  const std::vector<Pixel> display = display_;
  episode.tick = 50;
  episode.episodeLength = 50;
  episode.extent = 123;
  episode.step = -7;
  episode.snowThreshold = 9;
  // The length draw 395 wraps to 5, and 10 is added; the mode draw 8 is 1 modulo 7, which is Snow.
  Script({395, 8});
  BeginEpisode();
  EXPECT_EQ(Draws(), 2u);
  EXPECT_EQ(episode.tick, 0);
  EXPECT_EQ(episode.episodeLength, 15);
  EXPECT_EQ(episode.mode, Snow);
  EXPECT_EQ(episode.snowThreshold, 32767);
  EXPECT_EQ(episode.extent, 123);
  EXPECT_EQ(episode.step, -7);
  EXPECT_EQ(work_, work);
  EXPECT_EQ(display_, display);
}

// A -1 in the table means that the mode leaves the field alone, and the test then expects the
// value set before the start: extent 7, step 5, threshold 4.
TEST_F(EpisodeTest, ModeSetUpDrawsInOrder) {
  const struct {
    DistortionMode mode;
    std::vector<int> setUp;
    std::int32_t extent;
    std::int32_t step;
    std::int32_t snowThreshold;
    bool displayGetsWork;
  } cases[] = {
      // Tear: the step (23 mod 10) before the extent (7 mod 10 + 1).
      {Tear, {23, 7}, 8, 3, -1, false},
      {Roll, {650, 450, 1234}, 50, -150, 1234, false},
      // Stripes: the step's divisor is twice the extent just drawn: 250 mod 120 - 60.
      {Stripes, {310, 250, 999}, 60, -50, 999, false},
      // Jolt: the step (250 mod 100 + 1) before the extent (37 mod 100 + 1).
      {Jolt, {250, 37}, 38, 51, -1, false},
      {Smear, {73}, -1, -23, -1, true},
      {Hold, {}, -1, -1, -1, true},
  };
  for (const auto& c : cases) {
    MakeFrame(5, 10);
    FillWithIndices(snapshot_);
    FillWithIndices(display_, 0x33000000u);
    const std::vector<Pixel> displayBefore = display_;
    episode.extent = 7;
    episode.step = 5;
    episode.snowThreshold = 4;
    std::vector<int> draws = {0, c.mode, 0, kOff, kOff, kOff};
    // The mode's own draws come after the six of the length, mode and conditioning, so they go at
    // the end of the script.
    draws.insert(draws.end(), c.setUp.begin(), c.setUp.end());
    Script(draws);
    BeginEpisode();
    EXPECT_EQ(Draws(), draws.size()) << "mode " << c.mode;
    EXPECT_EQ(episode.extent, c.extent < 0 ? 7 : c.extent) << "mode " << c.mode;
    // Steps may be negative, so only -1 itself marks an untouched one, and no case can expect a
    // real step of -1. For the extent and the threshold any negative number would do.
    EXPECT_EQ(episode.step, c.step == -1 ? 5 : c.step) << "mode " << c.mode;
    EXPECT_EQ(episode.snowThreshold, c.snowThreshold < 0 ? 4 : c.snowThreshold)
        << "mode " << c.mode;
    // With mask, posterizing, doubling and folding all off, conditioning is a plain copy of the
    // snapshot.
    EXPECT_EQ(work_, snapshot_) << "mode " << c.mode;
    EXPECT_EQ(display_, c.displayGetsWork ? work_ : displayBefore) << "mode " << c.mode;
  }
}

TEST_F(EpisodeTest, WithoutMaskTheNextDrawIsThePosterizeDraw) {
  MakeFrame(2, 2, Rgb(200, 100, 254, 9));
  // If a mask pattern were drawn although the mask is off, it would use up the 0 meant for
  // posterizing, and the colours would stay as they were. Posterizing turns 200, 100 and 254 into
  // 127, 0 and 254 and keeps the fourth byte.
  Script({0, kOn, kOff, kOff});
  ConditionWork();
  EXPECT_EQ(Draws(), 4u);
  for (Pixel p : work_) EXPECT_EQ(p, Rgb(127, 0, 254, 9));
}

TEST_F(EpisodeTest, MaskingComesBeforePosterizing) {
  MakeFrame(2, 1, Rgb(255, 255, 255, 0x77));
  // Mask on, every pixel, red 128, green 255, blue 255; posterize on.
  Script({1, 2, 128, 255, 255, kOn, kOff, kOff});
  ConditionWork();
  EXPECT_EQ(Draws(), 8u);
  // Red tells the order: 255 masked with 128 is 128, which posterizes to 127. Posterizing first
  // would give 254, and the mask would then leave 128.
  for (Pixel p : work_) EXPECT_EQ(p, Rgb(127, 254, 254, 0x77));
}

// Which pixels a mask pattern hits, rows from the bottom, 'x' for hit.
TEST_F(EpisodeTest, MaskPatternsSelectTheirPixels) {
  // Pattern 0 hits the even pixel indices, counted through the whole picture: an even width gives
  // columns, an odd one a checkerboard. Pattern 1 hits the even rows, and 2 and 3 both hit every
  // pixel.
  const struct {
    int pattern;
    std::int32_t width;
    std::vector<std::string> rows;
  } cases[] = {
      {0, 4, {"x.x.", "x.x.", "x.x."}},    {0, 5, {"x.x.x", ".x.x.", "x.x.x"}},
      {1, 4, {"xxxx", "....", "xxxx"}},    {1, 5, {"xxxxx", ".....", "xxxxx"}},
      {2, 5, {"xxxxx", "xxxxx", "xxxxx"}}, {3, 4, {"xxxx", "xxxx", "xxxx"}},
  };
  const Pixel white = Rgb(255, 255, 255, 0x42);
  // White has every colour bit set, so masking it leaves the mask values themselves, while the
  // fourth byte keeps its 0x42.
  const Pixel masked = Rgb(0x0F, 0xF0, 0x3C, 0x42);
  for (const auto& c : cases) {
    MakeFrame(c.width, 3, white);
    Script({1, c.pattern, 0x0F, 0xF0, 0x3C, kOff, kOff, kOff});
    ConditionWork();
    for (std::int32_t row = 0; row < 3; ++row) {
      for (std::int32_t column = 0; column < c.width; ++column) {
        const Pixel expected = c.rows[row][column] == 'x' ? masked : white;
        EXPECT_EQ(work_[row * c.width + column], expected)
            << "pattern " << c.pattern << " width " << c.width << " row " << row << " column "
            << column;
      }
    }
  }
}

TEST_F(EpisodeTest, DoublingCopiesEachEvenPixelIntoTheNextOne) {
  MakeFrame(5, 3);
  FillWithIndices(snapshot_);
  // No mask; doubling on.
  Script({0, kOff, kOn, kOff});
  ConditionWork();
  for (std::int32_t i = 0; i < 15; ++i) {
    EXPECT_EQ(work_[i], snapshot_[i % 2 == 0 ? i : i - 1]) << "pixel " << i;
  }
  // Odd width: the first pixel of row 1 is the last pixel of row 0.
  EXPECT_EQ(work_[5], work_[4]);
}

TEST_F(EpisodeTest, DoublingCopiesMaskedPixels) {
  const struct {
    int pattern;
    std::vector<std::string> rows;  // hit pixels, rows from the bottom
  } cases[] = {
      // Every odd pixel copies a masked even one.
      {0, {"xxxxx", "xxxxx", "xxxxx"}},
      // Pixel 5, the first of row 1, copies pixel 4 of row 0.
      {1, {"xxxxx", "x....", "xxxxx"}},
  };
  const Pixel white = Rgb(255, 255, 255, 0x42);
  const Pixel masked = Rgb(0x0F, 0xF0, 0x3C, 0x42);
  for (const auto& c : cases) {
    MakeFrame(5, 3, white);
    Script({1, c.pattern, 0x0F, 0xF0, 0x3C, kOff, kOn, kOff});
    ConditionWork();
    // Doubling must follow masking: done first, it would leave the odd pixels of pattern 0 white.
    // In pattern 1, pixels 6 to 9 stay white, since 7 and 9 copy the unmasked 6 and 8.
    for (std::int32_t i = 0; i < 15; ++i) {
      const Pixel expected = c.rows[i / 5][i % 5] == 'x' ? masked : white;
      EXPECT_EQ(work_[i], expected) << "pattern " << c.pattern << " pixel " << i;
    }
  }
}

TEST_F(EpisodeTest, FoldAveragesTheHalvesByPixelIndex) {
  // 9 pixels: half 4; pixel 8 takes part in neither step.
  MakeFrame(3, 3);
  for (int i = 0; i < 9; ++i) snapshot_[i] = Rgb(10 * i, 20 * i + 1, 255 - 3 * i, i);
  Script({0, kOff, kOff, kOn});
  ConditionWork();
  for (int i = 0; i < 4; ++i) {
    // For i = 1 red is (10 + 50) / 2 = 30, green (21 + 101) / 2 = 61 and blue (252 + 240) / 2 =
    // 246. The fourth byte is not averaged: pixel i keeps its own, and pixel i + 4 receives it
    // with the rest of the copy.
    const Pixel expected = Rgb((10 * i + 10 * (i + 4)) / 2, (20 * i + 1 + 20 * (i + 4) + 1) / 2,
                               (255 - 3 * i + 255 - 3 * (i + 4)) / 2, i);
    EXPECT_EQ(work_[i], expected) << "pixel " << i;
    EXPECT_EQ(work_[i + 4], expected) << "pixel " << i + 4;
  }
  EXPECT_EQ(work_[8], snapshot_[8]);
}

TEST_F(EpisodeTest, FoldWorksOnThePassedPicture) {
  // 4 x 3, odd height: the upper half begins half-way along row 1.
  MakeFrame(4, 3);
  for (int i = 0; i < 12; ++i) snapshot_[i] = Rgb(i < 6 ? 200 : 100, 0, 0, 1);
  // Posterize on, then fold: (127 + 0) / 2 = 63, not (200 + 100) / 2 posterized.
  Script({0, kOn, kOff, kOn});
  ConditionWork();
  // The other order would average 200 and 100 to 150, which posterizes to 127, so 63 proves that
  // folding comes last.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(work_[i], Rgb(63, 0, 0, 1)) << "pixel " << i;
}

TEST_F(EpisodeTest, EveryConditioningStartsFromTheSnapshot) {
  MakeFrame(4, 2);
  FillWithIndices(snapshot_);
  // The first eight draws mask every colour to 0 with all steps on; the last four belong to the
  // second call and switch everything off.
  Script({1, 2, 0, 0, 0, kOn, kOn, kOn, 0, kOff, kOff, kOff});
  ConditionWork();
  // This must hold for the next check to mean anything: the second call has to undo a changed
  // picture, not find the snapshot already there.
  EXPECT_NE(work_, snapshot_);
  ConditionWork();
  EXPECT_EQ(work_, snapshot_);
  EXPECT_EQ(Draws(), 12u);
}

}  // namespace
