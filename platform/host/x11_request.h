// The X11 host's request: the Windows forms (/p ID) and XScreenSaver's options (-root, -window,
// -window-id ID, -fps), read without a display.
#pragma once

#include <string>

// What the request asks of the X11 host.
struct X11Request {
  enum class Kind {
    PassThrough,  // handed to the entry unchanged: /s, /c, /a, nothing, or a malformed /p
    Preview,      // a preview in the X window `window` (/p ID, -window-id ID)
    Root,         // XScreenSaver's -root: $XSCREENSAVER_WINDOW, else the root window
    OwnWindow,    // XScreenSaver's -window: a window of our own
  };
  Kind kind = Kind::PassThrough;
  unsigned long window = 0;
  bool fps = false;             // XScreenSaver's -fps: report frames per second at the end
  bool windowIdOption = false;  // the window came with -window-id: XScreenSaver's preview
};

// False with a one-line reason for a malformed XScreenSaver option (a missing or bad window id).
bool ParseX11Request(const std::string& request, X11Request& parsed, std::string& error);
// An X window id in hexadecimal (0x...) or decimal; false when `text` is neither.
bool ParseWindowId(const std::string& text, unsigned long& window);
