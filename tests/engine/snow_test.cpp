// The snow generator: runs of rows, the density and level draws, and the groups of three.
#include <gtest/gtest.h>

#include <vector>

#include "engine/episode.h"
#include "engine/frame_set.h"
#include "engine/random_source.h"
#include "engine/snow.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Checks SnowFill against scripted random draws. A test builds a display with MakeDisplay, loads
// draw values with Script, runs SnowFill over a run of rows, then compares display_ with a copy
// taken beforehand and Draws() with the expected number of draws. At threshold 32767 no density
// draw is made; below it each pixel first takes one and turns to snow only when the draw exceeds
// the threshold. One level draw serves up to three snow pixels, lowest four bits first, each times
// 16. MakeDisplay must come before the copy, as it rewrites the display.
class SnowTest : public EngineTest {
 protected:
  // Every display pixel distinct, its colour bytes unequal, so that snow always shows.
  void MakeDisplay(std::int32_t width, std::int32_t height, std::int32_t threshold) {
    MakeFrame(width, height);
    for (std::size_t i = 0; i < display_.size(); ++i) {
      // Red 1 and green 2 differ, while snow has three equal colour bytes, so no starting pixel
      // can pass for snow. The fourth byte varies too, which lets tests see that it survives.
      display_[i] = Rgb(1, 2, 3 + static_cast<int>(i % 200), 0x80 + static_cast<int>(i % 64));
    }
    episode.snowThreshold = threshold;
  }
};

TEST_F(SnowTest, EmptyRunChangesNothingAndDraws) {
  for (std::int32_t threshold : {100, 32767}) {
    MakeDisplay(3, 4, threshold);
    const std::vector<Pixel> before = display_;
    Script({});
    SnowFill(2, 2);
    EXPECT_EQ(display_, before);
    EXPECT_EQ(Draws(), 0u);
  }
}

TEST_F(SnowTest, WholeDisplayAtFullThresholdDrawsOncePerThreePixels) {
  // The expected count is width times height divided by three, rounded up: 2x2 has 4 pixels and
  // needs 2 draws, 7x3 has 21 and needs 7.
  const struct {
    std::int32_t width;
    std::int32_t height;
    std::size_t draws;
  } cases[] = {{3, 3, 3}, {2, 2, 2}, {1, 1, 1}, {5, 1, 2}, {7, 3, 7}, {64, 3, 64}};
  for (const auto& c : cases) {
    MakeDisplay(c.width, c.height, 32767);
    const std::vector<Pixel> before = display_;
    Script({});
    SnowFill(0, -1);
    EXPECT_EQ(Draws(), c.draws) << c.width << "x" << c.height;
    for (std::size_t i = 0; i < display_.size(); ++i) {
      const Pixel p = display_[i];
      EXPECT_EQ(FourthOf(p), FourthOf(before[i]));
      EXPECT_TRUE(RedOf(p) == GreenOf(p) && GreenOf(p) == BlueOf(p) && RedOf(p) % 16 == 0)
          << "pixel " << i << " " << std::hex << p;
    }
  }
}

TEST_F(SnowTest, LevelDrawGivesItsTriple) {
  // 291 is 0x123, so its hexadecimal digits from the low end, 3, 2, 1, give 48, 32, 16.
  const struct {
    int draw;
    int levels[3];
  } cases[] = {
      {291, {48, 32, 16}}, {32767, {240, 240, 240}}, {0, {0, 0, 0}}, {0x7ABC, {0xC0, 0xB0, 0xA0}}};
  for (const auto& c : cases) {
    MakeDisplay(3, 1, 32767);
    Script({c.draw});
    SnowFill(0, -1);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(display_[k], GrayPixel(c.levels[k], FourthOf(display_[k]))) << c.draw;
    }
  }
}

TEST_F(SnowTest, CyclicRunWrapsPastTheTopRowAndGroupsCarryOn) {
  // 2 wide, 5 high: SnowFill(3, 1) covers rows 3, 4 and 0: pixels 6, 7, 8, 9, 0, 1.
  MakeDisplay(2, 5, 32767);
  const std::vector<Pixel> before = display_;
  Script({291, 0x456});
  SnowFill(3, 1);
  EXPECT_EQ(Draws(), 2u);
  const struct {
    int pixel;
    int level;
  } snow[] = {{6, 48}, {7, 32}, {8, 16}, {9, 0x60}, {0, 0x50}, {1, 0x40}};
  for (const auto& s : snow) {
    EXPECT_EQ(display_[s.pixel], GrayPixel(s.level, FourthOf(before[s.pixel]))) << s.pixel;
  }
  for (int pixel = 2; pixel <= 5; ++pixel) EXPECT_EQ(display_[pixel], before[pixel]);
}

TEST_F(SnowTest, OpenEndedRunStopsAtTheTopRow) {
  MakeDisplay(2, 3, 32767);
  const std::vector<Pixel> before = display_;
  Script({});
  SnowFill(1, -1);
  EXPECT_EQ(Draws(), 2u);
  EXPECT_EQ(Row(display_, 0), Row(before, 0));
  EXPECT_NE(Row(display_, 1), Row(before, 1));
  EXPECT_NE(Row(display_, 2), Row(before, 2));
}

TEST_F(SnowTest, ThresholdRunsDrawDensityBeforeLevel) {
  const struct {
    std::int32_t width;
    std::int32_t threshold;
    std::vector<int> draws;
    std::vector<int> levels;  // -1: pixel left alone
  } cases[] = {
      // Density 200 > 100: snow, level draw 291; 50: alone; 200, 200: the rest of the group.
      {4, 100, {200, 291, 50, 200, 200}, {48, -1, 32, 16}},
      // Threshold 0: only a density draw of 0 leaves the pixel alone.
      {2, 0, {0, 1, 291}, {-1, 48}},
      // One below full: only 32767 makes snow.
      {3, 32766, {32766, 32767, 0x7ABC, 5}, {-1, 0xC0, -1}},
      // A fourth snow pixel opens the next group.
      {4, 10, {11, 291, 12, 13, 14, 0x456}, {48, 32, 16, 0x60}},
  };
  for (const auto& c : cases) {
    MakeDisplay(c.width, 1, c.threshold);
    const std::vector<Pixel> before = display_;
    Script(c.draws);
    SnowFill(0, -1);
    // Four density draws plus one level draw make the 5 of the first case; an extra or skipped
    // draw would shift the values that follow.
    EXPECT_EQ(Draws(), c.draws.size()) << "threshold " << c.threshold;
    for (std::size_t k = 0; k < c.levels.size(); ++k) {
      const Pixel expected =
          c.levels[k] < 0 ? before[k] : GrayPixel(c.levels[k], FourthOf(before[k]));
      EXPECT_EQ(display_[k], expected) << "threshold " << c.threshold << " pixel " << k;
    }
  }
}

TEST_F(SnowTest, EachCallBeginsANewGroup) {
  MakeDisplay(2, 2, 32767);
  Script({291, 0x456});
  // Row 0 has two pixels, which use 48 and 32 of the first triple; the 16 left over is dropped and
  // the second call draws 0x456 afresh.
  SnowFill(0, 1);
  SnowFill(1, -1);
  EXPECT_EQ(Draws(), 2u);
  const int levels[] = {48, 32, 0x60, 0x50};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(RedOf(display_[k]), levels[k]) << "pixel " << k;
}

}  // namespace
