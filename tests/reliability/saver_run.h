// Whole runs of the saver over the headless backend for the reliability tests: a run ends by a
// scripted event after a chosen frame, and reports what it showed and what it left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/episode.h"
#include "platform/layer/allocation_policy.h"
#include "platform/layer/gdi_user_bridge.h"
#include "platform/scrnsave/screen_saver.h"
#include "tests/support/headless_fixture.h"

// The layer's objects that are still alive, by kind; stock objects are not counted.
struct LiveObjects {
  std::map<layer::ObjectType, int> count;

  static LiveObjects Now() {
    LiveObjects live;
    for (layer::ObjectType type :
         {layer::ObjectType::Window, layer::ObjectType::Dc, layer::ObjectType::Bitmap,
          layer::ObjectType::Brush, layer::ObjectType::Pen, layer::ObjectType::Font}) {
      int n = 0;
      layer::ForEachObject(
          type,
          [](void*, layer::Object* object, void* counter) {
            if (!object->stock) ++*static_cast<int*>(counter);
          },
          &n);
      live.count[type] = n;
    }
    return live;
  }
  int Of(layer::ObjectType type) const {
    auto found = count.find(type);
    return found == count.end() ? 0 : found->second;
  }
  bool operator==(const LiveObjects& other) const { return count == other.count; }
};

inline std::ostream& operator<<(std::ostream& out, const LiveObjects& live) {
  static const char* const kNames[] = {"free",    "windows", "contexts", "bitmaps",
                                       "brushes", "pens",    "fonts"};
  for (const auto& [type, n] : live.count) out << kNames[static_cast<int>(type)] << "=" << n << " ";
  return out;
}

// What one run did.
struct RunResult {
  int exitCode = 0;
  int frames = 0;               // frames the backend showed
  int framesAfterClose = 0;     // of them, those shown after the closing event was delivered
  bool closeDelivered = false;  // the closing event was taken by the layer
  bool anySurfaceAlive = false;
  LiveObjects left;  // before the layer is reset
};

class SaverRunTest : public HeadlessTest {
 protected:
  // The closing event for a run, made when it is delivered; `saver` is the surface that showed
  // the last frame, `parent` the preview's parent surface (0 full-screen).
  using MakeEvent = std::function<layer::Event(layer::SurfaceId saver, layer::SurfaceId parent)>;
  // Called for each frame with its number, from 1.
  using FrameWatch =
      std::function<void(int frame, const std::uint32_t* pixels, int width, int height)>;

  struct Plan {
    int screenWidth = 32, screenHeight = 24;
    bool preview = false;
    int previewWidth = 0, previewHeight = 0;  // the parent's client size
    std::int64_t time = 1000;                 // the calendar time that seeds the draws
    int closeAfter = 1;                       // frames shown before the closing event
    MakeEvent close;
    FrameWatch watch;
  };

  // The saver window's surface, before it has shown anything.
  layer::SurfaceId SaverSurface() const {
    for (const auto& [id, state] : backend->Surfaces()) {
      if (state.alive && state.surfaceSpec.className == kSaverWindowClass) return id;
    }
    return 0;
  }

  // A run from a fresh layer and a fresh engine state, as a new process would start it.
  RunResult Run(const Plan& plan) {
    StartScreen(plan.screenWidth, plan.screenHeight);
    episode = Episode{};
    layer::SetCalendarTime(plan.time);
    RunResult result;
    layer::SurfaceId shown = 0, parentSurface = 0;
    backend->OnShow(
        [&](layer::SurfaceId surface, const std::uint32_t* pixels, int width, int height) {
          shown = surface;
          ++result.frames;
          if (result.closeDelivered) ++result.framesAfterClose;
          if (plan.watch) plan.watch(result.frames, pixels, width, height);
        });
    bool terminated = false;
    backend->SetEventSource([&](bool idle, layer::Event& event) {
      if (!result.closeDelivered && result.frames >= plan.closeAfter) {
        result.closeDelivered = true;
        event = plan.close(shown != 0 ? shown : SaverSurface(), parentSurface);
        return true;
      }
      // A run that the closing event did not end (or that went idle) is ended like a signal
      // would end it; the test then sees the frames shown after the close.
      if ((idle || result.frames > plan.closeAfter + 4) && !terminated) {
        terminated = true;
        event = layer::Event{};
        event.kind = layer::EventKind::Terminate;
        return true;
      }
      return false;
    });

    std::string line = "/s";
    if (plan.preview) {
      WNDCLASS parentClass{};
      parentClass.lpfnWndProc = DefWindowProc;
      parentClass.lpszClassName = "DisplaySettings";
      RegisterClass(&parentClass);
      HWND parent =
          CreateWindowEx(0, "DisplaySettings", "Display settings", WS_POPUP | WS_VISIBLE, 0, 0,
                         plan.previewWidth, plan.previewHeight, nullptr, nullptr, nullptr, nullptr);
      EXPECT_NE(parent, nullptr);
      ValidateRect(parent, nullptr);
      parentSurface = layer::SurfaceOfWindow(parent);
      line = "/p " + std::to_string(reinterpret_cast<std::uintptr_t>(parent));
    }
    result.exitCode = WinMain(layer::ProgramInstance(), nullptr, line.data(), SW_SHOW);
    for (const auto& [id, state] : backend->Surfaces()) {
      if (state.alive) result.anySurfaceAlive = true;
    }
    result.left = LiveObjects::Now();
    return result;
  }
};

inline layer::Event KeyPress(layer::SurfaceId saver, layer::SurfaceId) {
  layer::Event event;
  event.kind = layer::EventKind::KeyDown;
  event.surface = saver;
  event.virtualKey = 'A';
  return event;
}

inline layer::Event ParentDestroyed(layer::SurfaceId, layer::SurfaceId parent) {
  layer::Event event;
  event.kind = layer::EventKind::SurfaceDestroyed;
  event.surface = parent;
  return event;
}
