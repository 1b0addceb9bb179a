// The Wayland backend: the outputs of a wlroots compositor or KWin captured into one screen to
// read, layer-shell surfaces over every output for the full-screen saver and xdg toplevels for
// other windows, Wayland input as layer events, a monotonic clock, and a request to end (while the
// host listens for one, platform/layer/termination.h) as the Terminate event.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/layer/backend.h"

namespace layer {

// Who the backend works for: the name of its messages and of its surfaces' namespace, and the
// class of the host's own window.
struct WaylandIdentity {
  std::string name;
  std::string hostWindowClass;
};

// What a run needs of the compositor beyond windows of its own.
struct WaylandNeeds {
  bool layerShell = false;  // full-screen surfaces over every output
  bool screenCopy = false;  // the screen's pixels
};

// Why Open gave no backend.
enum class WaylandOpenFailure {
  None,
  NoCompositor,    // none to connect to, or none that answers
  Lacking,         // the compositor lacks some of what the run needs
  ScreenTooLarge,  // its outputs make a screen larger than one picture
  KwinRead,        // KWin's screenshot service did not give the screen
};

class WaylandBackend : public Backend {
 public:
  // Connects to $WAYLAND_DISPLAY. Null when it cannot, with why in `failure` and a one-line reason
  // in `error` (for Lacking: "the Wayland compositor lacks ..." with what of `needs`).
  static std::unique_ptr<WaylandBackend> Open(const WaylandIdentity& program,
                                              const WaylandNeeds& needs,
                                              WaylandOpenFailure& failure, std::string& error);
  ~WaylandBackend() override;
  WaylandBackend(const WaylandBackend&) = delete;
  WaylandBackend& operator=(const WaylandBackend&) = delete;

  // A top-level window of the host's own, which the compositor sizes: its new sizes arrive as
  // SurfaceResized, its closing as SurfaceDestroyed. Black where nothing covers it. It is
  // destroyed with the backend.
  SurfaceId CreateHostWindow(int width, int height, const std::string& title);
  // Captures the screen as it is now and reads that from then on, so that windows the host shows
  // before the saver starts do not end up in its picture.
  void FreezeScreen();
  // Lets go of the frozen screen once it has been read whole, as the saver's snapshot reads it;
  // later reads find a black screen. For runs that read the screen once.
  void ForgetScreenOnceRead();
  std::int64_t FramesShown() const;

  int ScreenWidth() override;
  int ScreenHeight() override;
  void ReadScreen(int x, int y, int width, int height, std::uint32_t* out) override;
  SurfaceId CreateSurface(const SurfaceSpec& surfaceSpec) override;
  void DestroySurface(SurfaceId surface) override;
  void ShowSurface(SurfaceId surface, const std::uint32_t* pixels, int width, int height) override;
  // Memory of the backend's own at first; where one buffer is a surface's whole picture upright,
  // BeginDrawing lends the buffer that the compositor does not hold in its place.
  std::uint32_t* LendSurfaceMemory(SurfaceId surface, int width, int height) override;
  void ShowSurfaceRows(SurfaceId surface, const std::uint32_t* pixels, int width, int height,
                       int firstRow, int endRow) override;
  DrawingMemory BeginDrawing(SurfaceId surface) override;
  void SetCursorVisible(bool visible) override;
  // Wayland shows no client another client's windows: none.
  SurfaceId FindSurface(const std::string& className, const std::string& title) override;
  // The compositor alone stacks windows: nothing to do.
  void RaiseSurface(SurfaceId surface) override;
  bool PointerPosition(int& x, int& y) override;
  // A box goes on the whole screen: where the outputs lie is the compositor's to say.
  bool MonitorArea(int&, int&, int&, int&) override { return false; }
  void Pause(std::int64_t milliseconds) override;
  std::int64_t NowMilliseconds() override;
  bool WaitEvent(std::int64_t deadline, Event& event) override;

  struct Impl;

 private:
  explicit WaylandBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace layer
