// Fuzz target: the Screen Saver Library's entry with the input as the screen-saver command line,
// over a tiny headless screen whose events end every run after its first frame.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/episode.h"
#include "platform/layer/headless/headless_backend.h"
#include "platform/layer/layer.h"
#include "platform/layer/testing.h"
#include "platform/scrnsave/screen_saver.h"

namespace {

constexpr int kScreenWidth = 5, kScreenHeight = 3;
// Virtual milliseconds after which a run that nothing ended is ended anyway (about 30 ticks).
constexpr std::int64_t kLongestRun = 1000;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  layer::testing::Reset();
  episode = Episode{};
  std::vector<std::uint32_t> screen(kScreenWidth * kScreenHeight, 0x00336699u);
  layer::HeadlessBackend backend(kScreenWidth, kScreenHeight, std::move(screen));
  layer::SetBackend(&backend);
  layer::SetCalendarTime(0);

  bool shown = false, ended = false;
  backend.OnShow([&shown](layer::SurfaceId, const std::uint32_t*, int, int) { shown = true; });
  backend.SetEventSource([&](bool idle, layer::Event& event) {
    if (ended || !(shown || idle || backend.NowMilliseconds() > kLongestRun)) return false;
    ended = true;
    event = layer::Event{};
    event.kind = layer::EventKind::Terminate;
    return true;
  });

  // A window that a preview request can name: each '#' of the input stands for its handle, since
  // handles differ from run to run.
  WNDCLASS parentClass{};
  parentClass.lpfnWndProc = ParentProc;
  parentClass.lpszClassName = "FuzzPreviewParent";
  RegisterClass(&parentClass);
  HWND parent = CreateWindowEx(0, "FuzzPreviewParent", "Display settings", WS_POPUP | WS_VISIBLE, 0,
                               0, 4, 2, nullptr, nullptr, nullptr, nullptr);
  const std::string handle = std::to_string(reinterpret_cast<std::uintptr_t>(parent));
  std::string line;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '#') {
      line += handle;
    } else {
      line.push_back(static_cast<char>(data[i]));
    }
  }
  WinMain(layer::ProgramInstance(), nullptr, line.data(), SW_SHOW);

  layer::testing::Reset();
  layer::SetCalendarTime(std::nullopt);
  layer::SetBackend(nullptr);
  return 0;
}
