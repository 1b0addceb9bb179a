// For bench/x11_cpu.sh: paints the root window of $DISPLAY with a picture in which no two rows,
// and no row and a shifted copy of another, are alike, as on a screen full of detail. Xvfb's
// own screen is black: the saver would find every row the same as every other. The server must
// run with -noreset, or it forgets the picture when we go.
// Usage: zorvan_paint_root
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tools/detail_pixels.h"

namespace {

// The bits of `mask` given `value` from 0 to 255 (its upper bits where the mask is narrower).
unsigned long Channel(unsigned value, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0, bits = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  while (((mask >> (shift + bits)) & 1) != 0) ++bits;
  const unsigned long scaled = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
  return (scaled << shift) & mask;
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "zorvan_paint_root: cannot open the display\n");
    return 2;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
  XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (image == nullptr) return 2;
  image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) *
                                               static_cast<std::size_t>(height)));
  if (image->data == nullptr) return 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t colour = bench::DetailPixel(x, y, width, height);
      XPutPixel(image, x, y,
                Channel(colour >> 16, visual->red_mask) |
                    Channel(colour >> 8 & 0xFF, visual->green_mask) |
                    Channel(colour & 0xFF, visual->blue_mask));
    }
  }
  const Pixmap pixmap = XCreatePixmap(display, root, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), static_cast<unsigned>(depth));
  XPutImage(display, pixmap, DefaultGC(display, screen), image, 0, 0, 0, 0,
            static_cast<unsigned>(width), static_cast<unsigned>(height));
  XDestroyImage(image);
  // The root keeps its background after we go.
  XSetWindowBackgroundPixmap(display, root, pixmap);
  XClearWindow(display, root);
  XFreePixmap(display, pixmap);
  XCloseDisplay(display);
  return 0;
}
