// The Wayland host: connects to the compositor with what the request needs of it, keeps a second
// full-screen saver from starting, and runs the screen saver's entry over the Wayland backend.
#include "platform/host/hosts/wayland_host.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/host/hosts/display_run.h"
#include "platform/host/options/host.h"
#include "platform/host/hosts/preview_parent.h"
#include "platform/host/hosts/saver_lock.h"
#include "platform/host/options/display_request.h"
#include "platform/layer/layer.h"
#include "platform/layer/wayland/wayland_backend.h"
#include "platform/scrnsave/command_line.h"

int RunWayland(const HostOptions& options) {
  // What Wayland cannot do (another program's window, the root) the options refused already.
  const DisplayRequest request = DisplayRequestOf(options);
  const bool fullScreen =
      request.place == SaverPlace::Request && options.request.request == SaverRequest::Save;
  const bool ownWindow = request.place == SaverPlace::OwnWindow;

  // One full-screen saver at a time: a second ends at once, as when its window exists already.
  SaverLock lock;
  if (fullScreen) {
    const std::string path =
        SaverLockPath(std::getenv("XDG_RUNTIME_DIR"), std::getenv("WAYLAND_DISPLAY"));
    if (!path.empty()) {
      lock = TakeSaverLock(path);
      if (lock.heldElsewhere) return 0;
      if (lock.file < 0) Warn(lock.error + "; a second saver is not kept from starting");
    }
  }

  DisplaySession session(options);
  layer::WaylandNeeds needs;
  needs.layerShell = fullScreen;
  needs.screenCopy = fullScreen || ownWindow;
  layer::WaylandOpenFailure failure = layer::WaylandOpenFailure::None;
  std::string error;
  std::unique_ptr<layer::WaylandBackend> opened =
      layer::WaylandBackend::Open({kProgramName, kHostWindowClass}, needs, failure, error);
  switch (failure) {
    case layer::WaylandOpenFailure::None:
      break;
    case layer::WaylandOpenFailure::Lacking:
      return Fail(kExitHostError,
                  error +
                      "; the saver needs a wlroots compositor such as sway, labwc, river or "
                      "Hyprland, or KDE Plasma's KWin");
    case layer::WaylandOpenFailure::KwinRead:
      return Fail(kExitHostError, error);
    case layer::WaylandOpenFailure::NoCompositor:
    case layer::WaylandOpenFailure::ScreenTooLarge:
      return Fail(kExitFailure, error);
  }
  if ((fullScreen || ownWindow) && (opened->ScreenWidth() <= 0 || opened->ScreenHeight() <= 0)) {
    return Fail(kExitFailure, "the Wayland compositor has no output to show the saver on");
  }
  layer::WaylandBackend& backend = session.Start(std::move(opened));

  // The screen as it is before any window of ours covers part of it.
  if (fullScreen || ownWindow) backend.FreezeScreen();
  if (fullScreen) backend.ForgetScreenOnceRead();
  HWND parent = nullptr;
  if (ownWindow) {
    // The toplevel asks for -geometry's size; where it goes is the compositor's choice.
    const RECT size = OwnWindowRect(options.geometry, 0, 0);
    const layer::SurfaceId host =
        backend.CreateHostWindow(size.right - size.left, size.bottom - size.top, "Zorvan");
    parent = layer::AdoptSurface(host, RECT{0, 0, size.right - size.left, size.bottom - size.top},
                                 PreviewParentProc);
  }

  const DisplayRun run = session.Run(parent);
  ReportFrames(options, run, backend.FramesShown(), "wl_shm");
  const int exitCode = session.Finish(run);
  ReleaseSaverLock(lock);
  return exitCode;
}
