// The capture alone on X11, beside which bench/present_table.sh puts the saver's start-up: the
// whole root window of $DISPLAY read once with XGetImage, as a program that reads the screen
// would, and nothing else.
// Usage: zorvan_root_read
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "zorvan_root_read: no X display\n");
    return 2;
  }
  const int screen = DefaultScreen(display);
  XImage* image =
      XGetImage(display, RootWindow(display, screen), 0, 0,
                static_cast<unsigned>(DisplayWidth(display, screen)),
                static_cast<unsigned>(DisplayHeight(display, screen)), AllPlanes, ZPixmap);
  if (image == nullptr) return 1;
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}
