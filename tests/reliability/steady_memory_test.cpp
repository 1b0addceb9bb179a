// A long run holds no more memory at its end than early on: the blocks that operator new has
// handed out and that are not yet given back are counted, and their number after tick 500 is
// their number after the last tick, for the full-screen saver and for a preview.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "tests/reliability/saver_run.h"

namespace {

long blocksHeld = 0;
long allocations = 0;

void* Allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  ++blocksHeld;
  ++allocations;
  return block;
}

void Release(void* block) {
  if (block == nullptr) return;
  --blocksHeld;
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* block) noexcept {
  Release(block);
}
void operator delete[](void* block) noexcept {
  Release(block);
}
void operator delete(void* block, std::size_t) noexcept {
  Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  Release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  Release(block);
}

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
      heldEarly = blocksHeld;
      allocationsEarly = allocations;
    }
    if (frame == steady.ticks) {
      heldLate = blocksHeld;
      allocationsLate = allocations;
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
