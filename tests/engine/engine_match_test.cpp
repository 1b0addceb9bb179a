// The engine against its one-draw-at-a-time reference: whole runs of ticks, each mode with
// chosen parameters, every conditioning, and snow runs of every kind, on the same draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/cpu_features.h"
#include "engine/conditioning.h"
#include "engine/episode.h"
#include "engine/frame_set.h"
#include "engine/modes.h"
#include "engine/random_source.h"
#include "engine/snow.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/reference_engine.h"

namespace {

// One engine's copy of everything a tick reads and writes.
struct EngineState {
  // Full copies, not pointers: both engines run on the same fixture buffers, so the second run
  // overwrites what the first one wrote.
  std::vector<Pixel> work;
  std::vector<Pixel> display;
  Episode episode;
  std::uint32_t randomState = 1;
};

// With each form of the pixel loops.
class EngineMatchTest : public PixelLoopsTest {
 protected:
  // Snapshot, work and display filled with pseudo-random pixels, fourth bytes included.
  void MakeRandomFrame(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    MakeFrame(width, height);
    // The product wraps modulo 2^32. The added 1 keeps a seed of 0 from giving a state of 0, which
    // the shifts and XORs below would never leave.
    std::uint32_t x = seed * 2654435761u + 1;
    // A xorshift generator apart from the engine's own, so filling the buffers takes no draws from
    // it. It holds x by reference, so the three fills continue one sequence instead of repeating
    // the same pixels.
    auto next = [&x]() {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      return x;
    };
    for (Pixel& p : snapshot_) p = next();
    for (Pixel& p : work_) p = next();
    for (Pixel& p : display_) p = next();
  }

  // The snapshot is not saved or restored, so both engines must treat it as input only. The script
  // position is not included either; ExpectSame carries it separately.
  EngineState Save() const { return {work_, display_, episode, randomSource.state}; }

  void Load(const EngineState& state) {
    work_ = state.work;
    display_ = state.display;
    // Assigning a vector may move its storage, so the frame set must be pointed at the buffers
    // again.
    frameSet.work.pixels = work_.data();
    frameSet.display.pixels = display_.data();
    episode = state.episode;
    randomSource.state = state.randomState;
  }

  // Runs `engine` and `reference` from the same state and expects the same results.
  template <typename Engine, typename Reference>
  void ExpectSame(Engine engine, Reference reference, const std::string& what) {
    // Runs the engine, keeps its result, rewinds to the start and runs the reference. What remains
    // afterwards is the reference's state, from which a loop of ticks goes on.
    const EngineState start = Save();
    // Without rewinding the script as well, the reference would read the draws that follow the
    // engine's and differ for that reason alone.
    const std::size_t scriptStart = randomSource.scriptPosition;
    engine();
    const EngineState fast = Save();
    const std::size_t fastDraws = randomSource.scriptPosition;
    Load(start);
    randomSource.scriptPosition = scriptStart;
    reference();
    ExpectEqual(fast, Save(), what);
    // Equal pixels do not prove equal use of the script: this catches an engine that reads one
    // scripted draw too many or too few. It runs even after a fatal failure in ExpectEqual, which
    // returns only from that function.
    EXPECT_EQ(fastDraws, randomSource.scriptPosition) << what;
  }

  // An ASSERT here ends only this function. Callers whose next step builds on this one must ask
  // HasFatalFailure themselves.
  void ExpectEqual(const EngineState& fast, const EngineState& plain, const std::string& what) {
    ASSERT_EQ(fast.work, plain.work) << what;
    // The sizes come first so that the loop below cannot index past the end of the plain display.
    ASSERT_EQ(fast.display.size(), plain.display.size());
    // Pixel by pixel, so that the message names the first pixel that differs; the loop stops
    // there.
    for (std::size_t i = 0; i < fast.display.size(); ++i) {
      ASSERT_EQ(fast.display[i], plain.display[i]) << what << ", display pixel " << i;
    }
    EXPECT_EQ(fast.episode.tick, plain.episode.tick) << what;
    EXPECT_EQ(fast.episode.episodeLength, plain.episode.episodeLength) << what;
    EXPECT_EQ(fast.episode.mode, plain.episode.mode) << what;
    EXPECT_EQ(fast.episode.extent, plain.episode.extent) << what;
    EXPECT_EQ(fast.episode.step, plain.episode.step) << what;
    EXPECT_EQ(fast.episode.snowThreshold, plain.episode.snowThreshold) << what;
    // Catches a different number of generator draws even where the pixels happen to agree.
    ASSERT_EQ(fast.randomState, plain.randomState) << what;
  }
};

TEST_P(EngineMatchTest, RunsOfTicksMatchTheReference) {
  // The odd widths leave pixels over from groups of 2, 4 or 8, so the ends of rows are tested as
  // well as whole groups.
  const struct {
    std::int32_t width;
    std::int32_t height;
  } sizes[] = {{1, 1}, {3, 2}, {5, 3}, {16, 9}, {33, 17}, {64, 48}, {7, 400}, {130, 61}};
  for (const auto& size : sizes) {
    // Seeds 11, 22 and 33 add 0 to the tick at the end of the loop, so some runs go through their
    // episodes without skipping.
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      MakeRandomFrame(size.width, size.height, seed);
      episode = Episode{};
      RandomSeed(seed * 1000003u);
      for (int tick = 0; tick < 60; ++tick) {
        // Built before the tick, so the mode named is the one the tick starts with, not one it may
        // change to.
        const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height) +
                                 " seed " + std::to_string(seed) + " tick " + std::to_string(tick) +
                                 " mode " + std::to_string(episode.mode);
        ExpectSame([] { Tick(); }, [] { reference::Tick(); }, what);
        // The next tick would start from a state already known to differ, and every later tick
        // could only repeat the failure.
        if (HasFatalFailure()) return;
        // Skip ahead in the episode: more episodes and more roll offsets per run.
        episode.tick += static_cast<std::int32_t>(seed % 11);
      }
    }
  }
}

// Pictures whose rows repeat, as captured screens' rows often do: rolled and striped rows then
// meet rows equal to those they showed, which the engine leaves in place. Ticks follow each
// other, with an early end of the episode now and then for more episodes per run.
TEST_P(EngineMatchTest, RunsOnPicturesOfRepeatedRowsMatchTheReference) {
  const struct {
    std::int32_t width;
    std::int32_t height;
  } sizes[] = {{1, 7}, {5, 12}, {16, 9}, {33, 40}, {64, 48}, {7, 400}};
  for (const auto& size : sizes) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
      MakeRandomFrame(size.width, size.height, seed);
      // Every row is one of the first three, in an order that repeats every `period` rows.
      const std::int32_t period = 1 + static_cast<std::int32_t>(seed % 5);
      // Starts at row 3 and reads only rows 0 to 2, so no source row is overwritten. With seed 4
      // the period is 5, and rows 3 to 9 copy rows 0, 1, 0, 1, 2, 0, 1. With seed 5 the period is
      // 1, and every row from 3 on copies row 0. The display keeps its random rows.
      for (std::int32_t row = 3; row < size.height; ++row) {
        const std::int32_t from = (row % period) % 3;
        for (std::int32_t x = 0; x < size.width; ++x) {
          snapshot_[row * size.width + x] = snapshot_[from * size.width + x];
          work_[row * size.width + x] = work_[from * size.width + x];
        }
      }
      episode = Episode{};
      RandomSeed(seed * 7919u);
      for (int tick = 0; tick < 240; ++tick) {
        const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height) +
                                 " seed " + std::to_string(seed) + " tick " + std::to_string(tick) +
                                 " mode " + std::to_string(episode.mode);
        ExpectSame([] { Tick(); }, [] { reference::Tick(); }, what);
        if (HasFatalFailure()) return;
        // Applies after ticks 39, 79, 119 and so on. The change falls between two comparisons, so
        // both engines start the next tick from it.
        if (tick % 40 == 39) episode.tick = episode.episodeLength - 1;
      }
    }
  }
}

TEST_P(EngineMatchTest, ModesMatchTheReferenceAtTheirEdges) {
  // The parameters are set directly instead of being drawn, which allows exact edges: steps below
  // 0, and extents beyond the height, such as Roll with 299 on 40 rows.
  const struct {
    DistortionMode mode;
    std::int32_t width;
    std::int32_t height;
    std::int32_t extent;
    std::int32_t step;
    std::int32_t tick;
    std::int32_t snowThreshold;
  } cases[] = {
      {Snow, 97, 31, 0, 0, 0, 32767},       {Snow, 1, 1, 0, 0, 0, 32767},
      {Tear, 64, 40, 40, 0, 3, 0},          {Tear, 64, 40, 40, 39, 3, 0},
      {Tear, 64, 40, 17, 30, 3, 0},         {Tear, 3, 5, 5, 2, 3, 0},
      {Tear, 101, 7, 1, 6, 0, 0},           {Roll, 64, 40, 39, 7, 3, 0},
      {Roll, 64, 40, 299, -7, 5, 0},        {Roll, 64, 40, 80, 7, 5, 32767},
      {Roll, 64, 40, 0, 9, 5, 0},           {Roll, 64, 40, 41, 3, 2, 32767},
      {Roll, 64, 40, 1, 3, 2, 0},           {Roll, 200, 300, 299, 199, 399, 0},
      {Roll, 200, 300, 299, -200, 1, 1},    {Roll, 200, 300, 150, 13, 7, 16383},
      {Roll, 200, 300, 150, 13, 7, 32766},  {Roll, 51, 13, 7, 5, 2, 32767},
      {Stripes, 64, 40, 50, 10, 3, 0},      {Stripes, 64, 768, 300, 0, 0, 0},
      {Stripes, 64, 768, 300, -299, 3, 0},  {Stripes, 64, 768, 300, -299, 3, 20000},
      {Stripes, 64, 768, 300, 5, 7, 32767}, {Stripes, 50, 1080, 50, -50, 399, 0},
      {Stripes, 49, 350, 349, 348, 9, 0},   {Stripes, 10, 100, 200, 3, 3, 0},
      {Stripes, 10, 150, 100, 3, 3, 5},     {Jolt, 64, 40, 100, 100, 0, 0},
      {Jolt, 64, 40, 1, 1, 0, 0},           {Jolt, 5, 3, 100, 100, 0, 0},
      {Smear, 64, 40, 0, -1, 39, 0},        {Smear, 64, 40, 0, -49, 3, 0},
      {Smear, 64, 40, 0, 0, 3, 0},          {Smear, 7, 11, 0, -3, 5, 0},
      {Hold, 64, 40, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
      MakeRandomFrame(c.width, c.height, seed);
      RandomSeed(seed);
      // Set again for each seed, so that nothing an earlier run left in these fields carries over.
      episode.mode = c.mode;
      episode.extent = c.extent;
      episode.step = c.step;
      episode.tick = c.tick;
      episode.snowThreshold = c.snowThreshold;
      // No check for a fatal failure is needed here: each pass makes its own frame and parameters,
      // so one failing case does not spoil the next.
      ExpectSame([] { RenderMode(); }, [] { reference::RenderMode(); },
                 "mode " + std::to_string(c.mode) + " extent " + std::to_string(c.extent) +
                     " step " + std::to_string(c.step) + " threshold " +
                     std::to_string(c.snowThreshold) + " seed " + std::to_string(seed));
    }
  }
}

TEST_P(EngineMatchTest, EveryConditioningMatchesTheReference) {
  const struct {
    std::int32_t width;
    std::int32_t height;
  } sizes[] = {{1, 1},   {2, 1},   {1, 3},   {5, 3},   {4, 3}, {70, 33}, {64, 40},
               {33, 70}, {54, 38}, {72, 45}, {27, 19}, {3, 1}, {6, 2}};
  for (const auto& size : sizes) {
    for (int maskOn = 0; maskOn < 2; ++maskOn) {
      // With the mask off no pattern is scripted, so one pass is enough. That gives 4 + 1 = 5 mask
      // cases, each with 8 choices, or 40 scripts per size.
      for (int pattern = 0; pattern < (maskOn == 1 ? 4 : 1); ++pattern) {
        for (int choices = 0; choices < 8; ++choices) {
          MakeRandomFrame(size.width, size.height, static_cast<std::uint32_t>(choices + 1));
          std::vector<int> draws = {maskOn};
          // These draws are added only with the mask on; otherwise they would be taken for the
          // choices that follow. Mask 1, pattern 2 and choices 5 give 1, 2, 0xA5, 0x3C, 0xF0, 1,
          // 0, 1, and mask 0 with choices 5 gives 0, 1, 0, 1.
          if (maskOn == 1) draws.insert(draws.end(), {pattern, 0xA5, 0x3C, 0xF0});
          for (int bit = 0; bit < 3; ++bit) draws.push_back((choices >> bit) & 1);
          const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height) +
                                   " mask " + std::to_string(maskOn) + " pattern " +
                                   std::to_string(pattern) + " choices " + std::to_string(choices);
          Script(draws);
          ExpectSame([] { ConditionWork(); }, [] { reference::ConditionWork(); }, what);
          // Hold and Smear, whose conditioned picture also goes into the display.
          for (const int mode : {static_cast<int>(Hold), static_cast<int>(Smear)}) {
            // The same conditioning draws as above, now behind the two that come first when an
            // episode begins; the second selects the mode.
            std::vector<int> start = {100, mode};
            start.insert(start.end(), draws.begin(), draws.end());
            start.push_back(7);  // Smear's step
            Script(start);
            // The frame is not made anew: the episode begins on the buffers that the comparison
            // before it left.
            ExpectSame([] { BeginEpisode(); }, [] { reference::BeginEpisode(); },
                       what + " starting mode " + std::to_string(mode));
          }
        }
      }
    }
  }
}

TEST_P(EngineMatchTest, SnowRunsMatchTheReference) {
  const struct {
    std::int32_t width;
    std::int32_t height;
  } sizes[] = {{1, 1}, {2, 5}, {7, 3}, {50, 4}, {97, 13}, {200, 30}, {3, 200}};
  const std::int32_t thresholds[] = {0, 1, 100, 16383, 32000, 32766, 32767};
  for (const auto& size : sizes) {
    const std::int32_t h = size.height;
    // Ends before, after and equal to the start. Height 30 gives 0 to -1, 29 to -1, 0 to 29, 29 to
    // 0, 15 to 10, 10 to 15, 15 to 15 and 29 to 15. At height 1 only 0 to -1 and 0 to 0 remain,
    // repeated.
    const std::int32_t runs[][2] = {{0, -1},        {h - 1, -1},    {0, h - 1},     {h - 1, 0},
                                    {h / 2, h / 3}, {h / 3, h / 2}, {h / 2, h / 2}, {h - 1, h / 2}};
    for (std::int32_t threshold : thresholds) {
      for (const auto& run : runs) {
        MakeRandomFrame(size.width, size.height, static_cast<std::uint32_t>(threshold + h));
        // The sum can be negative: threshold 0 with the run 0 to -1 gives -1, which the cast turns
        // into 4294967295.
        RandomSeed(static_cast<std::uint32_t>(threshold * 31 + run[0] * 7 + run[1]));
        episode.snowThreshold = threshold;
        const std::int32_t from = run[0];
        const std::int32_t to = run[1];
        ExpectSame([&] { SnowFill(from, to); }, [&] { reference::SnowFill(from, to); },
                   std::to_string(size.width) + "x" + std::to_string(h) + " threshold " +
                       std::to_string(threshold) + " run " + std::to_string(from) + " to " +
                       std::to_string(to));
      }
    }
  }
}

// Scripted draws with a density of 0 now and then: the fast form of a low-threshold run must
// fall back to single pixels exactly where a group meets a pixel left alone.
TEST_P(EngineMatchTest, SnowRunsWithScatteredRefusalsMatchTheReference) {
  for (std::int32_t every : {5, 53, 200, 1000}) {
    for (std::int32_t threshold : {0, 2}) {
      std::vector<int> draws(20000);
      for (std::size_t k = 0; k < draws.size(); ++k) {
        // Values from 0 to 32767. Since 7919 is odd and there are fewer than 32768 draws, no value
        // repeats before the replacements below.
        draws[k] = static_cast<int>((k * 7919 + 13) % 32768);
        // Puts a draw of 0, 1 or 2 at each multiple of the spacing, close to the thresholds
        // tested. No spacing is divisible by 3, so all three values take turns: with 5, draws 0,
        // 5, 10 and 15 become 0, 2, 1 and 0.
        if (k % static_cast<std::size_t>(every) == 0) draws[k] = static_cast<int>(k % 3);
      }
      MakeRandomFrame(173, 40, static_cast<std::uint32_t>(every));
      episode.snowThreshold = threshold;
      Script(draws);
      ExpectSame([] { SnowFill(5, 3); }, [] { reference::SnowFill(5, 3); },
                 "every " + std::to_string(every) + " threshold " + std::to_string(threshold));
    }
  }
}

// The tests above run only through this line, once for each value; the fixture's SetUp hands the
// value to CpuAllowAvx2.
INSTANTIATE_TEST_SUITE_P(PixelLoops, EngineMatchTest, ::testing::Values(true, false),
                         PixelLoopsName);

}  // namespace
