// The X11 host: runs the screen saver's entry on a real X display, with the Windows command line
// or XScreenSaver's (-root, -window, -window-id ID, -fps, -geometry).
#pragma once

#include <string>

#include "platform/host/options/options.h"

// Exit code of the run: the entry's result, or -1 when the display or the window cannot be used.
int RunX11(const HostOptions& options);
