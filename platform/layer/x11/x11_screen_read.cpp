// The picture that the saver starts from: the X screen as it is, as it was when the host froze
// it, or the screenshot that XScreenSaver keeps on its window, read into 0x00RRGGBB.
#include "platform/layer/x11/x11_internal.h"

#include <X11/Xatom.h>

#include <algorithm>

namespace layer {
namespace {

constexpr int kScreenReadBandPixels = 256 * 1024;

}  // namespace

void X11Backend::UseScreenshotOf(unsigned long window) {
  impl_->screenshotOf = window;
}

// The screen as it was before the saver's host blanked it, when that host kept one: the pixmap
// in the window's property, of the screen's depth; 0 when there is none.
unsigned long X11Backend::ScreenshotPixmap(int& width, int& height) {
  Impl& impl = *impl_;
  if (impl.screenshotOf == 0) return 0;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool read = Checked(impl.display, [&] {
    XGetWindowProperty(impl.display, impl.screenshotOf, impl.screenshotAtom, 0, 1, False, XA_PIXMAP,
                       &type, &format, &count, &after, &data);
  });
  Pixmap found = 0;
  if (read && type == XA_PIXMAP && format == 32 && count == 1 && data != nullptr) {
    const Pixmap pixmap = static_cast<Pixmap>(*reinterpret_cast<unsigned long*>(data));
    Window rootOfPixmap = 0;
    int px = 0, py = 0;
    unsigned pw = 0, ph = 0, border = 0, pixmapDepth = 0;
    const bool known = Checked(impl.display, [&] {
      XGetGeometry(impl.display, pixmap, &rootOfPixmap, &px, &py, &pw, &ph, &border, &pixmapDepth);
    });
    if (known && static_cast<int>(pixmapDepth) == impl.depth) {
      found = pixmap;
      width = static_cast<int>(pw);
      height = static_cast<int>(ph);
    }
  }
  if (data != nullptr) XFree(data);
  return found;
}

bool X11Backend::HasScreenshot() {
  int width = 0, height = 0;
  return ScreenshotPixmap(width, height) != 0;
}

void X11Backend::FreezeScreen() {
  Impl& x = *impl_;
  if (x.frozenScreen != 0) return;
  const unsigned width = static_cast<unsigned>(ScreenWidth());
  const unsigned height = static_cast<unsigned>(ScreenHeight());
  x.frozenScreen = XCreatePixmap(x.display, x.root, width, height, static_cast<unsigned>(x.depth));
  XGCValues values{};
  values.subwindow_mode = IncludeInferiors;
  GC copier = XCreateGC(x.display, x.root, GCSubwindowMode, &values);
  XCopyArea(x.display, x.root, x.frozenScreen, copier, 0, 0, width, height, 0, 0);
  XFreeGC(x.display, copier);
  XSync(x.display, False);
}

void X11Backend::ReadScreen(int x, int y, int width, int height, std::uint32_t* out) {
  Impl& impl = *impl_;
  std::fill(out, out + static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0), 0u);
  if (width <= 0 || height <= 0) return;

  Drawable source = impl.frozenScreen != 0 ? impl.frozenScreen : impl.root;
  int sourceWidth = ScreenWidth(), sourceHeight = ScreenHeight();
  if (const Pixmap screenshot = ScreenshotPixmap(sourceWidth, sourceHeight)) source = screenshot;

  const int left = std::max(x, 0), top = std::max(y, 0);
  const int right = std::min(x + width, sourceWidth), bottom = std::min(y + height, sourceHeight);
  if (right <= left || bottom <= top) return;
  // In bands of about a megabyte, so that the read holds no second copy of the screen.
  const int bandRows = std::max(1, kScreenReadBandPixels / (right - left));
  for (int bandTop = top; bandTop < bottom; bandTop += bandRows) {
    const int bandBottom = std::min(bottom, bandTop + bandRows);
    XImage* image = nullptr;
    Checked(impl.display, [&] {
      image = XGetImage(impl.display, source, left, bandTop, static_cast<unsigned>(right - left),
                        static_cast<unsigned>(bandBottom - bandTop), AllPlanes, ZPixmap);
    });
    if (image == nullptr) return;
    const PixelFormat format = impl.FormatOf(impl.visual, image);
    for (int row = bandTop; row < bandBottom; ++row) {
      format.UnpackRow(reinterpret_cast<const unsigned char*>(image->data) +
                           static_cast<std::size_t>(row - bandTop) * image->bytes_per_line,
                       right - left, out + static_cast<std::size_t>(row - y) * width + (left - x));
    }
    XDestroyImage(image);
  }
}

}  // namespace layer
