// A display host's request: where the saver runs, from XScreenSaver's options or the screen-saver
// request (/p ID), read without a display.
#pragma once

#include "platform/host/options/options.h"

// Where a display host runs the saver (Wayland takes no preview and no root: the options refuse
// them there).
struct DisplayRequest {
  // Request: the request goes to the entry unchanged (/s, /c, /a, nothing, or a malformed /p);
  // GivenWindow: a preview in the X window `window` (/p ID or -window-id ID).
  SaverPlace place = SaverPlace::Request;
  unsigned long window = 0;
  bool windowIdOption = false;  // the window came with -window-id: XScreenSaver's preview
};

// A display host's reading of parsed options. A preview of a handle that is no X window id (0, more
// than 32 bits) goes to the entry, which refuses it.
DisplayRequest DisplayRequestOf(const HostOptions& options);
