// The X11 backend: the X screen to read, X windows as surfaces, X input as layer events, a
// monotonic clock, and a request to end (while the host listens for one,
// platform/layer/termination.h) as the Terminate event. It does not offer: memory to draw
// into where the server has no shared memory (MIT-SHM missing, a server on another machine) or
// the window's visual does not take 0x00RRGGBB as it stands (then every picture is converted and
// put whole, a band of rows as well), nor a virtual clock (a pause sleeps).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/layer/backend.h"

namespace layer {

// Who the backend works for: the instance name of the program's windows (and of its one message
// of its own, a lost connection), and the class of the host's own window.
struct ProgramIdentity {
  std::string name;
  std::string hostWindowClass;
};

class X11Backend : public Backend {
 public:
  // Connects to `displayName` (empty: $DISPLAY). Null with a one-line reason in `error` when the
  // display cannot be opened or offers no visual we can draw with.
  static std::unique_ptr<X11Backend> Open(const std::string& displayName,
                                          const ProgramIdentity& program, std::string& error);
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  // A window of another program (or the root) as a surface that the layer can adopt; its
  // destruction arrives as SurfaceDestroyed, a change of its size (not the root's) as
  // SurfaceResized. 0 with a reason when there is no such window.
  SurfaceId AdoptWindow(unsigned long window, int& x, int& y, int& width, int& height,
                        std::string& error);
  // A decorated top-level window of the host's own, closed by the window manager's close box
  // (that arrives as SurfaceDestroyed) and resized by the user (SurfaceResized). It is destroyed
  // with the backend. At (left, top) on the root; `fromUser`: the size and place are the user's own
  // (-geometry), which a window manager keeps, rather than the program's suggestion.
  SurfaceId CreateHostWindow(int left, int top, int width, int height, bool fromUser,
                             const std::string& title);
  // Reads the screen from this window's `_SCREENSAVER_SCREENSHOT` pixmap when it has one.
  void UseScreenshotOf(unsigned long window);
  // Whether that window has one: the saver is then XScreenSaver's, which blanked the screen.
  bool HasScreenshot();
  // Keeps a copy of the screen as it is now and reads that from then on, so that windows the
  // host shows before the saver starts do not end up in its picture.
  void FreezeScreen();
  unsigned long RootWindowId() const;

  bool UsesSharedMemory() const;
  // Frames in SysV segments even where the server would map descriptors, as older servers need.
  void UseSysVSegments();
  std::int64_t FramesShown() const;

  int ScreenWidth() override;
  int ScreenHeight() override;
  void ReadScreen(int x, int y, int width, int height, std::uint32_t* out) override;
  SurfaceId CreateSurface(const SurfaceSpec& surfaceSpec) override;
  void DestroySurface(SurfaceId surface) override;
  void ShowSurface(SurfaceId surface, const std::uint32_t* pixels, int width, int height) override;
  // The shared image of a surface whose visual takes 0x00RRGGBB as it stands.
  std::uint32_t* LendSurfaceMemory(SurfaceId surface, int width, int height) override;
  void ShowSurfaceRows(SurfaceId surface, const std::uint32_t* pixels, int width, int height,
                       int firstRow, int endRow) override;
  DrawingMemory BeginDrawing(SurfaceId surface) override;
  void SetCursorVisible(bool visible) override;
  SurfaceId FindSurface(const std::string& className, const std::string& title) override;
  void RaiseSurface(SurfaceId surface) override;
  bool PointerPosition(int& x, int& y) override;
  bool MonitorArea(int& x, int& y, int& width, int& height) override;
  void Pause(std::int64_t milliseconds) override { PauseThread(milliseconds); }
  std::int64_t NowMilliseconds() override;
  bool WaitEvent(std::int64_t deadline, Event& event) override;

  struct Impl;

 private:
  explicit X11Backend(std::unique_ptr<Impl> impl);
  unsigned long ScreenshotPixmap(int& width, int& height);
  std::unique_ptr<Impl> impl_;
};

}  // namespace layer
