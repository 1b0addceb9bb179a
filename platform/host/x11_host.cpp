// The X11 host: opens the display, turns a preview request into a window of our layer that stands
// for the given X window, and runs the screen saver's entry over the X11 backend.
#include "platform/host/x11_host.h"

#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/host/display_run.h"
#include "platform/host/host.h"
#include "platform/host/image_source.h"
#include "platform/host/preview_parent.h"
#include "platform/host/x11_request.h"
#include "platform/layer/dialog.h"
#include "platform/layer/layer.h"
#include "platform/layer/termination.h"
#include "platform/layer/x11/x11_backend.h"

namespace {

constexpr int kOwnWindowWidth = 1280, kOwnWindowHeight = 720;

std::string WindowText(unsigned long window) {
  char text[48];
  std::snprintf(text, sizeof text, "0x%lx", window);
  return text;
}

// The -window window on a screen of that size: 1280x720 at the top left unless -geometry says
// otherwise; an offset after '-' counts from the right or bottom edge, as in X's geometry.
RECT OwnWindowRect(const WindowGeometry& geometry, int screenWidth, int screenHeight) {
  const int width = geometry.sized ? geometry.width : kOwnWindowWidth;
  const int height = geometry.sized ? geometry.height : kOwnWindowHeight;
  int left = 0, top = 0;
  if (geometry.placed) {
    left = geometry.fromRight ? screenWidth - width - geometry.x : geometry.x;
    top = geometry.fromBottom ? screenHeight - height - geometry.y : geometry.y;
  }
  return RECT{left, top, left + width, top + height};
}

}  // namespace

int RunX11(const HostOptions& options) {
  X11Request request = X11RequestOf(options);
  std::string error;

  // A write to a connection that the server has closed must fail and be reported as the lost
  // display, not end the program silently.
  std::signal(SIGPIPE, SIG_IGN);
  // However the run ends, a signal that asked for the end ends the program by itself, once the
  // backend (declared after this) is gone.
  const termination::EndIfRequestedAtExit endBySignal;
  std::unique_ptr<layer::X11Backend> backend =
      layer::X11Backend::Open(options.display, {kProgramName, kHostWindowClass}, error);
  if (backend == nullptr) return Fail(kExitFailure, error);
  backend->CatchTerminationSignals();
  layer::SetBackend(backend.get());
  layer::SetCalendarTime(options.time);
  // -fps: the frame rate drawn over the saver's frames, by a backend in front of the display's.
  std::unique_ptr<FrameRateOverlay> overlay = FrameRateOverlayOver(*backend, options);

  layer::SurfaceId parentSurface = 0;
  RECT parentRect{};
  switch (request.kind) {
    case X11Request::Kind::PassThrough:
      break;
    case X11Request::Kind::Root: {
      unsigned long window = backend->RootWindowId();
      if (const char* given = std::getenv("XSCREENSAVER_WINDOW"); given != nullptr && *given) {
        if (!ParseWindowId(given, window)) {
          layer::SetBackend(nullptr);
          return Fail(kExitFailure,
                      "XSCREENSAVER_WINDOW is not an X window id: \"" + ShownValue(given) + "\"");
        }
      }
      request.window = window;
    }
      [[fallthrough]];
    case X11Request::Kind::Preview: {
      int x = 0, y = 0, width = 0, height = 0;
      parentSurface = backend->AdoptWindow(request.window, x, y, width, height, error);
      if (parentSurface == 0) {
        layer::SetBackend(nullptr);
        return Fail(kExitFailure, "cannot preview in " + WindowText(request.window) + ": " + error);
      }
      backend->UseScreenshotOf(request.window);
      parentRect = RECT{x, y, x + width, y + height};
      break;
    }
    case X11Request::Kind::OwnWindow: {
      // The screen as it is before our window covers part of it.
      backend->FreezeScreen();
      parentRect = OwnWindowRect(options.geometry, backend->ScreenWidth(), backend->ScreenHeight());
      const bool fromUser = options.geometry.sized || options.geometry.placed;
      parentSurface = backend->CreateHostWindow(
          parentRect.left, parentRect.top, parentRect.right - parentRect.left,
          parentRect.bottom - parentRect.top, fromUser, "Zorvan");
      break;
    }
  }
  // Under XScreenSaver the saver starts from what XScreenSaver's settings let it show.
  layer::Backend& front = overlay ? static_cast<layer::Backend&>(*overlay) : *backend;
  const std::unique_ptr<layer::Backend> imageSource =
      XScreenSaverImageSource(request, backend->HasScreenshot(), front);
  if (imageSource) layer::SetBackend(imageSource.get());
  // The preview follows its parent's size: the daemon's window, the settings' preview, our own
  // window under the window manager.
  HWND parent = parentSurface != 0
                    ? layer::AdoptSurface(parentSurface, parentRect, PreviewParentProc)
                    : nullptr;

  const DisplayRun run = RunSaver(*backend, parent, options);
  ReportFrames(options, run, backend->FramesShown(),
               backend->UsesSharedMemory() ? "shared memory" : "XPutImage");
  const int screenWidth = backend->ScreenWidth(), screenHeight = backend->ScreenHeight();
  layer::SetBackend(nullptr);
  overlay.reset();
  backend.reset();
  return ExitCodeOf(run, screenWidth, screenHeight);
}
