// Saver windows of every awkward size, full-screen and as a preview: one pixel, one row, one
// column, odd sizes, 8K, and none at all.
#include "tests/reliability/saver_run.h"

namespace {

struct SizeCase {
  int width, height;
  int ticks;  // frames shown before the saver is closed
  int seeds;  // runs, each with its own seed
};

std::string SizeName(const ::testing::TestParamInfo<SizeCase>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class WindowSizeTest : public SaverRunTest, public ::testing::WithParamInterface<SizeCase> {
 protected:
  // Each run at this size, whatever its seed, shows frames of the window's size only.
  void RunAt(bool preview, std::int64_t time) {
    const SizeCase& size = GetParam();
    Plan plan;
    plan.time = time;
    plan.preview = preview;
    // Full-screen the window is the screen; a preview's parent sits on a larger screen.
    plan.screenWidth = preview ? size.width + 3 : size.width;
    plan.screenHeight = preview ? size.height + 2 : size.height;
    plan.previewWidth = size.width;
    plan.previewHeight = size.height;
    plan.closeAfter = size.ticks;
    plan.close = preview ? MakeEvent(ParentDestroyed) : MakeEvent(KeyPress);
    int wrongSizes = 0;
    plan.watch = [&](int, const std::uint32_t*, int width, int height) {
      if (width != size.width || height != size.height) ++wrongSizes;
    };
    const RunResult run = Run(plan);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.frames, size.ticks);
    EXPECT_EQ(wrongSizes, 0);
    EXPECT_FALSE(run.anySurfaceAlive);
  }
};

TEST_P(WindowSizeTest, FullScreenRunsAndCloses) {
  for (std::int64_t time = 1000; time < 1000 + 1000 * GetParam().seeds; time += 1000) {
    SCOPED_TRACE("time " + std::to_string(time));
    RunAt(false, time);
  }
}

TEST_P(WindowSizeTest, PreviewRunsAndCloses) {
  for (std::int64_t time = 1000; time < 1000 + 1000 * GetParam().seeds; time += 1000) {
    SCOPED_TRACE("time " + std::to_string(time));
    RunAt(true, time);
  }
}

// Long enough at the small sizes for several episodes of every length.
INSTANTIATE_TEST_SUITE_P(Small, WindowSizeTest,
                         ::testing::Values(SizeCase{1, 1, 3000, 3}, SizeCase{1, 2, 2000, 3},
                                           SizeCase{2, 1, 2000, 3}, SizeCase{1, 97, 2000, 3},
                                           SizeCase{97, 1, 2000, 3}, SizeCase{3, 3, 2000, 3},
                                           SizeCase{7, 5, 2000, 3}, SizeCase{13, 11, 1500, 3},
                                           SizeCase{31, 17, 1500, 3}, SizeCase{151, 113, 400, 3}),
                         SizeName);

// A few ticks of an 8K screen and of sizes one pixel past powers of two.
INSTANTIATE_TEST_SUITE_P(Large, WindowSizeTest,
                         ::testing::Values(SizeCase{1025, 769, 20, 1}, SizeCase{1921, 1081, 6, 1},
                                           SizeCase{7680, 4320, 3, 1}),
                         SizeName);

struct EmptyCase {
  int width, height;
};

class EmptyWindowTest : public SaverRunTest, public ::testing::WithParamInterface<EmptyCase> {};

// A window of no width or no height: the saver cannot make its frame set, its window's creation
// fails, and the request ends with -1 having shown nothing and left no window or context.
TEST_P(EmptyWindowTest, APreviewWithNoAreaEndsWithMinusOne) {
  Plan plan;
  plan.preview = true;
  plan.previewWidth = GetParam().width;
  plan.previewHeight = GetParam().height;
  plan.closeAfter = 1;
  plan.close = ParentDestroyed;
  const RunResult run = Run(plan);
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_EQ(run.frames, 0);
  EXPECT_EQ(run.left.Of(layer::ObjectType::Window), 1) << "only the parent";
  EXPECT_EQ(run.left.Of(layer::ObjectType::Dc), 0) << run.left;
}

TEST_P(EmptyWindowTest, AFullScreenSaverOnAScreenWithNoAreaEndsWithMinusOne) {
  Plan plan;
  plan.screenWidth = GetParam().width;
  plan.screenHeight = GetParam().height;
  plan.closeAfter = 1;
  plan.close = KeyPress;
  const RunResult run = Run(plan);
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_EQ(run.frames, 0);
  EXPECT_EQ(run.left.Of(layer::ObjectType::Window), 0) << run.left;
  EXPECT_EQ(run.left.Of(layer::ObjectType::Dc), 0) << run.left;
}

INSTANTIATE_TEST_SUITE_P(Sizes, EmptyWindowTest,
                         ::testing::Values(EmptyCase{0, 24}, EmptyCase{32, 0}, EmptyCase{0, 0},
                                           EmptyCase{0, 1}, EmptyCase{1, 0}),
                         [](const ::testing::TestParamInfo<EmptyCase>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
