// Benchmarks of the engine at full-screen sizes: each tick of a mode and each episode start,
// against one block copy of a whole frame measured in the same run (counter vs_memcpy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/episode.h"
#include "engine/frame_set.h"
#include "engine/random_source.h"

namespace {

struct Size {
  std::int32_t width;
  std::int32_t height;
};

const Size kSizes[] = {{1920, 1080}, {3840, 2160}};

// The three buffers of one size, made once and kept for the whole run.
struct Frames {
  std::vector<Pixel> snapshot;
  std::vector<Pixel> work;
  std::vector<Pixel> display;
};

std::map<std::pair<std::int32_t, std::int32_t>, Frames>& AllFrames() {
  static std::map<std::pair<std::int32_t, std::int32_t>, Frames> frames;
  return frames;
}

void UseFrames(Size size) {
  Frames& frames = AllFrames()[{size.width, size.height}];
  const std::size_t count = static_cast<std::size_t>(size.width) * size.height;
  if (frames.snapshot.size() != count) {
    frames.snapshot.resize(count);
    std::uint32_t x = 12345;
    for (Pixel& p : frames.snapshot) {
      x = x * 1664525u + 1013904223u;
      p = x;
    }
    frames.work = frames.snapshot;
    frames.display = frames.snapshot;
  }
  frameSet.width = size.width;
  frameSet.height = size.height;
  frameSet.snapshot.pixels = frames.snapshot.data();
  frameSet.work.pixels = frames.work.data();
  frameSet.display.pixels = frames.display.data();
}

// Seconds per frame copy at each size, from the FrameCopy case of this run.
std::map<std::pair<std::int32_t, std::int32_t>, double>& FrameCopySeconds() {
  static std::map<std::pair<std::int32_t, std::int32_t>, double> seconds;
  return seconds;
}

using Clock = std::chrono::steady_clock;

// Times `prepare` + `body` per iteration, reporting only `body`'s time.
double TimeIterations(benchmark::State& state, const std::function<void()>& prepare,
                      const std::function<void()>& body) {
  double total = 0;
  for (auto _ : state) {
    prepare();
    const Clock::time_point start = Clock::now();
    body();
    const Clock::time_point end = Clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    benchmark::DoNotOptimize(frameSet.display.pixels[0]);
    benchmark::ClobberMemory();
  }
  return state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0;
}

double MeasureFrameCopy(benchmark::State& state, Size size) {
  UseFrames(size);
  return TimeIterations(
      state, [] {}, [] { CopyWorkToDisplay(); });
}

// A frame copy measured on the spot, for a case run without the FrameCopy case before it.
double FrameCopyFor(Size size) {
  auto& known = FrameCopySeconds();
  const auto key = std::make_pair(size.width, size.height);
  auto found = known.find(key);
  if (found != known.end()) return found->second;
  UseFrames(size);
  CopyWorkToDisplay();
  double best = 1e9;
  for (int repeat = 0; repeat < 20; ++repeat) {
    const Clock::time_point start = Clock::now();
    CopyWorkToDisplay();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  known[key] = best;
  return best;
}

void ReportAgainstCopy(benchmark::State& state, Size size, double seconds) {
  state.counters["vs_memcpy"] = seconds / FrameCopyFor(size);
}

void FrameCopy(benchmark::State& state, Size size) {
  const double seconds = MeasureFrameCopy(state, size);
  FrameCopySeconds()[{size.width, size.height}] = seconds;
  state.counters["vs_memcpy"] = 1.0;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size.width) * size.height *
                          4);
}

// A mode's parameters for a tick that starts no episode.
struct ModeCase {
  const char* name;
  DistortionMode mode;
  std::int32_t extent;  // 0 stands for the height where noted below
  std::int32_t step;
  std::int32_t tick;  // before the tick's increment
  std::int32_t snowThreshold;
  bool extentIsHeight;
  bool smearToOne;  // tick chosen so that the roll offset is 1
};

const ModeCase kModeCases[] = {
    {"Hold", Hold, 0, 0, 5, 0, false, false},         {"Snow", Snow, 0, 0, 5, 32767, false, false},
    {"Tear", Tear, 0, 0, 5, 0, true, false},          {"Roll", Roll, 299, 7, 9, 0, false, false},
    {"Stripes", Stripes, 50, 10, 9, 0, false, false}, {"Jolt", Jolt, 2, 2, 5, 0, false, false},
    {"Smear", Smear, 0, -1, 0, 0, false, true},
};

void TickCase(benchmark::State& state, Size size, ModeCase c) {
  UseFrames(size);
  RandomClearScript();
  RandomSeed(7);
  const auto prepare = [size, c] {
    episode.mode = c.mode;
    episode.extent = c.extentIsHeight ? size.height : c.extent;
    episode.step = c.step;
    episode.tick = c.smearToOne ? size.height - 2 : c.tick;
    episode.episodeLength = 1 << 30;
    episode.snowThreshold = c.snowThreshold;
  };
  const double seconds = TimeIterations(state, prepare, [] { Tick(); });
  ReportAgainstCopy(state, size, seconds);
}

// An episode start of Hold (its set-up copies the picture into the display) with the mask on
// pattern 0, posterizing, doubling and the fold all chosen.
void EpisodeStart(benchmark::State& state, Size size) {
  UseFrames(size);
  static const std::vector<int> draws = {100, Tear, 1, 0, 0xF0, 0xCC, 0xAA, 0, 0, 0, 5, 5};
  const auto prepare = [] { RandomSetScript(draws); };
  const double seconds = TimeIterations(state, prepare, [] { BeginEpisode(); });
  RandomClearScript();
  ReportAgainstCopy(state, size, seconds);
}

std::string SizeName(Size size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

void RegisterAll() {
  for (Size size : kSizes) {
    benchmark::RegisterBenchmark(("FrameCopy/" + SizeName(size)).c_str(), FrameCopy, size)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  for (Size size : kSizes) {
    for (const ModeCase& c : kModeCases) {
      benchmark::RegisterBenchmark(("Tick/" + std::string(c.name) + "/" + SizeName(size)).c_str(),
                                   TickCase, size, c)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("EpisodeStart/" + SizeName(size)).c_str(), EpisodeStart, size)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
