// The distortion modes: what one tick renders, and the draws it makes.
#include <gtest/gtest.h>

#include <vector>

#include "engine/episode.h"
#include "engine/frame_set.h"
#include "engine/modes.h"
#include "engine/random_source.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Renders one tick at a time on a small frame. A test fills both buffers, scripts the draws, sets
// the episode through Render, then compares display rows with work rows and counts the draws.
// Because the two buffers start with different pixels, a display row that equals a work row must
// have been copied there.
class ModesTest : public EngineTest {
 protected:
  // Work pixels distinct with the fourth byte 0x5A; display pixels distinct from them.
  void MakeModeFrame(std::int32_t width, std::int32_t height) {
    MakeFrame(width, height);
    FillWithIndices(work_);
    FillWithIndices(display_, 0x3C000000u);
  }

  // Writes the global episode directly instead of going through Tick, so a test can pick mode,
  // extent, step and tick freely. Step times tick gives the offset of rolls, stripes and smears.
  // Snow tests pass threshold 32767, at which every covered pixel turns to snow.
  void Render(DistortionMode mode, std::int32_t extent, std::int32_t step, std::int32_t tick,
              std::int32_t snowThreshold = 0) {
    episode.mode = mode;
    episode.extent = extent;
    episode.step = step;
    episode.tick = tick;
    episode.snowThreshold = snowThreshold;
    RenderMode();
  }

  // True for a gray whose level is a multiple of 16. The fourth byte is not looked at, so the
  // tests check it separately.
  bool IsSnow(Pixel p) const {
    return RedOf(p) == GreenOf(p) && GreenOf(p) == BlueOf(p) && RedOf(p) % 16 == 0;
  }
};

TEST_F(ModesTest, HoldKeepsTheDisplayAndDraws) {
  MakeModeFrame(5, 4);
  const std::vector<Pixel> before = display_;
  Script({});
  for (int tick = 0; tick < 5; ++tick) Render(Hold, 3, 3, tick);
  EXPECT_EQ(display_, before);
  EXPECT_EQ(Draws(), 0u);
}

TEST_F(ModesTest, SnowCoversEveryPixelAndKeepsFourthBytes) {
  MakeModeFrame(7, 5);
  // Red, green and blue differ here, so a pixel that the snow missed fails IsSnow.
  for (Pixel& p : display_) p = Rgb(1, 2, 3, 0x99);
  Script({});
  Render(Snow, 0, 0, 0, 32767);
  // One draw serves three pixels: 11 full groups cover 33, and a twelfth draw covers the last two.
  EXPECT_EQ(Draws(), 12u);  // 35 pixels
  for (Pixel p : display_) {
    EXPECT_TRUE(IsSnow(p));
    EXPECT_EQ(FourthOf(p), 0x99);
  }
}

// Shift of each torn display row, from the row's first pixel that is not black.
std::vector<std::int32_t> TornShifts(const std::vector<Pixel>& display,
                                     const std::vector<Pixel>& work, std::int32_t width,
                                     const std::vector<std::int32_t>& rows) {
  std::vector<std::int32_t> shifts;
  for (std::int32_t row : rows) {
    // Work pixels carry 0x5A in the fourth byte and so are never 0, which means leading zeros can
    // only be the black left behind by the shift. The rest of the row must then match the work row
    // from its first column, or the result is -1.
    std::int32_t shift = 0;
    while (shift < width && display[row * width + shift] == 0) ++shift;
    bool moved = true;
    for (std::int32_t c = shift; c < width; ++c) {
      moved &= display[row * width + c] == work[row * width + c - shift];
    }
    shifts.push_back(moved ? shift : -1);
  }
  return shifts;
}

// Each torn row takes one draw, and its base is that draw mod (width / 4 + 1). The expected shifts
// follow 2 * base * i / extent for i below extent / 2 and 2 * base * (extent - i) / extent from
// there on, rounded down. With base 4 and extent 5, row i = 2 gives 2 * 4 * 3 / 5 = 4.
TEST_F(ModesTest, TearShiftsTheBandInATent) {
  const struct {
    std::int32_t width;
    std::int32_t extent;
    std::int32_t step;
    std::vector<int> draws;
    std::vector<std::int32_t> rows;  // in the order of i
    std::vector<std::int32_t> shifts;
  } cases[] = {
      // W = 16, every draw 4: base 4.
      {16, 2, 0, {4, 4}, {0, 1}, {0, 4}},
      {16, 3, 0, {4, 4, 4}, {0, 1, 2}, {0, 5, 2}},
      {16, 4, 0, {4, 4, 4, 4}, {0, 1, 2, 3}, {0, 2, 4, 2}},
      {16, 5, 0, {4, 4, 4, 4, 4}, {0, 1, 2, 3, 4}, {0, 1, 4, 3, 1}},
      // One row: twice the base (3 mod 5).
      {16, 1, 2, {3}, {2}, {6}},
      // Step H - 1 tears rows 5, 0, 1 in this order: bases 4, 3, 2.
      {16, 3, 5, {4, 8, 12}, {5, 0, 1}, {0, 4, 1}},
      // Less than 4 pixels wide: base is always 0.
      {3, 3, 0, {1, 2, 3}, {0, 1, 2}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    MakeModeFrame(c.width, 6);
    Script(c.draws);
    Render(Tear, c.extent, c.step, 4);
    EXPECT_EQ(Draws(), c.draws.size());
    EXPECT_EQ(TornShifts(display_, work_, c.width, c.rows), c.shifts)
        << "width " << c.width << " extent " << c.extent << " step " << c.step;
    // Rows outside the band must show the work picture unshifted, not what the display held
    // before.
    for (std::int32_t row = 0; row < 6; ++row) {
      bool torn = false;
      for (std::int32_t r : c.rows) torn |= r == row;
      if (!torn) {
        EXPECT_EQ(Row(display_, row), Row(work_, row)) << "row " << row;
      }
    }
  }
}

// C++ gives a negative remainder for a negative product, so the height has to be added back: 4 x
// -5 = -20, and -20 + 768 = 748. A product that is an exact multiple, such as 1 x -768, must give
// 0 and not the height.
TEST_F(ModesTest, RollOffsetIsTheNonNegativeRemainder) {
  const struct {
    std::int32_t height;
    std::int32_t tick;
    std::int32_t step;
    std::int32_t offset;
  } cases[] = {{768, 4, -5, 748}, {768, 1, -768, 0}, {768, 0, 5, 0},    {768, 4, 200, 800 - 768},
               {10, 1, 7, 7},     {10, 3, -1, 7},    {10, 399, 199, 1}, {1, 17, -3, 0}};
  for (const auto& c : cases) {
    MakeFrame(1, c.height);
    episode.tick = c.tick;
    episode.step = c.step;
    EXPECT_EQ(RollOffset(), c.offset) << c.tick << " x " << c.step << " mod " << c.height;
  }
}

// Each case has offset 7, either as 1 x 7 or as 3 x -1 = -3 mod 10. Work row 0 therefore lands on
// row 7, and the snow band starts at that seam and runs upward, wrapping past row 9. The extent
// counts modulo the height: 13 gives a band of 3 rows, 20 gives none.
TEST_F(ModesTest, RollMovesThePictureUpCyclicallyWithSnowAtTheSeam) {
  const struct {
    std::int32_t tick;
    std::int32_t step;
    std::int32_t extent;
    std::vector<std::int32_t> snowRows;
    std::size_t draws;
  } cases[] = {
      {1, 7, 2, {7, 8}, 2},  // 6 pixels of snow
      {3, -1, 4, {7, 8, 9, 0}, 4}, {1, 7, 0, {}, 0},
      {1, 7, 20, {}, 0},  // a multiple of the height: no band
      {1, 7, 13, {7, 8, 9}, 3},
  };
  const std::int32_t rolled[] = {3, 4, 5, 6, 7, 8, 9, 0, 1, 2};  // work row shown by each row
  for (const auto& c : cases) {
    MakeModeFrame(3, 10);
    Script({});
    Render(Roll, c.extent, c.step, c.tick, 32767);
    EXPECT_EQ(Draws(), c.draws) << "extent " << c.extent;
    for (std::int32_t row = 0; row < 10; ++row) {
      bool snow = false;
      for (std::int32_t r : c.snowRows) snow |= r == row;
      if (!snow) {
        EXPECT_EQ(Row(display_, row), Row(work_, rolled[row])) << "row " << row;
        continue;
      }
      for (std::int32_t column = 0; column < 3; ++column) {
        const Pixel p = display_[row * 3 + column];
        EXPECT_TRUE(IsSnow(p)) << "row " << row;
        // The snow keeps the fourth byte of the rolled work picture; the display's own pixels did
        // not have 0x5A before.
        EXPECT_EQ(FourthOf(p), 0x5A);
      }
    }
  }
}

// At tick 0 the offset is 0 whatever the step, so the picture is not moved and the band covers
// rows 0 to 2.
TEST_F(ModesTest, RollOnAnEpisodesFirstTickSnowsFromRowZero) {
  MakeModeFrame(4, 10);
  Script({});
  Render(Roll, 3, -150, 0, 32767);
  for (std::int32_t row = 0; row < 10; ++row) {
    if (row < 3) {
      EXPECT_NE(Row(display_, row), Row(work_, row));
    } else {
      EXPECT_EQ(Row(display_, row), Row(work_, row));
    }
  }
}

TEST_F(ModesTest, StripesLastStripeRunsOverTheFirst) {
  // H = 768, extent 300, s = 0: stripes over rows 0-299 and 600-767 continued by 0-131.
  MakeModeFrame(3, 768);
  // Each hex digit of a draw is one pixel's level divided by 16, so 0x111 paints three pixels of
  // level 16. A stripe of 300 rows by 3 pixels uses 300 draws, which lets the level tell which
  // stripe painted a row last.
  std::vector<int> draws(300, 0x111);  // the first stripe: level 16
  draws.resize(600, 0x222);            // the second: level 32
  Script(draws);
  Render(Stripes, 300, 17, 0, 32767);
  EXPECT_EQ(Draws(), 600u);
  for (std::int32_t row = 0; row < 768; ++row) {
    // The second stripe starts at row 600 and has 300 rows; 168 reach the top and the other 132
    // land on rows 0 to 131, over the first stripe. Level -1 marks the gap, where the work picture
    // shows.
    const int level = row < 132 ? 32 : row < 300 ? 16 : row < 600 ? -1 : 32;
    for (std::int32_t column = 0; column < 3; ++column) {
      const std::int32_t i = row * 3 + column;
      const Pixel expected = level < 0 ? work_[i] : GrayPixel(level, 0x5A);
      ASSERT_EQ(display_[i], expected) << "row " << row;
    }
  }
}

TEST_F(ModesTest, StripesMoveWithTheOffsetAndMultiplesOfTheHeightGiveNone) {
  const struct {
    std::int32_t height;
    std::int32_t extent;
    std::int32_t tick;
    std::int32_t step;
  } cases[] = {
      {200, 200, 3, 5},
      {100, 200, 3, 5},
      // s = 2 x 30 = 60: rows 60-109 and 160-199 then 0-9.
      {200, 50, 2, 30},
  };
  for (const auto& c : cases) {
    MakeModeFrame(2, c.height);
    Script({});
    Render(Stripes, c.extent, c.step, c.tick, 32767);
    std::int32_t snowRows = 0;
    for (std::int32_t row = 0; row < c.height; ++row) {
      const bool snow = Row(display_, row) != Row(work_, row);
      snowRows += snow ? 1 : 0;
      // For a multiple of the height only the total matters: it must be 0 rows, checked after the
      // loop.
      if (c.extent % c.height == 0) continue;
      const bool expected = (row >= 60 && row < 110) || row >= 160 || row < 10;
      EXPECT_EQ(snow, expected) << "row " << row;
    }
    if (c.extent % c.height == 0) {
      EXPECT_EQ(snowRows, 0) << "extent " << c.extent << " height " << c.height;
      EXPECT_EQ(Draws(), 0u);
    } else {
      // 100 pixels need 34 draws, the last for a single pixel. If the stripes shared groups, 200
      // pixels would take only 67.
      EXPECT_EQ(Draws(), 2u * 34);  // two stripes of 100 pixels, each its own groups
    }
  }
}

// Each draw is reduced mod 5, and the offset is row x 4 + column: {1, 2} gives 6, while {7, 9}
// becomes 2 and 4 and gives 12. An offset that reaches the pixel count leaves the display as it
// was, though both draws are still made.
TEST_F(ModesTest, JoltShiftsThePictureDownAndLeft) {
  const struct {
    std::vector<int> draws;  // the row draw, then the column draw
    std::int32_t offset;     // -1: no jolt
  } cases[] = {{{1, 2}, 6},
               {{2, 1}, 9},
               {{0, 0}, 0},
               {{3, 0}, -1},
               {{7, 9}, -1}};  // 3 x 4 and 2 x 4 + 4 reach N = 12
  for (const auto& c : cases) {
    MakeModeFrame(4, 3);
    const std::vector<Pixel> before = display_;
    Script(c.draws);
    Render(Jolt, 5, 5, 2);
    EXPECT_EQ(Draws(), 2u);
    if (c.offset < 0 || c.offset >= 12) {
      EXPECT_EQ(display_, before);
      continue;
    }
    for (std::int32_t k = 0; k < 12; ++k) {
      // The picture moves as one run of pixels, so a column shift pulls in pixels from the next
      // row. With offset 6, pixels 0 to 5 show work pixels 6 to 11, and the rest turn black.
      const Pixel expected = k < 12 - c.offset ? work_[k + c.offset] : 0;
      EXPECT_EQ(display_[k], expected) << "offset " << c.offset << " pixel " << k;
    }
  }
}

// Smear works on the display itself, so the rows are compared with its earlier contents and not
// with work. Row r ends up showing row r mod s: with s = 4, row 9 shows row 1. An offset of 0
// changes nothing.
TEST_F(ModesTest, SmearRepeatsTheLowestRowsUpward) {
  const struct {
    std::int32_t s;
    std::vector<std::int32_t> rows;  // the original row each row shows
  } cases[] = {
      {7, {0, 1, 2, 3, 4, 5, 6, 0, 1, 2}},
      {4, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}},
      {1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const auto& c : cases) {
    MakeModeFrame(3, 10);
    const std::vector<Pixel> before = display_;
    Script({});
    Render(Smear, 0, c.s, 1);
    EXPECT_EQ(Draws(), 0u);
    for (std::int32_t row = 0; row < 10; ++row) {
      EXPECT_EQ(Row(display_, row), Row(before, c.rows[row])) << "s " << c.s << " row " << row;
    }
  }
}

TEST_F(ModesTest, SmearAccumulatesOverTicks) {
  MakeModeFrame(3, 10);
  const std::vector<Pixel> before = display_;
  episode.mode = Smear;
  episode.step = -3;
  // Tick advances the counter before rendering, so the first call renders tick 0. The long episode
  // keeps six ticks from reaching its end, where a new episode would replace these settings.
  episode.tick = -1;
  episode.episodeLength = 100;
  Script({});
  const std::int32_t offsets[] = {0, 7, 4, 1, 8, 5};
  for (std::int32_t expected : offsets) {
    Tick();
    EXPECT_EQ(RollOffset(), expected);
    // Offsets follow -3 x tick mod 10, so tick 3 has offset 1 and spreads row 0 over the whole
    // display. Later ticks smear that result again and cannot bring the other rows back.
    if (episode.tick >= 3) {
      for (std::int32_t row = 0; row < 10; ++row) {
        EXPECT_EQ(Row(display_, row), Row(before, 0)) << "tick " << episode.tick;
      }
    }
  }
  EXPECT_EQ(Draws(), 0u);
}

}  // namespace
