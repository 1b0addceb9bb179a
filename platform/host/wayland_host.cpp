// The Wayland host: connects to the compositor with what the request needs of it, keeps a second
// full-screen saver from starting, and runs the screen saver's entry over the Wayland backend.
#include "platform/host/wayland_host.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "platform/host/display_run.h"
#include "platform/host/host.h"
#include "platform/host/preview_parent.h"
#include "platform/host/saver_lock.h"
#include "platform/host/x11_request.h"
#include "platform/layer/dialog.h"
#include "platform/layer/layer.h"
#include "platform/layer/termination.h"
#include "platform/layer/wayland/wayland_backend.h"
#include "platform/scrnsave/command_line.h"

namespace {

constexpr int kOwnWindowWidth = 1280, kOwnWindowHeight = 720;

}  // namespace

int RunWayland(const HostOptions& options) {
  const X11Request request = X11RequestOf(options);
  std::string error;
  const bool passThrough = request.kind == X11Request::Kind::PassThrough;
  if (request.kind == X11Request::Kind::Preview || request.kind == X11Request::Kind::Root ||
      (passThrough && options.request.request == SaverRequest::Preview)) {
    const char* asked = request.kind == X11Request::Kind::Root ? "-root"
                        : request.windowIdOption               ? "-window-id"
                                                               : "/p";
    return Fail(kExitHostError, std::string(asked) +
                                    " needs another program's window, which Wayland does not give "
                                    "to a client (-window shows the saver in a window of its own)");
  }
  const bool fullScreen = passThrough && options.request.request == SaverRequest::Save;
  const bool ownWindow = request.kind == X11Request::Kind::OwnWindow;

  // One full-screen saver at a time: a second ends at once, as when its window exists already.
  SaverLock lock;
  if (fullScreen) {
    const std::string path =
        SaverLockPath(std::getenv("XDG_RUNTIME_DIR"), std::getenv("WAYLAND_DISPLAY"));
    if (!path.empty()) {
      lock = TakeSaverLock(path);
      if (lock.heldElsewhere) return 0;
      if (lock.file < 0) Fail(0, lock.error + "; a second saver is not kept from starting");
    }
  }

  std::signal(SIGPIPE, SIG_IGN);
  // However the run ends, a signal that asked for the end ends the program by itself, once the
  // backend (declared after this) is gone.
  const termination::EndIfRequestedAtExit endBySignal;
  layer::WaylandNeeds needs;
  needs.layerShell = fullScreen;
  needs.screenCopy = fullScreen || ownWindow;
  std::string missing;
  std::unique_ptr<layer::WaylandBackend> backend =
      layer::WaylandBackend::Open({kProgramName, kHostWindowClass}, needs, error, missing);
  if (backend == nullptr) return Fail(missing.empty() ? kExitFailure : kExitHostError, error);
  if ((fullScreen || ownWindow) && (backend->ScreenWidth() <= 0 || backend->ScreenHeight() <= 0)) {
    return Fail(kExitFailure, "the Wayland compositor has no output to show the saver on");
  }
  backend->CatchTerminationSignals();
  layer::SetBackend(backend.get());
  layer::SetCalendarTime(options.time);
  std::unique_ptr<FrameRateOverlay> overlay = FrameRateOverlayOver(*backend, options);

  // The screen as it is before any window of ours covers part of it.
  if (fullScreen || ownWindow) backend->FreezeScreen();
  HWND parent = nullptr;
  if (ownWindow) {
    const layer::SurfaceId host =
        backend->CreateHostWindow(kOwnWindowWidth, kOwnWindowHeight, "Zorvan");
    parent =
        layer::AdoptSurface(host, RECT{0, 0, kOwnWindowWidth, kOwnWindowHeight}, PreviewParentProc);
  }

  const DisplayRun run = RunSaver(*backend, parent, options);
  ReportFrames(options, run, backend->FramesShown(), "wl_shm");
  const int screenWidth = backend->ScreenWidth(), screenHeight = backend->ScreenHeight();
  layer::SetBackend(nullptr);
  overlay.reset();
  backend.reset();
  ReleaseSaverLock(lock);
  return ExitCodeOf(run, screenWidth, screenHeight);
}
