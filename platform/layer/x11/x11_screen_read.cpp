// The picture that the saver starts from: the X screen as it is, as it was when the host froze
// it, or the screenshot that XScreenSaver keeps on its window, read into 0x00RRGGBB; in bands
// that the server writes into shared memory where it maps our descriptors, else that come over
// the connection.
#include "platform/layer/x11/x11_internal.h"

// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <xcb/shm.h>
// clang-format on
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "platform/layer/shared_memory_file.h"

namespace layer {
namespace {

// A band over the connection: about a megabyte, so that the read holds no second copy of the
// screen.
constexpr int kScreenReadBandPixels = 256 * 1024;
// A band through shared memory: larger, for fewer round trips; the segment serves every band.
constexpr int kSharedBandPixels = 1024 * 1024;

// A segment that the server writes bands of the screen into, mapped from a descriptor that we
// pass; gone once neither we nor the server hold it.
class SharedBand {
 public:
  SharedBand(Display* display, Visual* visual, int depth, const std::string& name, int width,
             int rows)
      : display_(display) {
    image_ = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                             &segment_, static_cast<unsigned>(width), static_cast<unsigned>(rows));
    if (image_ == nullptr) return;
    bytes_ = static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(rows);
    const int descriptor = SharedMemoryFile(name, bytes_);
    if (descriptor < 0) return;
    void* memory = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    xcb_connection_t* connection = XGetXCBConnection(display);
    const xcb_shm_seg_t id = xcb_generate_id(connection);
    if (memory == MAP_FAILED || id == static_cast<xcb_shm_seg_t>(-1)) {
      close(descriptor);
      if (memory != MAP_FAILED) munmap(memory, bytes_);
      return;
    }
    memory_ = memory;
    // Writable by the server; the connection closes the descriptor once it has passed it on.
    attached_ = Checked(display, [&] { xcb_shm_attach_fd(connection, id, descriptor, 0); });
    segment_.shmseg = id;
    segment_.shmid = -1;
    segment_.shmaddr = static_cast<char*>(memory);
    segment_.readOnly = False;
    image_->data = segment_.shmaddr;
  }
  ~SharedBand() {
    if (attached_) {
      XShmDetach(display_, &segment_);
      XSync(display_, False);
    }
    if (memory_ != nullptr) munmap(memory_, bytes_);
    if (image_ != nullptr) {
      image_->data = nullptr;
      XDestroyImage(image_);
    }
  }
  SharedBand(const SharedBand&) = delete;
  SharedBand& operator=(const SharedBand&) = delete;

  bool Usable() const { return attached_; }
  // Rows [top, top + rows) from `left` of `source`, `rows` at most the band's; null when the
  // server refused.
  const XImage* Read(Drawable source, int left, int top, int rows) {
    image_->height = rows;
    const bool read =
        Checked(display_, [&] { XShmGetImage(display_, source, image_, left, top, AllPlanes); });
    return read ? image_ : nullptr;
  }

 private:
  Display* display_;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  void* memory_ = nullptr;
  std::size_t bytes_ = 0;
  bool attached_ = false;
};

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
  if (width <= 0 || height <= 0) return;

  Drawable source = impl.frozenScreen != 0 ? impl.frozenScreen : impl.root;
  int sourceWidth = ScreenWidth(), sourceHeight = ScreenHeight();
  if (const Pixmap screenshot = ScreenshotPixmap(sourceWidth, sourceHeight)) source = screenshot;

  const int left = std::max(x, 0), top = std::max(y, 0);
  const int right = std::min(x + width, sourceWidth), bottom = std::min(y + height, sourceHeight);
  // Black beyond the screen, and where the server gives no pixels: each pixel is written once.
  const std::size_t outWidth = static_cast<std::size_t>(width);
  const auto blacken = [&](int fromRow, int toRow) {
    if (toRow > fromRow) {
      std::fill(out + static_cast<std::size_t>(fromRow - y) * outWidth,
                out + static_cast<std::size_t>(toRow - y) * outWidth, 0u);
    }
  };
  if (right <= left || bottom <= top) {
    blacken(y, y + height);
    return;
  }
  blacken(y, top);
  blacken(bottom, y + height);
  for (int row = top; row < bottom; ++row) {
    std::uint32_t* line = out + static_cast<std::size_t>(row - y) * outWidth;
    std::fill(line, line + (left - x), 0u);
    std::fill(line + (right - x), line + width, 0u);
  }
  const auto unpack = [&](const XImage* image, int bandTop, int bandBottom) {
    const PixelFormat format = impl.FormatOf(impl.visual, image);
    for (int row = bandTop; row < bandBottom; ++row) {
      format.UnpackRow(reinterpret_cast<const unsigned char*>(image->data) +
                           static_cast<std::size_t>(row - bandTop) * image->bytes_per_line,
                       right - left, out + static_cast<std::size_t>(row - y) * width + (left - x));
    }
  };
  int bandTop = top;
  if (impl.shmDescriptors) {
    const int bandRows = std::min(bottom - top, std::max(1, kSharedBandPixels / (right - left)));
    SharedBand band(impl.display, impl.visual, impl.depth, impl.program.name + "-screen",
                    right - left, bandRows);
    for (; band.Usable() && bandTop < bottom; bandTop += bandRows) {
      const int bandBottom = std::min(bottom, bandTop + bandRows);
      const XImage* image = band.Read(source, left, bandTop, bandBottom - bandTop);
      if (image == nullptr) break;  // the rest over the connection
      unpack(image, bandTop, bandBottom);
    }
  }
  const int bandRows = std::max(1, kScreenReadBandPixels / (right - left));
  for (; bandTop < bottom; bandTop += bandRows) {
    const int bandBottom = std::min(bottom, bandTop + bandRows);
    XImage* image = nullptr;
    Checked(impl.display, [&] {
      image = XGetImage(impl.display, source, left, bandTop, static_cast<unsigned>(right - left),
                        static_cast<unsigned>(bandBottom - bandTop), AllPlanes, ZPixmap);
    });
    if (image == nullptr) {
      blacken(bandTop, bottom);
      return;
    }
    unpack(image, bandTop, bandBottom);
    XDestroyImage(image);
  }
}

}  // namespace layer
