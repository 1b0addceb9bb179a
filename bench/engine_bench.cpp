// Benchmarks of the engine at full-screen sizes: a tick of each mode, an episode start and the
// presentation of a frame through the layer, each against one block copy of a whole frame timed
// alongside it (counter vs_memcpy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/cpu_features.h"
#include "engine/episode.h"
#include "engine/frame_set.h"
#include "engine/random_source.h"
#include "platform/layer/headless/headless_backend.h"
#include "platform/layer/layer.h"
#include "platform/layer/testing.h"
#include "platform/scrnsave/screen_saver.h"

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

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Two frames apart from the frame set for the yardstick copy, so that copying them leaves the
// engine's buffers as the case left them, and no warmer in the caches.
struct Yardstick {
  std::vector<Pixel> from;
  std::vector<Pixel> to;
};

Yardstick& YardstickFor(Size size) {
  static std::map<std::pair<std::int32_t, std::int32_t>, Yardstick> yardsticks;
  Yardstick& yardstick = yardsticks[{size.width, size.height}];
  const std::size_t count = static_cast<std::size_t>(size.width) * size.height;
  if (yardstick.from.size() != count) {
    yardstick.from.assign(count, 0x01020304u);
    yardstick.to.assign(count, 0);
  }
  return yardstick;
}

void CopyYardstick(Yardstick& yardstick) {
  std::memcpy(yardstick.to.data(), yardstick.from.data(), yardstick.from.size() * sizeof(Pixel));
  benchmark::DoNotOptimize(yardstick.to.data());
  benchmark::ClobberMemory();
}

// Times `body` per iteration, after `prepare`, which is not timed. Each iteration also times
// one frame copy, the yardstick, so that vs_memcpy compares times taken under the same load of
// the machine.
void TimeAgainstCopy(benchmark::State& state, Size size, const std::function<void()>& prepare,
                     const std::function<void()>& body) {
  Yardstick& yardstick = YardstickFor(size);
  double bodySeconds = 0;
  double copySeconds = 0;
  for (auto _ : state) {
    prepare();
    Clock::time_point start = Clock::now();
    body();
    const double seconds = SecondsSince(start);
    benchmark::DoNotOptimize(frameSet.display.pixels[0]);
    benchmark::ClobberMemory();
    state.SetIterationTime(seconds);
    bodySeconds += seconds;

    start = Clock::now();
    CopyYardstick(yardstick);
    copySeconds += SecondsSince(start);
  }
  if (copySeconds > 0) state.counters["vs_memcpy"] = bodySeconds / copySeconds;
}

// The yardstick: CopyWorkToDisplay, one block copy of a whole frame.
void FrameCopy(benchmark::State& state, Size size) {
  UseFrames(size);
  TimeAgainstCopy(
      state, size, [] {}, [] { CopyWorkToDisplay(); });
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
    {"Hold", Hold, 0, 0, 5, 0, false, false},
    {"Snow", Snow, 0, 0, 5, 32767, false, false},
    {"Tear", Tear, 0, 0, 5, 0, true, false},
    {"TearBand", Tear, 200, 500, 5, 0, false, false},
    {"Roll", Roll, 299, 7, 9, 0, false, false},
    {"Stripes", Stripes, 50, 10, 9, 0, false, false},
    {"Jolt", Jolt, 2, 2, 5, 0, false, false},
    {"Smear", Smear, 0, -1, 0, 0, false, true},
    // Snow that falls on some pixels only: a density draw per pixel decides, as in most Roll
    // and Stripes episodes.
    {"RollHalfSnow", Roll, 299, 7, 9, 16384, false, false},
    {"StripesHalfSnow", Stripes, 50, 10, 9, 16384, false, false},
    {"StripesMostlySnow", Stripes, 50, 10, 9, 6000, false, false},
};

// Each iteration the same tick of the case, or, `following`, the next tick of the one episode:
// a mode may then leave alone what the tick before left right.
void TickCase(benchmark::State& state, Size size, ModeCase c, bool following) {
  UseFrames(size);
  RandomClearScript();
  RandomSeed(7);
  bool started = false;
  const auto prepare = [size, c, following, &started] {
    if (following && started) return;
    started = true;
    episode.mode = c.mode;
    episode.extent = c.extentIsHeight ? size.height : c.extent;
    episode.step = c.step;
    episode.tick = c.smearToOne ? size.height - 2 : c.tick;
    episode.episodeLength = 1 << 30;
    episode.snowThreshold = c.snowThreshold;
  };
  TimeAgainstCopy(state, size, prepare, [] { Tick(); });
}

// An episode start of Tear with the mask on pattern 0, posterizing, doubling and the fold all
// chosen: the whole conditioning and a set-up that copies nothing. (Hold and Smear also write
// the picture into the display, in the same pass.)
void EpisodeStart(benchmark::State& state, Size size) {
  UseFrames(size);
  static const std::vector<int> draws = {100, Tear, 1, 0, 0xF0, 0xCC, 0xAA, 0, 0, 0, 5, 5};
  const auto prepare = [] { RandomSetScript(draws); };
  TimeAgainstCopy(state, size, prepare, [] { BeginEpisode(); });
  RandomClearScript();
}

// How a frame reaches the window: the saver's own Present (SetDIBitsToDevice of the display
// buffer), or a BitBlt of the display's DIB section from a memory context.
enum class PresentPath { SetDIBitsToDevice, BitBlt };

// One frame presented as the saver presents it, on a headless screen of the case's size: the
// saver window made by CreateWindowEx with the saver procedure (whose creation makes the frame
// set's DIB sections), then per iteration one paint: BeginPaint, the copy of the display into
// the window's pixels, and EndPaint, which hands them to the backend's ShowSurface.
void PresentCase(benchmark::State& state, Size size, PresentPath path) {
  layer::testing::Reset();
  layer::HeadlessBackend backend(
      size.width, size.height,
      std::vector<std::uint32_t>(static_cast<std::size_t>(size.width) * size.height, 0x204060u));
  int shown = 0;
  backend.OnShow([&shown](layer::SurfaceId, const std::uint32_t*, int, int) { ++shown; });
  layer::SetBackend(&backend);
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = ScreenSaverProc;
  windowClass.lpszClassName = "PresentBench";
  HWND window = nullptr;
  if (RegisterClass(&windowClass) != 0) {
    window = CreateWindowEx(0, "PresentBench", "saver", WS_POPUP | WS_VISIBLE, 0, 0, size.width,
                            size.height, nullptr, nullptr, nullptr, nullptr);
  }
  if (window == nullptr || frameSet.display.pixels == nullptr) {
    state.SkipWithError("the saver window could not be made");
  } else {
    RandomSeed(7);
    Tick();  // a frame to show
    HDC memoryDc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memoryDc, frameSet.display.bitmap.Handle());
    const auto paint = [window, path, memoryDc, size] {
      if (path == PresentPath::SetDIBitsToDevice) {
        SendMessage(window, WM_PAINT, 0, 0);
        return;
      }
      PAINTSTRUCT paintStruct;
      HDC dc = BeginPaint(window, &paintStruct);
      BitBlt(dc, 0, 0, size.width, size.height, memoryDc, 0, 0, SRCCOPY);
      EndPaint(window, &paintStruct);
    };
    TimeAgainstCopy(
        state, size, [] {}, paint);
    SelectObject(memoryDc, previous);
    DeleteDC(memoryDc);
    if (shown < static_cast<int>(state.iterations())) {
      state.SkipWithError("a paint showed nothing");
    }
  }
  if (window != nullptr) DestroyWindow(window);
  for (FrameBuffer* buffer : {&frameSet.snapshot, &frameSet.work, &frameSet.display}) {
    buffer->bitmap.Release();
    buffer->pixels = nullptr;
  }
  layer::testing::Reset();
  layer::SetBackend(nullptr);
}

std::string SizeName(Size size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// A fixed number of iterations, about a second per case: a case as quick as Hold would
// otherwise be run for millions of iterations, each with its yardstick copy.
benchmark::IterationCount IterationsFor(Size size) {
  return size.width * size.height > 4000000 ? 100 : 400;
}

void RegisterAll() {
  for (Size size : kSizes) {
    benchmark::RegisterBenchmark(("FrameCopy/" + SizeName(size)).c_str(), FrameCopy, size)
        ->UseManualTime()
        ->Iterations(IterationsFor(size))
        ->Unit(benchmark::kMillisecond);
  }
  for (Size size : kSizes) {
    for (const ModeCase& c : kModeCases) {
      benchmark::RegisterBenchmark(("Tick/" + std::string(c.name) + "/" + SizeName(size)).c_str(),
                                   TickCase, size, c, false)
          ->UseManualTime()
          ->Iterations(IterationsFor(size))
          ->Unit(benchmark::kMillisecond);
    }
    // Tear, Roll and Stripes in a run of ticks, each after the one before.
    for (const ModeCase& c : kModeCases) {
      if (c.mode != Tear && c.mode != Roll && c.mode != Stripes) continue;
      benchmark::RegisterBenchmark(
          ("TickAfterTick/" + std::string(c.name) + "/" + SizeName(size)).c_str(), TickCase, size,
          c, true)
          ->UseManualTime()
          ->Iterations(IterationsFor(size))
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("EpisodeStart/" + SizeName(size)).c_str(), EpisodeStart, size)
        ->UseManualTime()
        ->Iterations(IterationsFor(size))
        ->Unit(benchmark::kMillisecond);
    const std::pair<const char*, PresentPath> paths[] = {
        {"SetDIBitsToDevice", PresentPath::SetDIBitsToDevice}, {"BitBlt", PresentPath::BitBlt}};
    for (const auto& [name, path] : paths) {
      benchmark::RegisterBenchmark(("Present/" + std::string(name) + "/" + SizeName(size)).c_str(),
                                   PresentCase, size, path)
          ->UseManualTime()
          ->Iterations(IterationsFor(size))
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

// ZORVAN_BASELINE=1 in the environment measures the baseline forms of the pixel loops, as on a
// processor without AVX2.
int main(int argc, char** argv) {
  const char* baseline = std::getenv("ZORVAN_BASELINE");
  if (baseline != nullptr && std::string(baseline) == "1") CpuAllowAvx2(false);
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
