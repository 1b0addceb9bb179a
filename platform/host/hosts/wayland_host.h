// The Wayland host: runs the screen saver's entry on a wlroots compositor or KWin: /s over every
// output, -window in a window of its own, /c and /a in windows; previews in another program's
// window (/p, -window-id, -root) do not exist there, and the options refuse them.
#pragma once

#include "platform/host/options/options.h"

// Exit code of the run: the entry's result; -1 when there is no compositor; 2 for a request that
// Wayland cannot serve, or a compositor that lacks what the saver needs.
int RunWayland(const HostOptions& options);
