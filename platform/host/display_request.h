// A display host's request: where the saver runs, from XScreenSaver's options or the screen-saver
// request (/p ID), read without a display.
#pragma once

#include "platform/host/options.h"

// What the request asks of a display host (Wayland takes no preview and no root: the options
// refuse them there).
struct DisplayRequest {
  enum class Kind {
    PassThrough,  // handed to the entry unchanged: /s, /c, /a, nothing, or a malformed /p
    Preview,      // a preview in the X window `window` (/p ID, -window-id ID)
    Root,         // XScreenSaver's -root: $XSCREENSAVER_WINDOW, else the root window
    OwnWindow,    // XScreenSaver's -window: a window of our own
  };
  Kind kind = Kind::PassThrough;
  unsigned long window = 0;
  bool windowIdOption = false;  // the window came with -window-id: XScreenSaver's preview
};

// A display host's reading of parsed options. A preview of a handle that is no X window id (0, more
// than 32 bits) goes to the entry, which refuses it.
DisplayRequest DisplayRequestOf(const HostOptions& options);
