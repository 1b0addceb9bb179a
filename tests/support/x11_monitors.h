// RandR 1.5 monitors on a test's X server, for what is placed on a monitor rather than the
// screen. Apart from the other helpers: Xrandr's headers name a type Picture, as the host does.
#pragma once

#include <X11/Xlib.h>

namespace x11test {

// Whether the server has RandR 1.5, which has monitors.
bool HasMonitors(Display* display);
// Defines (or redefines) the monitor NAME as that rectangle of the root window. The one that
// `takesOutput` takes the server's output, whose own monitor (the whole screen) it replaces; the
// others have no output.
void SetMonitor(Display* display, const char* name, int x, int y, int width, int height,
                bool primary, bool takesOutput);

}  // namespace x11test
