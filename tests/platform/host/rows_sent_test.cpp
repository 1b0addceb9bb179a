// The rows of the saver's frames that reach the display's backend through the host's backends in
// front of it (the preview's succession, the -fps box): every way of running sends the band of
// rows that changed, as /s does, never the whole frame; and no changed row is left out of a band.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/tick.h"
#include "platform/host/hosts/frame_rate_overlay.h"
#include "platform/host/options/host.h"
#include "platform/host/hosts/preview_parent.h"
#include "platform/layer/dialog.h"
#include "platform/layer/headless/headless_backend.h"
#include "platform/layer/layer.h"
#include "platform/layer/testing.h"
#include "tests/support/headless_fixture.h"

namespace {

// A display that lends memory to every surface, as the X11 backend with shared memory does, and
// counts the rows of the saver's pictures that it is given to send. It keeps each saver
// surface's last picture to tell whether a row left out of a band had changed. With `moving`
// the memory moves to the other of two buffers on every frame, as the Wayland backend's does
// while the compositor holds the buffer shown, with the rows that the buffer lacks.
class CountingBackend : public layer::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;

  layer::DrawingMemory BeginDrawing(layer::SurfaceId surface) override {
    auto found = lent_.find(surface);
    if (!moving || found == lent_.end()) return {};
    std::vector<std::uint32_t>& spare = spare_[surface];
    spare.resize(found->second.size(), 0xDEAD);
    std::swap(found->second, spare);
    layer::DrawingMemory moved;
    moved.pixels = found->second.data();
    moved.current = spare.data();
    const std::size_t rowSize = static_cast<std::size_t>(lentWidth_[surface]);
    for (std::size_t row = 0; rowSize > 0 && row < spare.size() / rowSize; ++row) {
      if (std::memcmp(moved.pixels + row * rowSize, moved.current + row * rowSize,
                      rowSize * sizeof(std::uint32_t)) != 0) {
        const int at = static_cast<int>(row);
        moved.stale[0] = moved.stale[0].With(layer::RowBand{at, at + 1});
      }
    }
    return moved;
  }

  layer::SurfaceId CreateSurface(const layer::SurfaceSpec& surfaceSpec) override {
    const layer::SurfaceId surface = HeadlessBackend::CreateSurface(surfaceSpec);
    if (surfaceSpec.className == kSaverWindowClass) saverSurfaces_[surface];
    return surface;
  }
  std::uint32_t* LendSurfaceMemory(layer::SurfaceId surface, int width, int height) override {
    std::vector<std::uint32_t>& memory = lent_[surface];
    memory.assign(static_cast<std::size_t>(width) * height, 0u);
    lentWidth_[surface] = width;
    return memory.data();
  }
  void ShowSurface(layer::SurfaceId surface, const std::uint32_t* pixels, int width,
                   int height) override {
    Count(surface, pixels, width, height, 0, height);
    HeadlessBackend::ShowSurface(surface, pixels, width, height);
  }
  void ShowSurfaceRows(layer::SurfaceId surface, const std::uint32_t* pixels, int width, int height,
                       int firstRow, int endRow) override {
    Count(surface, pixels, width, height, std::max(firstRow, 0), std::min(endRow, height));
    HeadlessBackend::ShowSurface(surface, pixels, width, height);
  }

  bool moving = false;
  int frames = 0;                                // saver pictures shown
  std::uint64_t digest = 14695981039346656037u;  // of every saver picture shown, in order
  std::int64_t rows = 0;                         // of them, rows sent
  int rowsLeftOut = 0;  // rows outside a band that differ from the picture shown before
  int height = 0;       // of the saver's pictures

 private:
  void Count(layer::SurfaceId surface, const std::uint32_t* pixels, int width, int shownHeight,
             int first, int end) {
    auto saver = saverSurfaces_.find(surface);
    if (saver == saverSurfaces_.end()) return;
    ++frames;
    height = shownHeight;
    if (end > first) rows += end - first;
    std::vector<std::uint32_t>& last = saver->second;
    const std::size_t rowSize = static_cast<std::size_t>(width);
    if (last.size() == rowSize * shownHeight) {
      for (int row = 0; row < shownHeight; ++row) {
        if (row >= first && row < end) continue;
        rowsLeftOut += std::memcmp(&last[row * rowSize], pixels + row * rowSize,
                                   rowSize * sizeof(std::uint32_t)) != 0;
      }
    }
    last.assign(pixels, pixels + rowSize * shownHeight);
    for (const std::uint32_t pixel : last) digest = (digest ^ pixel) * 1099511628211u;
  }

  std::map<layer::SurfaceId, std::vector<std::uint32_t>> saverSurfaces_;
  std::map<layer::SurfaceId, std::vector<std::uint32_t>> lent_, spare_;
  std::map<layer::SurfaceId, int> lentWidth_;
};

enum class Way {
  FullScreen,  // /s
  Root,        // -root: another program's window the size of the screen
  WindowId,    // -window-id ID and /p ID: another program's window, smaller
  OwnWindow,   // -window, and the headless host's --preview: a window of ours
};

struct SaverRun {
  Way way;
  bool fps;
  int width, height;    // of the saver's window
  bool moving = false;  // the display's memory moves each frame
};

std::string Name(const SaverRun& run) {
  static const char* const kWays[] = {"/s", "-root", "-window-id", "-window"};
  return std::string(kWays[static_cast<int>(run.way)]) + (run.fps ? " -fps" : "") + " " +
         std::to_string(run.width) + "x" + std::to_string(run.height);
}

constexpr int kScreenWidth = 480, kScreenHeight = 360;
constexpr int kFrames = 40;

struct Episode {
  const char* name;
  std::int64_t time;  // whose first episode outlasts the frames counted
};
const Episode kEpisodes[] = {{"hold", 1766000000}, {"tear", 1766000003}};

class RowsSent : public ::testing::TestWithParam<Episode> {
 protected:
  void TearDown() override {
    layer::testing::Reset();
    layer::SetCalendarTime(std::nullopt);
    layer::SetBackend(nullptr);
  }

  // The saver run the given way for kFrames frames on a screen whose top left is the same
  // picture at every size; what reached the display.
  CountingBackend& Start(const SaverRun& run) {
    layer::testing::Reset();
    layer::SetCalendarTime(GetParam().time);
    // /s fills the screen: a screen of the window's size.
    const int width = run.way == Way::FullScreen ? run.width : kScreenWidth;
    const int height = run.way == Way::FullScreen ? run.height : kScreenHeight;
    std::vector<std::uint32_t> screen(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        screen[static_cast<std::size_t>(y) * width + x] = ScreenPixel(x, y);
    }
    display_ = std::make_unique<CountingBackend>(width, height, std::move(screen));
    display_->moving = run.moving;
    display_->SetEventSource([this, ended = false](bool idle, layer::Event& event) mutable {
      if (ended || (!idle && display_->frames < kFrames)) return false;
      ended = true;  // once: the end is asked for as a signal asks for it
      event = layer::Event{};
      event.kind = layer::EventKind::Terminate;
      return true;
    });
    layer::SetBackend(display_.get());
    overlay_.reset();
    if (run.fps) {
      overlay_ = std::make_unique<FrameRateOverlay>(*display_, kSaverWindowClass, [] { return 0; });
      std::string error;
      EXPECT_TRUE(overlay_->Open(layer::kDialogFontPath, error)) << error;
      layer::SetBackend(overlay_.get());
    }
    return *display_;
  }

  CountingBackend& Measure(const SaverRun& run) {
    CountingBackend& display = Start(run);
    HWND parent = nullptr;
    if (run.way == Way::Root || run.way == Way::WindowId) {
      layer::SurfaceSpec surfaceSpec;
      surfaceSpec.width = run.width;
      surfaceSpec.height = run.height;
      const layer::SurfaceId surface = display.CreateSurface(surfaceSpec);
      parent = layer::AdoptSurface(surface, RECT{0, 0, run.width, run.height}, PreviewParentProc);
    } else if (run.way == Way::OwnWindow) {
      WNDCLASS parentClass{};
      parentClass.lpfnWndProc = PreviewParentProc;
      parentClass.lpszClassName = "RowsSentParent";
      RegisterClass(&parentClass);
      parent = CreateWindowEx(0, "RowsSentParent", "", WS_POPUP | WS_VISIBLE, 0, 0, run.width,
                              run.height, nullptr, nullptr, nullptr, nullptr);
      ValidateRect(parent, nullptr);
    }
    char fullScreen[] = "/s";
    const int result = parent != nullptr
                           ? RunPreviewIn(parent)
                           : WinMain(layer::ProgramInstance(), nullptr, fullScreen, SW_SHOW);
    EXPECT_EQ(result, 0) << Name(run);
    return display;
  }

  std::unique_ptr<CountingBackend> display_;
  std::unique_ptr<FrameRateOverlay> overlay_;
};

TEST_P(RowsSent, EveryWayOfRunningSendsTheChangedRowsAsFullScreenDoes) {
  for (const auto& [width, height] :
       {std::pair{kScreenWidth, kScreenHeight}, std::pair{320, 200}}) {
    std::int64_t rowsWithoutBox = 0;
    for (const bool fps : {false, true}) {
      const SaverRun fullScreen{Way::FullScreen, fps, width, height};
      const CountingBackend& reference = Measure(fullScreen);
      const int frames = reference.frames;
      const std::int64_t rows = reference.rows;
      ASSERT_GE(frames, kFrames) << Name(fullScreen);
      EXPECT_EQ(reference.rowsLeftOut, 0) << Name(fullScreen);
      // Bands, not whole frames: only the first frame is whole.
      EXPECT_LT(rows, std::int64_t{frames} * height) << Name(fullScreen);
      if (fps) {
        // The box costs its own rows only when its text changes: on the first frame and once a
        // measuring period.
        const std::int64_t boxChanges =
            1 + std::int64_t{frames} * kTickMilliseconds / FrameRateOverlay::kPeriod;
        EXPECT_LE(rows, rowsWithoutBox + boxChanges * overlay_->BoxHeight()) << Name(fullScreen);
      } else {
        rowsWithoutBox = rows;
      }

      const std::vector<Way> ways = width == kScreenWidth
                                        ? std::vector<Way>{Way::Root, Way::OwnWindow}
                                        : std::vector<Way>{Way::WindowId, Way::OwnWindow};
      for (const Way way : ways) {
        const SaverRun run{way, fps, width, height};
        const CountingBackend& display = Measure(run);
        EXPECT_EQ(display.frames, frames) << Name(run);
        EXPECT_EQ(display.height, height) << Name(run);
        EXPECT_EQ(display.rows, rows) << Name(run) << " against " << Name(fullScreen);
        EXPECT_EQ(display.rowsLeftOut, 0) << Name(run);
      }
    }
  }
}

// Memory that moves to the other buffer each frame: the same pictures go out, with the same bands,
// the -fps box included.
TEST_P(RowsSent, MemoryThatMovesEachFrameSendsWhatStillMemorySends) {
  for (const bool fps : {false, true}) {
    const SaverRun still{Way::FullScreen, fps, kScreenWidth, kScreenHeight};
    const CountingBackend& reference = Measure(still);
    const int frames = reference.frames;
    const std::int64_t rows = reference.rows;
    const std::uint64_t digest = reference.digest;
    SaverRun moving = still;
    moving.moving = true;
    const CountingBackend& display = Measure(moving);
    EXPECT_EQ(display.frames, frames) << Name(moving);
    EXPECT_EQ(display.digest, digest) << Name(moving) << ": other pictures";
    EXPECT_EQ(display.rows, rows) << Name(moving);
    EXPECT_EQ(display.rowsLeftOut, 0) << Name(moving);
  }
}

INSTANTIATE_TEST_SUITE_P(Episodes, RowsSent, ::testing::ValuesIn(kEpisodes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
