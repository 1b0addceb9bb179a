// A long run holds no more memory at its end than early on: the blocks that operator new has
// handed out and that are not yet given back are counted, and their number after tick 500 is
// their number after the last tick, for the full-screen saver and for a preview.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "tests/reliability/saver_run.h"
#include "tests/support/replacement_allocator.h"

namespace {

constexpr int kEarlyFrame = 500;

struct SteadyCase {
  const char* name;
  bool preview;
  int width, height;
  int ticks;
};

class SteadyMemoryTest : public SaverRunTest, public ::testing::WithParamInterface<SteadyCase> {};

TEST_P(SteadyMemoryTest, HoldsNoMoreBlocksAtTheEndThanAfterTickFiveHundred) {
  const SteadyCase& steady = GetParam();
  long heldEarly = -1, heldLate = -1, allocationsEarly = 0, allocationsLate = 0;
  Plan plan;
  plan.preview = steady.preview;
  plan.screenWidth = steady.width + 2;
  plan.screenHeight = steady.height + 2;
  plan.previewWidth = steady.width;
  plan.previewHeight = steady.height;
  plan.closeAfter = steady.ticks;
  plan.close = steady.preview ? MakeEvent(ParentDestroyed) : MakeEvent(KeyPress);
  plan.watch = [&](int frame, const std::uint32_t*, int, int) {
    if (frame == kEarlyFrame) {
      heldEarly = replacement_allocator::BlocksHeld();
      allocationsEarly = replacement_allocator::Allocations();
    }
    if (frame == steady.ticks) {
      heldLate = replacement_allocator::BlocksHeld();
      allocationsLate = replacement_allocator::Allocations();
    }
  };
  const RunResult run = Run(plan);
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.frames, steady.ticks);
  EXPECT_EQ(heldLate, heldEarly) << "blocks held after tick " << kEarlyFrame << " and after tick "
                                 << steady.ticks;
  std::printf(
      "%s: %ld blocks held; %.2f allocations per tick and paint\n", steady.name, heldLate,
      static_cast<double>(allocationsLate - allocationsEarly) / (steady.ticks - kEarlyFrame));
}

// Long enough for many episodes of every mode at a small size.
INSTANTIATE_TEST_SUITE_P(Runs, SteadyMemoryTest,
                         ::testing::Values(SteadyCase{"full_screen", false, 40, 30, 8000},
                                           SteadyCase{"preview", true, 40, 30, 8000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
