// Fuzz target: a saver run (full-screen or preview) over a tiny headless screen, fed the input as
// a script of backend events: keys, buttons, pointer moves, focus changes, exposures, destroyed
// and resized surfaces and signals, each after some frames. Whatever comes, the run ends with 0 (or
// -1 when nothing could be shown), promptly; a key or a button press (not the wheel) on the
// full-screen saver ends it at once.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/episode.h"
#include "platform/layer/headless/headless_backend.h"
#include "platform/layer/layer.h"
#include "platform/layer/testing.h"
#include "platform/scrnsave/screen_saver.h"

namespace {

constexpr int kScreenWidth = 6, kScreenHeight = 4;
constexpr std::size_t kEventBytes = 6;
constexpr int kEventKinds = static_cast<int>(layer::EventKind::SurfaceResized) + 1;  // the last
constexpr std::size_t kMostEvents = 64;  // a longer script is cut: it adds time, not paths
// Frames after the script's end (or after a person's key) that a run may still show: a run that
// shows more has not ended.
constexpr int kFramesToEnd = 200;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

struct ScriptedEvent {
  int afterFrames;
  layer::Event event;
  int target;  // 0 the saver's surface, 1 the preview's parent, 2 none, 3 an unknown one
};

std::vector<ScriptedEvent> ReadScript(const std::uint8_t* data, std::size_t size) {
  std::vector<ScriptedEvent> script;
  for (std::size_t at = 0; at + kEventBytes <= size && script.size() < kMostEvents;
       at += kEventBytes) {
    const std::uint8_t* bytes = data + at;
    ScriptedEvent scripted;
    scripted.afterFrames = bytes[0] % 8;
    scripted.event.kind = static_cast<layer::EventKind>(bytes[1] % kEventKinds);
    scripted.target = (bytes[1] >> 3) % 4;
    scripted.event.x = static_cast<std::int8_t>(bytes[2]);
    scripted.event.y = static_cast<std::int8_t>(bytes[3]);
    scripted.event.width = scripted.event.x;  // a resize's size, from the same bytes
    scripted.event.height = scripted.event.y;
    scripted.event.virtualKey = bytes[4];
    scripted.event.button = bytes[5] % 11;  // none, the nine that X counts, one beyond
    script.push_back(scripted);
  }
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool preview = (data[0] & 1) != 0;
  const std::vector<ScriptedEvent> script = ReadScript(data + 1, size - 1);

  layer::testing::Reset();
  episode = Episode{};
  std::vector<std::uint32_t> screen(kScreenWidth * kScreenHeight, 0x00204060u);
  layer::HeadlessBackend backend(kScreenWidth, kScreenHeight, std::move(screen));
  layer::SetBackend(&backend);
  layer::SetCalendarTime(data[0] >> 1);

  HWND parent = nullptr;
  layer::SurfaceId parentSurface = 0;
  std::string line = "/s";
  if (preview) {
    WNDCLASS parentClass{};
    parentClass.lpfnWndProc = ParentProc;
    parentClass.lpszClassName = "FuzzPreviewParent";
    RegisterClass(&parentClass);
    parent = CreateWindowEx(0, "FuzzPreviewParent", "Display settings", WS_POPUP | WS_VISIBLE, 0, 0,
                            5, 3, nullptr, nullptr, nullptr, nullptr);
    parentSurface = layer::SurfaceOfWindow(parent);
    line = "/p " + std::to_string(reinterpret_cast<std::uintptr_t>(parent));
  }

  int frames = 0, framesSinceNext = 0, framesAfterEnd = 0, framesAfterClosingInput = 0;
  // Looks for events since the last scripted one, and after the script's end: a window resized to
  // nothing shows no frames, so events also come after a number of looks without one.
  constexpr int kLooksForAFrame = 64;
  int looksSinceNext = 0, looksAfterEnd = 0;
  bool closingInputDelivered = false, terminated = false;
  layer::SurfaceId shown = 0;
  std::size_t next = 0;
  backend.OnShow([&](layer::SurfaceId surface, const std::uint32_t*, int, int) {
    shown = surface;
    ++frames;
    ++framesSinceNext;
    if (next >= script.size()) ++framesAfterEnd;
    if (closingInputDelivered) ++framesAfterClosingInput;
  });
  const auto saverSurface = [&]() -> layer::SurfaceId {
    for (const auto& [id, state] : backend.Surfaces()) {
      if (state.alive && state.surfaceSpec.className == kSaverWindowClass) return id;
    }
    return shown;
  };
  backend.SetEventSource([&](bool idle, layer::Event& event) {
    ++looksSinceNext;
    if (next < script.size() && (idle || framesSinceNext >= script[next].afterFrames ||
                                 looksSinceNext > kLooksForAFrame * script[next].afterFrames)) {
      const ScriptedEvent& scripted = script[next++];
      framesSinceNext = looksSinceNext = 0;
      event = scripted.event;
      const layer::SurfaceId saver = saverSurface();
      switch (scripted.target) {
        case 0:
          event.surface = saver;
          break;
        case 1:
          event.surface = parentSurface;
          break;
        case 2:
          event.surface = 0;
          break;
        default:
          event.surface = 999;
          break;
      }
      // Buttons 4 to 7 are the wheel, which passes on; there is no message for a tenth.
      const bool press = event.kind == layer::EventKind::ButtonDown &&
                         (event.button == 1 || event.button == 2 || event.button == 3 ||
                          event.button == 8 || event.button == 9);
      const bool closing = event.kind == layer::EventKind::KeyDown || press;
      if (!preview && closing && saver != 0 && event.surface == saver) {
        closingInputDelivered = true;
      }
      return true;
    }
    // The script is over: a signal ends what is left.
    if (next >= script.size()) ++looksAfterEnd;
    if (next >= script.size() && (idle || framesAfterEnd >= 1 || looksAfterEnd > kLooksForAFrame) &&
        !terminated) {
      terminated = true;
      event = layer::Event{};
      event.kind = layer::EventKind::Terminate;
      return true;
    }
    return false;
  });

  const int result = WinMain(layer::ProgramInstance(), nullptr, line.data(), SW_SHOW);
  // A key or a button on the full-screen saver ends it before its next frame.
  if (framesAfterClosingInput > 0) std::abort();
  // The run ended soon after its script did, with one of its two codes.
  if (framesAfterEnd > kFramesToEnd) std::abort();
  if (result != 0 && !(result == -1 && frames == 0)) std::abort();
  for (const auto& [id, state] : backend.Surfaces()) {
    if (state.alive && id != parentSurface) std::abort();  // a saver window outlived the run
  }

  layer::testing::Reset();
  layer::SetCalendarTime(std::nullopt);
  layer::SetBackend(nullptr);
  return 0;
}
