// RandR monitors for the X11 tests.
#include "tests/support/x11_monitors.h"

#include <X11/extensions/Xrandr.h>

namespace x11test {

// Asks the server for its RandR version and defines monitors on the root window. HasMonitors
// belongs before SetMonitor, which checks no version itself; 1.5 compares as 1 * 100 + 5 = 105.
bool HasMonitors(Display* display) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  return XRRQueryExtension(display, &eventBase, &errorBase) &&
         XRRQueryVersion(display, &major, &minor) && major * 100 + minor >= 105;
}

void SetMonitor(Display* display, const char* name, int x, int y, int width, int height,
                bool primary, bool takesOutput) {
  XRRScreenResources* resources = XRRGetScreenResources(display, DefaultRootWindow(display));
  RROutput output = None;
  // Copied to a local because the list is freed on the next line; monitor.outputs points at this
  // local, which lasts until XRRSetMonitor has sent it.
  if (takesOutput && resources != nullptr && resources->noutput > 0) output = resources->outputs[0];
  if (resources != nullptr) XRRFreeScreenResources(resources);
  XRRMonitorInfo monitor{};
  if (output != None) {
    monitor.noutput = 1;
    monitor.outputs = &output;
  }
  monitor.name = XInternAtom(display, name, False);
  monitor.primary = primary;
  monitor.x = x;
  monitor.y = y;
  monitor.width = width;
  monitor.height = height;
  monitor.mwidth = width / 4;  // 0.25 mm a pixel
  monitor.mheight = height / 4;
  XRRSetMonitor(display, DefaultRootWindow(display), &monitor);
  XSync(display, False);
}

}  // namespace x11test
