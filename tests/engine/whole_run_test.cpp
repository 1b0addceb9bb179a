// Whole runs of the headless host: each frame it presents must be the display that the
// one-draw-at-a-time reference engine computes from the same screen, window and calendar time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/episode.h"
#include "engine/frame_set.h"
#include "engine/random_source.h"
#include "platform/host/pictures/picture.h"
#include "tests/support/host_run.h"
#include "tests/support/reference_engine.h"
#include "tests/support/scratch_folder.h"

namespace {

// The picture the host shows when no --screen is given.
constexpr int kTestCardWidth = 1280;
constexpr int kTestCardHeight = 720;

// The host's digests of a run: digest k - 1 is that of frame k. Its error lines, if any, break
// the digest lines and are reported.
std::vector<std::string> HostDigests(const std::string& arguments) {
  const DigestRun run = RunHeadless(ZORVAN_HOST_PROGRAM, arguments + " 2>&1");
  EXPECT_TRUE(run.badLine.empty()) << "unexpected line from the host: " << run.badLine;
  EXPECT_EQ(run.exitCode, 0) << arguments;
  return run.digests;
}

// What the reference engine presents on each of `ticks` ticks for the top-left width x height
// pixels of `screen`, seeded with `time`; `modes` receives the mode of each tick.
std::vector<std::string> ReferenceDigests(const Picture& screen, int width, int height,
                                          std::uint32_t time, int ticks,
                                          std::vector<int>* modes = nullptr) {
  const std::size_t count = static_cast<std::size_t>(width) * height;
  std::vector<Pixel> snapshot(count), work(count), display(count);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      snapshot[static_cast<std::size_t>(row) * width + column] =
          screen.pixels[static_cast<std::size_t>(height - 1 - row) * screen.width + column];
    }
  }
  frameSet.width = width;
  frameSet.height = height;
  frameSet.snapshot.pixels = snapshot.data();
  frameSet.work.pixels = work.data();
  frameSet.display.pixels = display.data();
  episode = Episode{};
  RandomClearScript();
  RandomSeed(time);
  std::vector<std::string> digests;
  std::vector<std::uint32_t> topDown(count);
  for (int tick = 0; tick < ticks; ++tick) {
    reference::Tick();
    if (modes != nullptr) modes->push_back(episode.mode);
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        topDown[static_cast<std::size_t>(row) * width + column] =
            display[static_cast<std::size_t>(height - 1 - row) * width + column] & 0xFFFFFFu;
      }
    }
    digests.push_back(RgbDigest(topDown.data(), width, height));
  }
  frameSet.width = 0;
  frameSet.height = 0;
  frameSet.snapshot.pixels = nullptr;
  frameSet.work.pixels = nullptr;
  frameSet.display.pixels = nullptr;
  return digests;
}

std::string Arguments(std::uint32_t time, int ticks, int width, int height) {
  return "--time " + std::to_string(time) + " --ticks " + std::to_string(ticks) + " --preview " +
         std::to_string(width) + "x" + std::to_string(height);
}

TEST(WholeRun, EveryModeIsReachedAndPresentedAsTheReferenceComputesIt) {
  const Picture testCard = MakeTestCard(kTestCardWidth, kTestCardHeight);
  const struct {
    std::uint32_t time;
    DistortionMode firstMode;
  } runs[] = {
      {1766000000, Hold},    {1766000005, Snow}, {1766000003, Tear},  {1766000001, Roll},
      {1766000008, Stripes}, {1766000004, Jolt}, {1766000002, Smear},
  };
  constexpr int kWidth = 160, kHeight = 90, kTicks = 12;
  for (const auto& run : runs) {
    std::vector<int> modes;
    const std::vector<std::string> expected =
        ReferenceDigests(testCard, kWidth, kHeight, run.time, kTicks, &modes);
    EXPECT_EQ(modes.front(), run.firstMode) << "time " << run.time;
    EXPECT_EQ(HostDigests(Arguments(run.time, kTicks, kWidth, kHeight)), expected)
        << "time " << run.time;
  }
}

TEST(WholeRun, RunsAcrossEpisodesMatchTheReference) {
  const Picture testCard = MakeTestCard(kTestCardWidth, kTestCardHeight);
  // 217 ticks of Hold, then the episodes after it.
  constexpr std::uint32_t kTime = 1766000000;
  constexpr int kWidth = 48, kHeight = 27, kTicks = 900;
  std::vector<int> modes;
  const std::vector<std::string> expected =
      ReferenceDigests(testCard, kWidth, kHeight, kTime, kTicks, &modes);
  int changes = 0;
  for (std::size_t i = 1; i < modes.size(); ++i) changes += modes[i] != modes[i - 1] ? 1 : 0;
  EXPECT_GE(changes, 2);
  EXPECT_EQ(HostDigests(Arguments(kTime, kTicks, kWidth, kHeight)), expected);
}

// The tiny white screen of the pinned runs, full-screen: the host's frames are the reference's.
TEST(WholeRun, TinyScreensMatchTheReference) {
  Picture white;
  white.width = 8;
  white.height = 4;
  white.pixels.assign(32, 0xFFFFFFu);
  const std::string path = ScratchPath("white_8x4.ppm");
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fprintf(file, "P6\n8 4\n255\n");
  for (int i = 0; i < 32 * 3; ++i) std::fputc(255, file);
  std::fclose(file);
  for (std::uint32_t time : {1766000005u, 1766000008u, 1766000002u, 1766000001u}) {
    EXPECT_EQ(
        HostDigests("--screen " + path + " --time " + std::to_string(time) + " --ticks 30 /s"),
        ReferenceDigests(white, 8, 4, time, 30))
        << "time " << time;
  }
  std::remove(path.c_str());
}

TEST(WholeRun, TheSameTimeGivesTheSameFrames) {
  const std::string arguments = Arguments(1766000123, 60, 64, 36);
  const std::vector<std::string> first = HostDigests(arguments);
  EXPECT_EQ(first.size(), 60u);
  EXPECT_EQ(HostDigests(arguments), first);
  EXPECT_NE(HostDigests(Arguments(1766000124, 60, 64, 36)), first);
}

}  // namespace
