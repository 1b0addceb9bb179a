// Frames out to the X server: a surface's picture converted into an image that the server reads
// from shared memory (MIT-SHM) where it offers that, or that goes out as plain XPutImage pieces
// into an off-screen copy shown whole; only the rows that changed since the last frame go out.
#include "platform/layer/x11/x11_internal.h"

// clang-format off
#include <X11/Xlib-xcb.h>
#include <xcb/shm.h>
// clang-format on
#include <poll.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/layer/shared_memory_file.h"
#include "platform/layer/termination.h"

namespace layer {

PixelFormat X11Backend::Impl::FormatOf(Visual* visual, const XImage* image) const {
  PixelLayout layout;
  layout.redMask = static_cast<std::uint32_t>(visual->red_mask);
  layout.greenMask = static_cast<std::uint32_t>(visual->green_mask);
  layout.blueMask = static_cast<std::uint32_t>(visual->blue_mask);
  layout.depth = image->depth;
  layout.bitsPerPixel = image->bits_per_pixel;
  layout.mostSignificantFirst = image->byte_order == MSBFirst;
  return PixelFormat(layout);
}

void X11Backend::Impl::FreeImage(Surface& surface) {
  if (surface.image == nullptr) return;
  if (surface.shmAttached) {
    // The server reads the segment until it has detached it; once we end, it detaches it
    // when the connection closes (the segment is marked for removal already).
    if (!terminating) {
      XShmDetach(display, &surface.shm);
      XSync(display, False);
    }
    if (surface.shmMapped) {
      munmap(surface.shm.shmaddr, surface.shmBytes);
    } else {
      shmdt(surface.shm.shmaddr);
    }
    surface.image->data = nullptr;
    surface.shmAttached = surface.shmMapped = false;
  }
  if (surface.backBuffer != 0) {
    if (!terminating) XFreePixmap(display, surface.backBuffer);
    surface.backBuffer = 0;
  }
  surface.backBufferRefused = false;  // a picture of another size may find room
  XDestroyImage(surface.image);
  surface.image = nullptr;
  surface.putPending = false;
  surface.exposed = true;
}

// A segment that the server maps from a descriptor: the memory is gone once neither we nor the
// server map it, however the process ends.
bool X11Backend::Impl::AttachDescriptorSegment(Surface& surface, std::size_t bytes) {
  // Growing a file past the limit of file sizes would end the process (SIGXFSZ); a SysV
  // segment knows no such limit.
  rlimit fileSize{};
  if (getrlimit(RLIMIT_FSIZE, &fileSize) == 0 && fileSize.rlim_cur != RLIM_INFINITY &&
      bytes > fileSize.rlim_cur) {
    return false;
  }
  const int descriptor = SharedMemoryFile(program.name + "-frames", bytes);
  if (descriptor < 0) return false;
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
  xcb_connection_t* connection = XGetXCBConnection(display);
  const xcb_shm_seg_t segment = xcb_generate_id(connection);
  if (memory == MAP_FAILED || segment == static_cast<xcb_shm_seg_t>(-1)) {
    close(descriptor);
    if (memory != MAP_FAILED) munmap(memory, bytes);
    return false;
  }
  // The connection closes the descriptor once it has passed it on.
  const bool attached =
      Checked(display, [&] { xcb_shm_attach_fd(connection, segment, descriptor, 1); });
  if (!attached) {
    munmap(memory, bytes);
    return false;
  }
  surface.shm.shmseg = segment;
  surface.shm.shmid = -1;
  surface.shm.shmaddr = static_cast<char*>(memory);
  surface.shm.readOnly = True;
  surface.shmBytes = bytes;
  surface.shmMapped = true;
  return true;
}

// A SysV segment, marked for removal before anything can wait or be interrupted: it goes with
// its last attachment, ours or the server's, however the process ends. Linux lets the server
// attach a segment so marked.
bool X11Backend::Impl::AttachSysVSegment(Surface& surface, std::size_t bytes) {
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  // Until it is marked for removal, a signal that ends us removes it.
  const int removal = termination::RemoveSegmentAtEnd(id);
  void* memory = shmat(id, nullptr, 0);
  shmctl(id, IPC_RMID, nullptr);
  termination::Forget(removal);
  if (memory == reinterpret_cast<void*>(-1)) return false;
  surface.shm.shmid = id;
  surface.shm.shmaddr = static_cast<char*>(memory);
  surface.shm.readOnly = True;
  if (!Checked(display, [&] { XShmAttach(display, &surface.shm); })) {
    shmdt(memory);
    return false;
  }
  surface.shmMapped = false;
  return true;
}

XImage* X11Backend::Impl::CreateSharedImage(Surface& surface, int width, int height) {
  XImage* image = XShmCreateImage(display, surface.visual, static_cast<unsigned>(surface.depth),
                                  ZPixmap, nullptr, &surface.shm, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height));
  if (image == nullptr) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * height;
  if (shmDescriptors && !AttachDescriptorSegment(surface, bytes)) {
    shmDescriptors = false;  // the server would not map it: SysV from now on
  }
  if (!surface.shmMapped && !AttachSysVSegment(surface, bytes)) {
    XDestroyImage(image);
    return nullptr;
  }
  image->data = surface.shm.shmaddr;
  surface.shmAttached = true;
  return image;
}

XImage* X11Backend::Impl::CreatePlainImage(Surface& surface, int width, int height) {
  const int pad = 32;
  XImage* image =
      XCreateImage(display, surface.visual, static_cast<unsigned>(surface.depth), ZPixmap, 0,
                   nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), pad, 0);
  if (image == nullptr) return nullptr;
  image->data =
      static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * height));
  if (image->data == nullptr) {
    XDestroyImage(image);
    return nullptr;
  }
  return image;
}

void X11Backend::Impl::WaitForPut(Surface& surface) {
  if (!surface.putPending || terminating) return;
  // The server reads the shared image until it reports completion; never wait for long.
  const std::int64_t giveUp = MonotonicNanoseconds() + 500000000;
  XEvent event;
  struct Match {
    int type;
    Window window;
  } match{shmCompletion, surface.window};
  auto predicate = [](Display*, XEvent* candidate, XPointer argument) -> Bool {
    const Match* wanted = reinterpret_cast<const Match*>(argument);
    return candidate->type == wanted->type &&
           reinterpret_cast<XShmCompletionEvent*>(candidate)->drawable == wanted->window;
  };
  while (!XCheckIfEvent(display, &event, predicate, reinterpret_cast<XPointer>(&match))) {
    const std::int64_t left = giveUp - MonotonicNanoseconds();
    if (left <= 0 || SignalWaiting()) break;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    timespec timeout{0, static_cast<long>(std::min<std::int64_t>(left, 50000000))};
    ppoll(&connection, 1, &timeout, nullptr);
  }
  surface.putPending = false;
}

bool X11Backend::Impl::WaitUntilWritable() {
  for (;;) {
    if (terminating || SignalWaiting()) return false;
    pollfd connection{ConnectionNumber(display), POLLOUT, 0};
    timespec timeout{0, 50000000};
    if (ppoll(&connection, 1, &timeout, nullptr) > 0) {
      return (connection.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
    }
  }
}

// Xlib writes a large image until the last byte is taken and cannot be interrupted; a server
// that has stopped reading would hold us there past a signal. A piece of a quarter of the send
// buffer always fits once the connection reports itself writable.
bool X11Backend::Impl::PutPlain(Surface& surface, Drawable target, GC gc, int first, int end) {
  if (pieceBytes == 0) {
    int sendBuffer = 0;
    socklen_t size = sizeof sendBuffer;
    if (getsockopt(ConnectionNumber(display), SOL_SOCKET, SO_SNDBUF, &sendBuffer, &size) != 0 ||
        sendBuffer <= 0) {
      sendBuffer = 65536;
    }
    pieceBytes = std::max(sendBuffer / 4, 4096);
  }
  const int rowBytes = std::max(surface.image->bytes_per_line, 1);
  const int piece = std::max(pieceBytes / rowBytes, 1);
  for (int row = first; row < end; row += piece) {
    if (!WaitUntilWritable()) return false;
    const int rows = std::min(piece, end - row);
    XPutImage(display, target, gc, surface.image, 0, row, 0, row,
              static_cast<unsigned>(surface.image->width), static_cast<unsigned>(rows));
    XFlush(display);
  }
  return true;
}

void X11Backend::Impl::MakeBackBuffer(Surface& surface, GC gc) {
  if (surface.backBuffer != 0 || surface.backBufferRefused || surface.image == nullptr) return;
  Pixmap pixmap = 0;
  // A server short of memory refuses it: the pieces then go straight to the window.
  if (Checked(display, [&] {
        pixmap = XCreatePixmap(display, surface.window, static_cast<unsigned>(surface.image->width),
                               static_cast<unsigned>(surface.image->height),
                               static_cast<unsigned>(surface.depth));
      })) {
    surface.backBuffer = pixmap;
  } else {
    surface.backBufferRefused = true;
  }
  // The copy to the window never needs the server to tell what it could not copy.
  XSetGraphicsExposures(display, gc, False);
}

namespace {

// Writes the picture into the image, which still holds the last one shown, and gives the band
// of rows that changed ([first, end), empty when nothing did): only that band goes out.
void Fill(const PixelFormat& format, XImage* image, bool fresh, const std::uint32_t* pixels,
          int width, int height, int& first, int& end) {
  first = height;
  end = 0;
  for (int row = 0; row < height; ++row) {
    unsigned char* target = reinterpret_cast<unsigned char*>(image->data) +
                            static_cast<std::size_t>(row) * image->bytes_per_line;
    const bool changed =
        format.PackRow(pixels + static_cast<std::size_t>(row) * width, width, target);
    if (!changed && !fresh) continue;
    first = std::min(first, row);
    end = row + 1;
  }
}

}  // namespace

std::uint32_t* X11Backend::LendSurfaceMemory(SurfaceId id, int width, int height) {
  Impl& x = *impl_;
  Impl::Surface* surface = x.Find(id);
  if (surface == nullptr || !surface->alive || !surface->Ours() || !x.useShm || width <= 0 ||
      height <= 0 || surface->image != nullptr) {
    return nullptr;
  }
  surface->image = x.CreateSharedImage(*surface, width, height);
  if (surface->image == nullptr) {
    x.useShm = false;  // e.g. a server on another machine
    return nullptr;
  }
  surface->format = x.FormatOf(surface->visual, surface->image);
  const PixelFormat& format = surface->format;
  // Anything else keeps the image for converting into.
  if (!format.IsNative() || format.Opaque() != 0 || surface->image->bytes_per_line != width * 4) {
    return nullptr;
  }
  surface->lent = true;
  return reinterpret_cast<std::uint32_t*>(surface->image->data);
}

DrawingMemory X11Backend::BeginDrawing(SurfaceId id) {
  if (Impl::Surface* surface = impl_->Find(id); surface != nullptr && surface->lent) {
    impl_->WaitForPut(*surface);
  }
  return DrawingMemory{};  // one shared image, which stays where it is
}

bool X11Backend::Impl::PutLent(Surface& surface, const std::uint32_t* pixels, int width, int height,
                               int first, int end) {
  if (!surface.lent || surface.image->width != width || surface.image->height != height ||
      pixels != reinterpret_cast<const std::uint32_t*>(surface.image->data)) {
    return false;
  }
  // Drawn in place: it goes out as it stands. The layer waits for it before it draws again.
  WaitForPut(surface);
  ++framesShown;
  if (surface.exposed) {
    first = 0;
    end = height;
  }
  surface.exposed = false;
  if (end <= first) return true;  // the window shows this picture already
  XShmPutImage(display, surface.window, surface.gc != nullptr ? surface.gc : gc, surface.image, 0,
               first, 0, first, static_cast<unsigned>(width), static_cast<unsigned>(end - first),
               True);
  surface.putPending = true;
  XFlush(display);
  return true;
}

void X11Backend::ShowSurfaceRows(SurfaceId id, const std::uint32_t* pixels, int width, int height,
                                 int firstRow, int endRow) {
  Impl::Surface* surface = impl_->Find(id);
  if (surface == nullptr || !surface->alive || width <= 0 || height <= 0) return;
  const int first = std::max(firstRow, 0), end = std::min(endRow, height);
  if (impl_->PutLent(*surface, pixels, width, height, first, end)) return;
  ShowSurface(id, pixels, width, height);
}

void X11Backend::ShowSurface(SurfaceId id, const std::uint32_t* pixels, int width, int height) {
  Impl& x = *impl_;
  Impl::Surface* surface = x.Find(id);
  if (surface == nullptr || !surface->alive || width <= 0 || height <= 0) return;
  if (x.PutLent(*surface, pixels, width, height, 0, height)) return;
  // Lent memory is the layer's until it destroys the surface: never made anew here.
  if (surface->lent && (surface->image->width != width || surface->image->height != height)) {
    return;
  }
  if (surface->image != nullptr &&
      (surface->image->width != width || surface->image->height != height)) {
    x.WaitForPut(*surface);
    x.FreeImage(*surface);
  }
  if (surface->image == nullptr) {
    if (x.useShm) {
      surface->image = x.CreateSharedImage(*surface, width, height);
      if (surface->image == nullptr) x.useShm = false;  // e.g. a server on another machine
    }
    if (surface->image == nullptr) surface->image = x.CreatePlainImage(*surface, width, height);
    if (surface->image == nullptr) return;
    surface->format = x.FormatOf(surface->visual, surface->image);
  }
  if (!surface->format.Usable()) return;
  x.WaitForPut(*surface);
  int first = 0, end = 0;
  Fill(surface->format, surface->image, surface->exposed, pixels, width, height, first, end);
  surface->exposed = false;
  ++x.framesShown;
  if (end <= first) return;  // the window shows this picture already
  const unsigned rows = static_cast<unsigned>(end - first);
  GC gc = surface->gc != nullptr ? surface->gc : x.gc;
  if (surface->shmAttached) {
    XShmPutImage(x.display, surface->window, gc, surface->image, 0, first, 0, first,
                 static_cast<unsigned>(width), rows, True);
    surface->putPending = true;
    XFlush(x.display);
  } else {
    x.MakeBackBuffer(*surface, gc);
    if (surface->backBuffer == 0) {
      x.PutPlain(*surface, surface->window, gc, first, end);
    } else if (x.PutPlain(*surface, surface->backBuffer, gc, first, end)) {
      XCopyArea(x.display, surface->backBuffer, surface->window, gc, 0, first,
                static_cast<unsigned>(width), rows, 0, first);
      XFlush(x.display);
    }
  }
}

}  // namespace layer
