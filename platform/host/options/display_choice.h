// The display system that a display host runs on: the one asked for, else the one that the
// environment offers.
#pragma once

#include "platform/host/options/options.h"

// Wayland for --wayland, X11 for --x11; else Wayland where a Wayland display is named and no X
// display is, else X11. `waylandDisplay` and `xDisplay` are $WAYLAND_DISPLAY and the X display
// asked for (-display NAME, else $DISPLAY), nullptr or empty when there is none. Never Automatic.
DisplaySystem ChooseDisplaySystem(DisplaySystem asked, const char* waylandDisplay,
                                  const char* xDisplay);
