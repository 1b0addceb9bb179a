// The headless backend: a picture as the screen, surfaces in memory, a virtual clock, and
// events that a host or a test scripts. It does not offer: memory of its own to draw into (every
// picture goes to the show handler whole, a band of rows as well), other programs' windows
// (nothing to find, nothing to raise), or a pointer.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/layer/backend.h"

namespace layer {

class HeadlessBackend : public Backend {
 public:
  // `screen`: width x height pixels, top row first, 0x00RRGGBB.
  HeadlessBackend(int width, int height, std::vector<std::uint32_t> screen);

  // Called for every picture that a surface shows.
  using ShowHandler =
      std::function<void(SurfaceId surface, const std::uint32_t* pixels, int width, int height)>;
  void OnShow(ShowHandler handler) { showHandler_ = std::move(handler); }
  // Asked for the next event whenever the layer looks for one; `idle` when nothing else could
  // ever happen (no timer runs). Without an answer an idle wait ends the program.
  using EventSource = std::function<bool(bool idle, Event& event)>;
  void SetEventSource(EventSource source) { eventSource_ = std::move(source); }
  void QueueEvent(const Event& event) { queued_.push_back(event); }
  // Lets go of the screen's picture once it has been read whole, as the saver's snapshot reads
  // it; later reads find a black screen. For runs that read the screen once.
  void ForgetScreenOnceRead() { forgetScreenOnceRead_ = true; }
  // Time that the program spends working: the clock moves on at once.
  void Advance(std::int64_t milliseconds) { now_ += milliseconds; }

  struct SurfaceState {
    SurfaceSpec surfaceSpec;
    bool alive = true;
    int shown = 0;
  };
  const std::map<SurfaceId, SurfaceState>& Surfaces() const { return surfaces_; }
  bool CursorVisible() const { return cursorVisible_; }

  int ScreenWidth() override { return width_; }
  int ScreenHeight() override { return height_; }
  void ReadScreen(int x, int y, int width, int height, std::uint32_t* out) override;
  SurfaceId CreateSurface(const SurfaceSpec& surfaceSpec) override;
  void DestroySurface(SurfaceId surface) override;
  void ShowSurface(SurfaceId surface, const std::uint32_t* pixels, int width, int height) override;
  std::uint32_t* LendSurfaceMemory(SurfaceId, int, int) override { return nullptr; }
  void ShowSurfaceRows(SurfaceId surface, const std::uint32_t* pixels, int width, int height, int,
                       int) override {
    ShowSurface(surface, pixels, width, height);
  }
  DrawingMemory BeginDrawing(SurfaceId) override { return DrawingMemory{}; }
  void SetCursorVisible(bool visible) override { cursorVisible_ = visible; }
  SurfaceId FindSurface(const std::string&, const std::string&) override { return 0; }
  void RaiseSurface(SurfaceId) override {}
  bool PointerPosition(int&, int&) override { return false; }
  bool MonitorArea(int&, int&, int&, int&) override { return false; }
  void Pause(std::int64_t milliseconds) override { now_ += milliseconds; }
  std::int64_t NowMilliseconds() override { return now_; }
  bool WaitEvent(std::int64_t deadline, Event& event) override;

 private:
  int width_, height_;
  std::vector<std::uint32_t> screen_;  // empty once forgotten
  bool forgetScreenOnceRead_ = false;
  std::map<SurfaceId, SurfaceState> surfaces_;
  SurfaceId nextSurface_ = 1;
  std::int64_t now_ = 0;
  bool cursorVisible_ = true;
  ShowHandler showHandler_;
  EventSource eventSource_;
  std::deque<Event> queued_;
};

}  // namespace layer
