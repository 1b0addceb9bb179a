// The X11 host: opens the display, turns a preview request into a window of our layer that stands
// for the given X window, and runs the screen saver's entry over the X11 backend.
#include "platform/host/hosts/x11_host.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/host/hosts/display_run.h"
#include "platform/host/options/host.h"
#include "platform/host/xscreensaver/image_source.h"
#include "platform/host/hosts/preview_parent.h"
#include "platform/host/options/display_request.h"
#include "platform/layer/dialog.h"
#include "platform/layer/layer.h"
#include "platform/layer/x11/x11_backend.h"

namespace {

std::string WindowText(unsigned long window) {
  char text[48];
  std::snprintf(text, sizeof text, "0x%lx", window);
  return text;
}

}  // namespace

int RunX11(const HostOptions& options) {
  DisplayRequest request = DisplayRequestOf(options);
  std::string error;
  DisplaySession session(options);
  std::unique_ptr<layer::X11Backend> opened =
      layer::X11Backend::Open(options.display, {kProgramName, kHostWindowClass}, error);
  if (opened == nullptr) return Fail(kExitFailure, error);
  layer::X11Backend& backend = session.Start(std::move(opened));

  layer::SurfaceId parentSurface = 0;
  RECT parentRect{};
  switch (request.place) {
    case SaverPlace::Request:
      break;
    case SaverPlace::Root: {
      unsigned long window = backend.RootWindowId();
      if (const char* given = std::getenv("XSCREENSAVER_WINDOW"); given != nullptr && *given) {
        if (!ParseWindowId(given, window)) {
          return Fail(kExitFailure,
                      "XSCREENSAVER_WINDOW is not an X window id: \"" + ShownValue(given) + "\"");
        }
      }
      request.window = window;
    }
      [[fallthrough]];
    case SaverPlace::GivenWindow: {
      int x = 0, y = 0, width = 0, height = 0;
      parentSurface = backend.AdoptWindow(request.window, x, y, width, height, error);
      if (parentSurface == 0) {
        return Fail(kExitFailure, "cannot preview in " + WindowText(request.window) + ": " + error);
      }
      backend.UseScreenshotOf(request.window);
      parentRect = RECT{x, y, x + width, y + height};
      break;
    }
    case SaverPlace::OwnWindow: {
      // The screen as it is before our window covers part of it.
      backend.FreezeScreen();
      parentRect = OwnWindowRect(options.geometry, backend.ScreenWidth(), backend.ScreenHeight());
      const bool fromUser = options.geometry.sized || options.geometry.placed;
      parentSurface = backend.CreateHostWindow(
          parentRect.left, parentRect.top, parentRect.right - parentRect.left,
          parentRect.bottom - parentRect.top, fromUser, "Zorvan");
      break;
    }
  }
  // Under XScreenSaver the saver starts from what XScreenSaver's settings let it show.
  session.PutInFront(XScreenSaverImageSource(request, backend.HasScreenshot(), session.Front()));
  // The preview follows its parent's size: the daemon's window, the settings' preview, our own
  // window under the window manager.
  HWND parent = parentSurface != 0
                    ? layer::AdoptSurface(parentSurface, parentRect, PreviewParentProc)
                    : nullptr;

  const DisplayRun run = session.Run(parent);
  ReportFrames(options, run, backend.FramesShown(),
               backend.UsesSharedMemory() ? "shared memory" : "XPutImage");
  return session.Finish(run);
}
