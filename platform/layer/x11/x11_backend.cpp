// The X11 backend over Xlib: surfaces are X windows, frames go out through MIT-SHM when the
// server offers it (XPutImage otherwise), and the wait for events sleeps in ppoll() on the X
// connection and on a self-pipe that SIGTERM and SIGINT write to.
#include "platform/layer/x11/x11_backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Xlib's event type Expose is a macro that would clash with EventKind::Expose.
constexpr int kXExposeEvent = Expose;
#undef Expose

namespace layer {
namespace {

// Xlib reports protocol errors through a process-wide handler; we note the last one so that a
// call whose failure matters can be checked after an XSync, and never let Xlib exit for us.
int lastErrorCode = 0;
// The program's name for the one message that Xlib's fatal handler leaves room for.
std::string programName;

// Xlib ignores the value returned here. The code is kept until the next Checked() clears it, and
// an error from a request outside Checked() is noted and otherwise dropped.
int NoteError(Display*, XErrorEvent* error) {
  lastErrorCode = error->error_code;
  return 0;
}

// Xlib ends the process itself if this handler returns. _Exit skips destructors and exit handlers,
// so nothing tries to talk to the display over the dead connection.
int ConnectionLost(Display*) {
  std::fprintf(stderr, "%s: lost the connection to the X display\n", programName.c_str());
  std::_Exit(255);
}

// Runs a request and tells whether the server accepted it.
template <typename Request>
bool Checked(Display* display, Request request) {
  // Requests are buffered and their errors arrive later. This first round trip brings in errors of
  // earlier requests, so that clearing the code afterwards leaves only those of this request to be
  // seen. The second round trip makes sure its error, if there is one, has reached NoteError
  // before the code is read. Calls must not be nested, as an inner one would clear the outer one's
  // code.
  XSync(display, False);
  lastErrorCode = 0;
  request();
  XSync(display, False);
  return lastErrorCode == 0;
}

// Read end, then write end; both are -1 while no backend catches signals. They live at file scope
// because a signal handler is given no pointer to the backend.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed, so it
// just leaves a byte for WaitEvent to find. errno is put back because the interrupted code may be
// about to read it.
void OnTerminationSignal(int) {
  const int saved = errno;
  const char byte = 1;
  if (write(signalPipe[1], &byte, 1) < 0) {
    // The pipe is full: a request to end is already waiting.
  }
  errno = saved;
}

// The monotonic clock does not jump when the wall clock is set, so timeouts and deadlines built on
// it keep their length.
std::int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// One colour channel of a pixel, described by its mask; a channel with no bits packs and unpacks
// as 0.
struct Channel {
  unsigned long mask = 0;
  int shift = 0;  // of the mask's lowest bit
  int bits = 0;
};

// Counts the zeros below the mask and then the run of ones: 0x7E0 gives shift 5 and bits 6. An
// empty mask has to return early, since the first loop would find no set bit to stop at.
Channel ChannelOf(unsigned long mask) {
  Channel channel;
  channel.mask = mask;
  if (mask == 0) return channel;
  while (((mask >> channel.shift) & 1) == 0) ++channel.shift;
  while (((mask >> (channel.shift + channel.bits)) & 1) != 0) ++channel.bits;
  return channel;
}

// Scales an 8-bit value to the channel's width and moves it into place. With mask 0x7E0 (6 bits,
// shift 5), 200 becomes 200 >> 2 = 50, then 50 << 5 = 0x640. A channel wider than 8 bits gets
// zeros in its low bits.
unsigned long Pack(const Channel& channel, std::uint32_t value8) {
  if (channel.bits == 0) return 0;
  const unsigned long scaled =
      channel.bits >= 8 ? value8 << (channel.bits - 8) : value8 >> (8 - channel.bits);
  return (scaled << channel.shift) & channel.mask;
}

// The reverse of Pack, giving a value from 0 to 255.
std::uint32_t Unpack(const Channel& channel, unsigned long pixel) {
  if (channel.bits == 0) return 0;
  const unsigned long value = (pixel & channel.mask) >> channel.shift;
  if (channel.bits >= 8) return static_cast<std::uint32_t>(value >> (channel.bits - 8));
  // Spread a narrow channel over the full byte (5 bits: abcde -> abcdeabc).
  std::uint32_t out = 0;
  // Each pass ORs in another copy of the value, moved right by the bits already filled. For the
  // 5-bit value 22 (10110), the passes give 10110000 and 00000101, together 181. Full intensity,
  // 31, becomes 255 and not 248.
  for (int filled = 0; filled < 8; filled += channel.bits) {
    out |= static_cast<std::uint32_t>(value << (8 - channel.bits)) >> filled;
  }
  return out & 0xFF;
}

// _MOTIF_WM_HINTS, the hint that most window managers read for a frame without a close box.
struct MotifHints {
  // The members are longs because Xlib takes property data of format 32 as an array of longs, even
  // where a long has 64 bits. The five of them must stay in this order, as the struct is handed
  // over as that array.
  unsigned long flags, functions, decorations;
  long inputMode;
  unsigned long status;
};
// These two go into flags and tell the window manager which of the other members to heed.
constexpr unsigned long kMotifFunctions = 1, kMotifDecorations = 2;
constexpr unsigned long kMotifFunctionMove = 4;
constexpr unsigned long kMotifDecorBorder = 2, kMotifDecorTitle = 8;

// How pixels of one visual are laid out: the channels' bits, the bits to set for an opaque
// pixel (the alpha of a 32-bit visual), and whether 0x00RRGGBB is already the pixel.
struct PixelFormat {
  Visual* visual = nullptr;
  int depth = 0;
  Channel red, green, blue;
  std::uint32_t opaque = 0;
  bool standard = false;  // red, green and blue in bytes 2, 1 and 0
};

// Works only for visuals whose pixels hold the colours directly, which Open and AdoptWindow check
// before they call it.
PixelFormat FormatOf(Visual* visual, int depth) {
  PixelFormat format;
  format.visual = visual;
  format.depth = depth;
  format.red = ChannelOf(visual->red_mask);
  format.green = ChannelOf(visual->green_mask);
  format.blue = ChannelOf(visual->blue_mask);
  const unsigned long colours = visual->red_mask | visual->green_mask | visual->blue_mask;
  // The bits that no colour uses are taken as alpha: with colour masks that cover 0xFFFFFF, opaque
  // is 0xFF000000. The cast drops the upper half that ~ sets in a 64-bit long. At other depths
  // opaque stays 0 and ORing it in changes nothing.
  if (depth == 32) format.opaque = static_cast<std::uint32_t>(~colours);
  format.standard =
      visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
  return format;
}

}  // namespace

struct X11Backend::Impl {
  // A window known to the layer, whether created here, adopted by its id or found by its class.
  // Only those with created set are destroyed, given a cursor or otherwise treated as our own.
  struct Surface {
    Window window = 0;
    bool created = false;  // ours to destroy
    bool hostWindow = false;
    bool layerWindow = false;  // shows a window of the layer
    bool topmost = false;
    bool topLevel = false;
    bool decorated = false;
    // Turned off by DestroyNotify. The entry stays in the map until DestroySurface, so the
    // caller's id can still be looked up, but no more requests should name the window.
    bool alive = true;
    // Set by a real FocusIn and cleared when the loss is reported, so that one loss gives one
    // FocusLost and a window that never had the focus gives none.
    bool focused = false;
    PixelFormat format;
    Colormap colormap = 0;  // ours, for a visual other than the screen's
    GC gc = nullptr;        // ours, for a depth other than the screen's
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool shmAttached = false;
    // The server may still be reading the shared segment, so the image must not be written until
    // WaitForPut has returned.
    bool putPending = false;
    bool exposed = true;  // the window lost what it showed: put the whole next picture
  };

  ProgramIdentity program;
  Display* display = nullptr;
  int screen = 0;
  Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  PixelFormat screenFormat;
  GC gc = nullptr;
  // The event number is assigned by the server when the extension is present; -1 matches no event.
  int shmCompletion = -1;
  bool shmAvailable = false;
  // Determined once in Open; decides whether new top-level windows must be given the focus here.
  bool windowManager = false;

  Atom wmProtocols = 0, wmDeleteWindow = 0, motifHints = 0, netWmName = 0, utf8String = 0,
       netWmPid = 0, screenshotAtom = 0, netWmWindowType = 0, netWmTypeDialog = 0;

  // A std::map keeps its elements in place when others are added or erased, so a pointer from Find
  // stays valid until that very surface is erased.
  std::map<SurfaceId, Surface> surfaces;
  // Ids start at 1 because 0 stands for "no surface" throughout; Find(0) therefore gives null.
  SurfaceId nextSurface = 1;
  // ReadScreen prefers the picture named by a property of this window, then frozenScreen, then the
  // live root window.
  Window screenshotOf = 0;
  Pixmap frozenScreen = 0;

  Cursor invisibleCursor = 0;
  bool cursorHidden = false;

  // The topmost surface that should hold the keyboard and the pointer, 0 for none. It is set when
  // the surface is created, but the grabs themselves are made only once the window is mapped.
  SurfaceId grabSurface = 0;
  bool keyboardGrabbed = false, pointerGrabbed = false;
  // In milliseconds of Now(). It starts at 0, which keeps GrabWanted false until a MapNotify opens
  // the time for retries.
  std::int64_t grabRetryUntil = 0;

  // True once the pipe and both handlers are in place; the previous actions below are meaningful
  // only then.
  bool catchingSignals = false;
  struct sigaction previousTerm {
  }, previousInt{};
  // The zero point of Now() and of the deadlines passed to WaitEvent.
  std::int64_t startNanoseconds = MonotonicNanoseconds();

  std::int64_t Now() const { return (MonotonicNanoseconds() - startNanoseconds) / 1000000; }

  Surface* Find(SurfaceId id) {
    auto found = surfaces.find(id);
    return found == surfaces.end() ? nullptr : &found->second;
  }

  // Dead surfaces are passed over, so a window that has been destroyed no longer leads to its old
  // entry. Gives 0 when the window belongs to no surface.
  SurfaceId IdOfWindow(Window window) const {
    for (const auto& [id, surface] : surfaces) {
      if (surface.window == window && surface.alive) return id;
    }
    return 0;
  }

  SurfaceId Add(const Surface& surface) {
    const SurfaceId id = nextSurface++;
    surfaces[id] = surface;
    return id;
  }

  // Windows that we did not create keep the cursor their owner gave them. Undefining the cursor
  // makes the window show its parent's again.
  void ApplyCursor(const Surface& surface) {
    if (!surface.created || !surface.alive) return;
    if (cursorHidden) {
      XDefineCursor(display, surface.window, InvisibleCursor());
    } else {
      XUndefineCursor(display, surface.window);
    }
  }

  // Made on first use and kept until the backend is closed. The one blank bitmap serves as both
  // shape and mask, and a mask bit of 0 leaves the pixel untouched, so nothing is drawn.
  Cursor InvisibleCursor() {
    if (invisibleCursor == 0) {
      static const char noBits[1] = {0};
      Pixmap blank = XCreateBitmapFromData(display, root, noBits, 1, 1);
      XColor black{};
      invisibleCursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
      XFreePixmap(display, blank);
    }
    return invisibleCursor;
  }

  // The handles are cleared so that a second call does nothing. The shared GC and the default
  // colormap are never stored in a surface and so are not freed here.
  void FreeResources(Surface& surface) {
    if (surface.gc != nullptr) XFreeGC(display, surface.gc);
    if (surface.colormap != 0) XFreeColormap(display, surface.colormap);
    surface.gc = nullptr;
    surface.colormap = 0;
  }

  // Drops the image together with its shared segment. A caller that goes on using the window
  // should call WaitForPut first, as ShowSurface does.
  void FreeImage(Surface& surface) {
    if (surface.image == nullptr) return;
    if (surface.shmAttached) {
      XShmDetach(display, &surface.shm);
      // Lets the server carry out the detach before our own mapping goes away.
      XSync(display, False);
      shmdt(surface.shm.shmaddr);
      // The pixels belonged to the segment just unmapped, so the image lets go of them before it
      // is destroyed.
      surface.image->data = nullptr;
      surface.shmAttached = false;
    }
    XDestroyImage(surface.image);
    surface.image = nullptr;
    surface.putPending = false;
    // The next image starts without the picture on the window, so there is nothing to compare with
    // and the whole of it must be put.
    surface.exposed = true;
  }

  // A shared-memory image; the segment is marked for removal at once, so that nothing is left
  // behind however the process ends.
  XImage* CreateSharedImage(Surface& surface, int width, int height) {
    XImage* image = XShmCreateImage(
        display, surface.format.visual, static_cast<unsigned>(surface.format.depth), ZPixmap,
        nullptr, &surface.shm, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) return nullptr;
    // The size comes from bytes_per_line, which includes the padding at the end of each row, and
    // not from the width.
    const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * height;
    surface.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (surface.shm.shmid < 0) {
      XDestroyImage(image);
      return nullptr;
    }
    void* memory = shmat(surface.shm.shmid, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
      shmctl(surface.shm.shmid, IPC_RMID, nullptr);
      XDestroyImage(image);
      return nullptr;
    }
    surface.shm.shmaddr = image->data = static_cast<char*>(memory);
    // The server only reads from the segment, as the image is used for putting and not for
    // getting.
    surface.shm.readOnly = True;
    // The attach can fail even though the extension is offered, for instance when the server runs
    // on another machine and cannot reach this segment. Only the checked round trip reveals that.
    const bool attached = Checked(display, [&] { XShmAttach(display, &surface.shm); });
    // By now the server has attached or refused. A segment marked for removal lives on until its
    // last user detaches, so both sides can keep using it.
    shmctl(surface.shm.shmid, IPC_RMID, nullptr);
    if (!attached) {
      shmdt(memory);
      image->data = nullptr;
      XDestroyImage(image);
      return nullptr;
    }
    surface.shmAttached = true;
    return image;
  }

  // The fallback without shared memory. Xlib works out the row length from the padding: at 16 bits
  // per pixel, a row of 5 pixels takes 10 bytes and is padded to 12.
  XImage* CreatePlainImage(const PixelFormat& format, int width, int height) {
    const int pad = 32;
    XImage* image =
        XCreateImage(display, format.visual, static_cast<unsigned>(format.depth), ZPixmap, 0,
                     nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), pad, 0);
    if (image == nullptr) return nullptr;
    // The buffer must come from malloc, because XDestroyImage frees it along with the image.
    image->data =
        static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * height));
    if (image->data == nullptr) {
      XDestroyImage(image);
      return nullptr;
    }
    return image;
  }

  // Tells whether a row of 0x00RRGGBB values can be copied as it is: the channels in the standard
  // places, 4 bytes per pixel, and the blue byte first in memory.
  static bool DirectLayout(const PixelFormat& format, const XImage* image) {
    return format.standard && image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  }

  // Writes the picture into the image, which still holds the last one shown, and gives the band
  // of rows that changed ([first, end), empty when nothing did): only that band goes out.
  void Fill(const PixelFormat& format, XImage* image, bool fresh, const std::uint32_t* pixels,
            int width, int height, int& first, int& end) {
    // The band starts out empty, with first past end, and grows to span the rows that changed. If
    // rows 3 and 7 of 10 differ, it becomes [3, 8), so the unchanged rows between them go out as
    // well.
    first = height;
    end = 0;
    if (DirectLayout(format, image) && format.opaque != 0) {
      // A visual with alpha: the same layout with the alpha bits set.
      for (int row = 0; row < height; ++row) {
        std::uint32_t* target = reinterpret_cast<std::uint32_t*>(
            image->data + static_cast<std::size_t>(row) * image->bytes_per_line);
        const std::uint32_t* source = pixels + static_cast<std::size_t>(row) * width;
        // A fresh image counts as changed in every row, whatever its memory happens to hold.
        bool changed = fresh;
        for (int column = 0; column < width; ++column) {
          // For example 0x00102030 with opaque 0xFF000000 becomes 0xFF102030. The comparison below
          // must use this final value, because that is what the image stores.
          const std::uint32_t pixel = source[column] | format.opaque;
          changed |= target[column] != pixel;
          target[column] = pixel;
        }
        if (!changed) continue;
        first = std::min(first, row);
        end = row + 1;
      }
      return;
    }
    if (DirectLayout(format, image)) {
      const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
      for (int row = 0; row < height; ++row) {
        char* target = image->data + static_cast<std::size_t>(row) * image->bytes_per_line;
        const std::uint32_t* source = pixels + static_cast<std::size_t>(row) * width;
        // An unchanged row costs only the comparison and does not widen the band.
        if (!fresh && std::memcmp(target, source, rowBytes) == 0) continue;
        std::memcpy(target, source, rowBytes);
        first = std::min(first, row);
        end = row + 1;
      }
      return;
    }
    // The slow path for other layouts converts each pixel and lets XPutPixel deal with depth and
    // byte order. It compares nothing, so it reports the full height even when the picture is the
    // same.
    for (int row = 0; row < height; ++row) {
      const std::uint32_t* source = pixels + static_cast<std::size_t>(row) * width;
      for (int column = 0; column < width; ++column) {
        const std::uint32_t colour = source[column];
        XPutPixel(image, column, row,
                  format.opaque | Pack(format.red, (colour >> 16) & 0xFF) |
                      Pack(format.green, (colour >> 8) & 0xFF) | Pack(format.blue, colour & 0xFF));
      }
    }
    first = 0;
    end = height;
  }

  // Returns at once unless a shared put is outstanding. The flag is cleared on a timeout too, so a
  // server that never answers delays the caller by about half a second and does not hang it.
  void WaitForPut(Surface& surface) {
    if (!surface.putPending) return;
    // The server reads the shared image until it reports completion; never wait for long.
    const std::int64_t giveUp = MonotonicNanoseconds() + 500000000;
    XEvent event;
    struct Match {
      int type;
      Window window;
    } match{shmCompletion, surface.window};
    // Passed to Xlib as a plain function pointer, so the lambda can capture nothing and gets what
    // it looks for through the argument. Xlib calls it with its queue in use, so it must not call
    // Xlib itself.
    auto predicate = [](Display*, XEvent* candidate, XPointer argument) -> Bool {
      const Match* wanted = reinterpret_cast<const Match*>(argument);
      return candidate->type == wanted->type &&
             reinterpret_cast<XShmCompletionEvent*>(candidate)->drawable == wanted->window;
    };
    // Takes only the matching completion out of the queue; all other events stay there in order
    // for WaitEvent.
    while (!XCheckIfEvent(display, &event, predicate, reinterpret_cast<XPointer>(&match))) {
      const std::int64_t left = giveUp - MonotonicNanoseconds();
      if (left <= 0) break;
      pollfd connection{ConnectionNumber(display), POLLIN, 0};
      // Sleeps at most 50 ms at a time, then looks at the queue again.
      timespec timeout{0, static_cast<long>(std::min<std::int64_t>(left, 50000000))};
      ppoll(&connection, 1, &timeout, nullptr);
    }
    surface.putPending = false;
  }

  // Tries for whichever of the two grabs is still missing and keeps one that succeeded. Either can
  // fail for a while, as when another program holds a grab or the window is not viewable yet, so
  // WaitEvent calls this again as long as GrabWanted says so.
  void TryGrab() {
    Surface* surface = Find(grabSurface);
    if (surface == nullptr || !surface->alive) return;
    if (!keyboardGrabbed) {
      keyboardGrabbed = XGrabKeyboard(display, surface->window, True, GrabModeAsync, GrabModeAsync,
                                      CurrentTime) == GrabSuccess;
    }
    if (!pointerGrabbed) {
      pointerGrabbed =
          XGrabPointer(display, surface->window, True,
                       ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                       GrabModeAsync, None, cursorHidden ? InvisibleCursor() : None,
                       CurrentTime) == GrabSuccess;
    }
    XFlush(display);
  }

  // Does nothing unless the surface is the one that holds the grab, so DestroySurface can call it
  // for every surface.
  void ReleaseGrab(SurfaceId id) {
    if (id != grabSurface) return;
    if (keyboardGrabbed) XUngrabKeyboard(display, CurrentTime);
    if (pointerGrabbed) XUngrabPointer(display, CurrentTime);
    keyboardGrabbed = pointerGrabbed = false;
    grabSurface = 0;
    XFlush(display);
  }

  // Gives up after the retry time even if a grab is missing; the surface then goes on without it.
  bool GrabWanted() const {
    return grabSurface != 0 && (!keyboardGrabbed || !pointerGrabbed) && Now() < grabRetryUntil;
  }

  // Must run before the window is mapped, since that is when a window manager reads these
  // properties to decide on the frame, the place and the size.
  void SetTopLevelProperties(Window window, const SurfaceSpec& surfaceSpec) {
    XClassHint hint;
    // XClassHint wants writable strings, so it gets local copies that last until the call has sent
    // them.
    std::string name = program.name;
    std::string className = surfaceSpec.className;
    hint.res_name = name.data();
    hint.res_class = className.data();
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, surfaceSpec.title.c_str());
    // The older name property set above is not meant for UTF-8; window managers that know this one
    // prefer it and show titles beyond Latin-1 correctly.
    XChangeProperty(display, window, netWmName, utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(surfaceSpec.title.data()),
                    static_cast<int>(surfaceSpec.title.size()));
    // A long and not a pid_t, for the same reason as in MotifHints: format 32 data is read as
    // longs.
    const long pid = static_cast<long>(getpid());
    XChangeProperty(display, window, netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // With this protocol announced, closing the window sends a ClientMessage. Without it the
    // window manager may cut the program's whole connection.
    XSetWMProtocols(display, window, &wmDeleteWindow, 1);
    XWMHints wmHints{};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    XSetWMHints(display, window, &wmHints);
    XSizeHints* size = XAllocSizeHints();
    size->flags = USPosition | PPosition | PMinSize | PMaxSize;
    size->x = surfaceSpec.x;
    size->y = surfaceSpec.y;
    // Equal minimum and maximum sizes tell the window manager not to offer resizing. The floor of
    // 1 matches the size CreateSurface gives the window.
    size->min_width = size->max_width = std::max(surfaceSpec.width, 1);
    size->min_height = size->max_height = std::max(surfaceSpec.height, 1);
    XSetWMNormalHints(display, window, size);
    XFree(size);
    MotifHints motif{};
    motif.flags = kMotifFunctions | kMotifDecorations;
    motif.functions = kMotifFunctionMove;
    motif.decorations = surfaceSpec.decorated ? kMotifDecorBorder | kMotifDecorTitle : 0;
    XChangeProperty(display, window, motifHints, motifHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&motif), 5);
    if (surfaceSpec.decorated) {
      XChangeProperty(display, window, netWmWindowType, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&netWmTypeDialog), 1);
    }
  }

  // One X event as a layer event; false for those the layer has no use for.
  bool Translate(XEvent& x, Event& event) {
    // Nothing of an earlier event remains. When the result is false the contents have no meaning
    // and must not be used.
    event = Event{};
    if (x.type == shmCompletion && shmCompletion >= 0) {
      const Window drawable = reinterpret_cast<XShmCompletionEvent*>(&x)->drawable;
      if (Surface* surface = Find(IdOfWindow(drawable))) surface->putPending = false;
      return false;
    }
    const SurfaceId id = IdOfWindow(x.xany.window);
    Surface* surface = Find(id);
    switch (x.type) {
      case KeyPress: {
        event.kind = EventKind::KeyDown;
        // A key is reported even when it arrives at a window that is not the layer's, but then
        // with surface 0.
        event.surface = surface != nullptr && surface->layerWindow ? id : 0;
        // Index 0 asks for the key's unshifted symbol, so Shift does not change which virtual key
        // is reported.
        event.virtualKey = VirtualKeyOfKeysym(XLookupKeysym(&x.xkey, 0));
        return true;
      }
      case ButtonPress:
      case ButtonRelease:
        if (surface == nullptr || !surface->layerWindow) return false;
        event.kind = x.type == ButtonPress ? EventKind::ButtonDown : EventKind::ButtonUp;
        event.surface = id;
        event.button = static_cast<int>(x.xbutton.button);
        // Root coordinates, so positions from different surfaces can be compared directly.
        event.x = x.xbutton.x_root;
        event.y = x.xbutton.y_root;
        return true;
      case MotionNotify: {
        if (surface == nullptr || !surface->layerWindow) return false;
        // Only the latest place matters.
        while (XCheckTypedWindowEvent(display, x.xmotion.window, MotionNotify, &x)) {
        }
        // The loop has overwritten x with the last motion queued for this window, so the place
        // below is the newest one.
        event.kind = EventKind::Motion;
        event.surface = id;
        event.x = x.xmotion.x_root;
        event.y = x.xmotion.y_root;
        return true;
      }
      case FocusIn:
        // NotifyPointer only says that the pointer is inside while the focus follows it; the
        // window has not been given the focus itself.
        if (surface != nullptr && x.xfocus.detail != NotifyPointer) surface->focused = true;
        return false;
      case FocusOut: {
        if (surface == nullptr || !surface->layerWindow || !surface->focused) return false;
        const int mode = x.xfocus.mode, detail = x.xfocus.detail;
        // Taking or releasing a keyboard grab also produces focus events, including for the grab
        // made in TryGrab. The focus has not moved to another window then.
        if (mode == NotifyGrab || mode == NotifyUngrab) return false;
        // NotifyInferior means that the focus went to a child of this window, so it is still
        // within the surface.
        if (detail == NotifyInferior || detail == NotifyPointer) return false;
        surface->focused = false;
        event.kind = EventKind::FocusLost;
        event.surface = id;
        return true;
      }
      case kXExposeEvent:
        if (surface == nullptr || !surface->layerWindow) return false;
        // One uncovering can arrive as several rectangles, with count telling how many follow.
        // Counts of 2, 1 and 0 mark the surface each time but give a single Expose event, at the
        // last.
        surface->exposed = true;
        if (x.xexpose.count != 0) return false;
        event.kind = EventKind::Expose;
        event.surface = id;
        return true;
      case MapNotify:
        if (surface == nullptr || x.xmap.window != surface->window) return false;
        if (id == grabSurface) {
          // The window is mapped only now, and a grab on an unmapped window fails. If this first
          // attempt does not get both grabs, WaitEvent repeats it for up to 2 seconds.
          grabRetryUntil = Now() + 2000;
          XSetInputFocus(display, surface->window, RevertToParent, CurrentTime);
          TryGrab();
        } else if (surface->layerWindow && surface->topLevel && !windowManager) {
          // Without a window manager nobody else gives the new window the keyboard.
          XSetInputFocus(display, surface->window, RevertToPointerRoot, CurrentTime);
        }
        return false;
      case DestroyNotify: {
        // The window destroyed is looked up by itself, since the event's general window field
        // names the window the event was reported to.
        const SurfaceId gone = IdOfWindow(x.xdestroywindow.window);
        Surface* destroyed = Find(gone);
        if (destroyed == nullptr) return false;
        // The image is of no more use without its window, but the entry stays, marked as not
        // alive, until the caller destroys the surface.
        FreeImage(*destroyed);
        destroyed->alive = false;
        if (gone == grabSurface) grabSurface = 0;
        event.kind = EventKind::SurfaceDestroyed;
        event.surface = gone;
        return true;
      }
      case ClientMessage:
        if (surface == nullptr || x.xclient.message_type != wmProtocols ||
            static_cast<Atom>(x.xclient.data.l[0]) != wmDeleteWindow) {
          return false;
        }
        // Only the host's own window can be closed; the layer's windows have no close box.
        if (!surface->hostWindow) return false;
        // The window is only hidden. It stays alive in the map, so DestroySurface or the
        // destructor still destroys it, although the caller is told that the surface is gone.
        XUnmapWindow(display, surface->window);
        event.kind = EventKind::SurfaceDestroyed;
        event.surface = id;
        return true;
      default:
        return false;
    }
  }
};

// Connects to the named display, or to the one in DISPLAY when the name is empty. On failure it
// returns null with a message in error.
std::unique_ptr<X11Backend> X11Backend::Open(const std::string& displayName,
                                             const ProgramIdentity& program, std::string& error) {
  programName = program.name;
  // Both handlers are process-wide and are set before the connection is made, so that they cover
  // its first requests too.
  XSetErrorHandler(NoteError);
  XSetIOErrorHandler(ConnectionLost);
  const char* name = displayName.empty() ? nullptr : displayName.c_str();
  Display* display = XOpenDisplay(name);
  if (display == nullptr) {
    const char* shown = name != nullptr ? name : std::getenv("DISPLAY");
    error = shown == nullptr || *shown == '\0'
                ? "no X display: DISPLAY is not set (use --headless to run without one)"
                : std::string("cannot open the X display \"") + shown +
                      "\": no server there, or it refuses this program";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->program = program;
  impl->display = display;
  impl->screen = DefaultScreen(display);
  impl->root = RootWindow(display, impl->screen);
  impl->visual = DefaultVisual(display, impl->screen);
  impl->depth = DefaultDepth(display, impl->screen);
  // Only these classes describe their pixels by channel masks, on which FormatOf and everything
  // after it depend. The other classes use indexes into a palette or grey levels.
  if (impl->visual->c_class != TrueColor && impl->visual->c_class != DirectColor) {
    XCloseDisplay(display);
    error = "the X display offers no true-colour visual on its default screen";
    return nullptr;
  }
  impl->screenFormat = FormatOf(impl->visual, impl->depth);
  impl->gc = XCreateGC(display, impl->root, 0, nullptr);
  int major = 0, minor = 0;
  Bool pixmaps = False;
  // This shows only that the extension exists. Whether segments can really be shared turns out at
  // the first CreateSharedImage, and ShowSurface falls back if they cannot.
  impl->shmAvailable = XShmQueryVersion(display, &major, &minor, &pixmaps) == True;
  if (impl->shmAvailable) impl->shmCompletion = XShmGetEventBase(display) + ShmCompletion;
  XWindowAttributes rootAttributes{};
  XGetWindowAttributes(display, impl->root, &rootAttributes);
  // Only one client at a time may select this event on the root window, and that client is the
  // window manager. all_event_masks combines the selections of all clients.
  impl->windowManager = (rootAttributes.all_event_masks & SubstructureRedirectMask) != 0;

  // False makes the server create an atom that does not exist yet, so a name unknown so far still
  // gets a usable atom.
  auto atom = [display](const char* atomName) { return XInternAtom(display, atomName, False); };
  impl->wmProtocols = atom("WM_PROTOCOLS");
  impl->wmDeleteWindow = atom("WM_DELETE_WINDOW");
  impl->motifHints = atom("_MOTIF_WM_HINTS");
  impl->netWmName = atom("_NET_WM_NAME");
  impl->utf8String = atom("UTF8_STRING");
  impl->netWmPid = atom("_NET_WM_PID");
  impl->screenshotAtom = atom("_SCREENSAVER_SCREENSHOT");
  impl->netWmWindowType = atom("_NET_WM_WINDOW_TYPE");
  impl->netWmTypeDialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");

  std::unique_ptr<X11Backend> backend(new X11Backend(std::move(impl)));
  backend->useShm_ = backend->impl_->shmAvailable;
  return backend;
}

X11Backend::X11Backend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Releases things in the order of their dependence: the grab, then each surface's image, window,
// GC and colormap, then what the surfaces share, and the connection after all of these.
X11Backend::~X11Backend() {
  Impl& x = *impl_;
  if (x.grabSurface != 0) x.ReleaseGrab(x.grabSurface);
  for (auto& [id, surface] : x.surfaces) {
    x.FreeImage(surface);
    // Adopted and found windows belong to others and are left as they are, and a window already
    // destroyed must not be named again.
    if (surface.created && surface.alive) XDestroyWindow(x.display, surface.window);
    x.FreeResources(surface);
  }
  x.surfaces.clear();
  if (x.invisibleCursor != 0) XFreeCursor(x.display, x.invisibleCursor);
  if (x.frozenScreen != 0) XFreePixmap(x.display, x.frozenScreen);
  XFreeGC(x.display, x.gc);
  XSync(x.display, False);
  XCloseDisplay(x.display);
  if (x.catchingSignals) {
    // The old handlers come back before the pipe is closed, so that OnTerminationSignal does not
    // write to a closed descriptor.
    sigaction(SIGTERM, &x.previousTerm, nullptr);
    sigaction(SIGINT, &x.previousInt, nullptr);
    close(signalPipe[0]);
    close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
  }
}

void X11Backend::CatchTerminationSignals() {
  Impl& x = *impl_;
  // The pipe must exist before a handler can run. It is non-blocking so that a full pipe cannot
  // hold up the handler and so that WaitEvent's draining loop ends once the pipe is empty. If it
  // cannot be made, the signals keep their present effect.
  if (x.catchingSignals || pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls elsewhere resume by themselves. ppoll still returns with EINTR, which
  // WaitEvent handles.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &x.previousTerm);
  sigaction(SIGINT, &action, &x.previousInt);
  x.catchingSignals = true;
}

// Takes on a window by its id and fills in its place on the root window and its size. It returns 0
// with a message in error when the window cannot be used.
SurfaceId X11Backend::AdoptWindow(unsigned long window, int& x, int& y, int& width, int& height,
                                  std::string& error) {
  Impl& impl = *impl_;
  XWindowAttributes attributes{};
  Status status = 0;
  // The id comes from outside and may name nothing, so the error the server would send is caught
  // here.
  const bool exists = Checked(
      impl.display, [&] { status = XGetWindowAttributes(impl.display, window, &attributes); });
  if (!exists || status == 0) {
    char text[64];
    std::snprintf(text, sizeof text, "0x%lx (%lu)", window, window);
    error = std::string("there is no X window ") + text;
    return 0;
  }
  if (attributes.c_class == InputOnly) {
    error = "the X window is input-only and cannot show pictures";
    return 0;
  }
  if (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor) {
    error = "the X window's visual is not true-colour";
    return 0;
  }
  Window child = 0;
  XTranslateCoordinates(impl.display, window, impl.root, 0, 0, &x, &y, &child);
  width = attributes.width;
  height = attributes.height;
  if (window != impl.root) {
    // XSelectInput replaces this client's whole selection on the window, so the events already
    // asked for are kept in the mask. StructureNotifyMask brings the DestroyNotify by which
    // Translate learns that the window is gone.
    XSelectInput(impl.display, window, attributes.your_event_mask | StructureNotifyMask);
  }
  XFlush(impl.display);
  Impl::Surface surface;
  surface.window = window;
  // Children take the parent's visual, so that the server accepts them inside it.
  surface.format = FormatOf(attributes.visual, attributes.depth);
  return impl.Add(surface);
}

SurfaceId X11Backend::CreateHostWindow(int width, int height, const std::string& title) {
  Impl& x = *impl_;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(x.display, x.screen);
  attributes.event_mask = StructureNotifyMask;
  const Window window = XCreateWindow(x.display, x.root, 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, x.depth, InputOutput,
                                      x.visual, CWBackPixel | CWEventMask, &attributes);
  SurfaceSpec surfaceSpec;
  surfaceSpec.width = width;
  surfaceSpec.height = height;
  surfaceSpec.className = x.program.hostWindowClass;
  surfaceSpec.title = title;
  x.SetTopLevelProperties(window, surfaceSpec);
  // SetTopLevelProperties has just fixed the size and reduced the frame. Replacing the size hints
  // and deleting the frame hint turns this into an ordinary window that can be resized and closed.
  XSizeHints* size = XAllocSizeHints();
  size->flags = PSize;
  size->width = width;
  size->height = height;
  XSetWMNormalHints(x.display, window, size);
  XFree(size);
  XDeleteProperty(x.display, window, x.motifHints);
  XMapWindow(x.display, window);
  XFlush(x.display);
  // layerWindow stays false, so Translate reports no clicks, motion or exposures for this window;
  // it serves as a parent for the layer's surfaces.
  Impl::Surface surface;
  surface.window = window;
  surface.created = true;
  surface.hostWindow = true;
  surface.topLevel = true;
  surface.format = x.screenFormat;
  return x.Add(surface);
}

void X11Backend::UseScreenshotOf(unsigned long window) {
  impl_->screenshotOf = window;
}

// Copies the screen once; later calls keep the first copy. From then on ReadScreen reads this copy
// instead of the live screen, so windows shown afterwards do not appear in it.
void X11Backend::FreezeScreen() {
  Impl& x = *impl_;
  if (x.frozenScreen != 0) return;
  const unsigned width = static_cast<unsigned>(ScreenWidth());
  const unsigned height = static_cast<unsigned>(ScreenHeight());
  x.frozenScreen = XCreatePixmap(x.display, x.root, width, height, static_cast<unsigned>(x.depth));
  XGCValues values{};
  // By default, drawing operations on a window leave out what its children cover. With
  // IncludeInferiors, the copy of the root window contains the windows on it.
  values.subwindow_mode = IncludeInferiors;
  GC copier = XCreateGC(x.display, x.root, GCSubwindowMode, &values);
  XCopyArea(x.display, x.root, x.frozenScreen, copier, 0, 0, width, height, 0, 0);
  XFreeGC(x.display, copier);
  XSync(x.display, False);
}

unsigned long X11Backend::RootWindowId() const {
  return impl_->root;
}

unsigned long X11Backend::WindowOf(SurfaceId surface) const {
  auto found = impl_->surfaces.find(surface);
  return found == impl_->surfaces.end() ? 0 : found->second.window;
}

int X11Backend::ScreenWidth() {
  return DisplayWidth(impl_->display, impl_->screen);
}
int X11Backend::ScreenHeight() {
  return DisplayHeight(impl_->display, impl_->screen);
}

// out must have room for width * height pixels. They are first set to black, and this is what
// remains wherever the rectangle leaves the source or the read fails.
void X11Backend::ReadScreen(int x, int y, int width, int height, std::uint32_t* out) {
  Impl& impl = *impl_;
  std::fill(out, out + static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0), 0u);
  if (width <= 0 || height <= 0) return;

  Drawable source = impl.frozenScreen != 0 ? impl.frozenScreen : impl.root;
  int sourceWidth = ScreenWidth(), sourceHeight = ScreenHeight();
  if (impl.screenshotOf != 0) {
    // The screen as it was before the saver's host blanked it, when that host kept one.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = Checked(impl.display, [&] {
      XGetWindowProperty(impl.display, impl.screenshotOf, impl.screenshotAtom, 0, 1, False,
                         XA_PIXMAP, &type, &format, &count, &after, &data);
    });
    // Everything about the property is checked before its data is used as a pixmap id. Format 32
    // data arrives as longs, hence the cast to unsigned long.
    if (read && type == XA_PIXMAP && format == 32 && count == 1 && data != nullptr) {
      const Pixmap pixmap = static_cast<Pixmap>(*reinterpret_cast<unsigned long*>(data));
      Window rootOfPixmap = 0;
      int px = 0, py = 0;
      unsigned pw = 0, ph = 0, border = 0, pixmapDepth = 0;
      // The property may outlive its pixmap, so the id is tested with a checked request, which
      // also gives the size to clip to.
      const bool known = Checked(impl.display, [&] {
        XGetGeometry(impl.display, pixmap, &rootOfPixmap, &px, &py, &pw, &ph, &border,
                     &pixmapDepth);
      });
      // The pixels are decoded with the screen's format below, so a pixmap of another depth is
      // passed over.
      if (known && static_cast<int>(pixmapDepth) == impl.depth) {
        source = pixmap;
        sourceWidth = static_cast<int>(pw);
        sourceHeight = static_cast<int>(ph);
      }
    }
    if (data != nullptr) XFree(data);
  }

  // Clips to the source, since asking for an area outside it fails as a whole. With x = -10 and
  // width = 100, left is 0 and right is 90, and the first column read lands at index 10 of its row
  // in out.
  const int left = std::max(x, 0), top = std::max(y, 0);
  const int right = std::min(x + width, sourceWidth), bottom = std::min(y + height, sourceHeight);
  if (right <= left || bottom <= top) return;
  XImage* image = nullptr;
  Checked(impl.display, [&] {
    image = XGetImage(impl.display, source, left, top, static_cast<unsigned>(right - left),
                      static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
  });
  if (image == nullptr) return;
  const PixelFormat& format = impl.screenFormat;
  const bool direct = Impl::DirectLayout(format, image);
  for (int row = top; row < bottom; ++row) {
    std::uint32_t* target = out + static_cast<std::size_t>(row - y) * width + (left - x);
    const char* line = image->data + static_cast<std::size_t>(row - top) * image->bytes_per_line;
    for (int column = 0; column < right - left; ++column) {
      if (direct) {
        std::uint32_t pixel;
        std::memcpy(&pixel, line + static_cast<std::size_t>(column) * 4, 4);
        // The unused top byte can hold anything and is cleared, to give the same 0x00RRGGBB as the
        // slower branch.
        target[column] = pixel & 0x00FFFFFF;
      } else {
        const unsigned long pixel = XGetPixel(image, column, row - top);
        target[column] = Unpack(format.red, pixel) << 16 | Unpack(format.green, pixel) << 8 |
                         Unpack(format.blue, pixel);
      }
    }
  }
  XDestroyImage(image);
}

// Creates and maps a window for the layer, either on the root window or inside another surface. It
// returns 0 if the parent is gone or the server refuses the window.
SurfaceId X11Backend::CreateSurface(const SurfaceSpec& surfaceSpec) {
  Impl& x = *impl_;
  Window parent = x.root;
  PixelFormat format = x.screenFormat;
  if (surfaceSpec.parent != 0) {
    Impl::Surface* parentSurface = x.Find(surfaceSpec.parent);
    if (parentSurface == nullptr || !parentSurface->alive) return 0;
    parent = parentSurface->window;
    format = parentSurface->format;
  }
  // Compares windows and not ids, so a surface placed in an adopted root window counts as
  // top-level too.
  const bool topLevel = parent == x.root;
  const bool ownVisual = format.visual != x.visual || format.depth != x.depth;
  XSetWindowAttributes attributes{};
  // Only the alpha bits are set, so the background is opaque black and not see-through on a 32-bit
  // visual.
  attributes.background_pixel = format.opaque;  // black
  attributes.border_pixel = 0;
  // Override-redirect keeps the window manager from framing, moving or holding back a topmost
  // window. It also means that nobody else gives it the focus, which Translate does on MapNotify.
  attributes.override_redirect = surfaceSpec.topmost && topLevel ? True : False;
  attributes.event_mask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                          FocusChangeMask | ExposureMask | StructureNotifyMask;
  // A window's colormap must belong to its visual, so the default one fits only the screen's own
  // visual.
  attributes.colormap = ownVisual ? XCreateColormap(x.display, x.root, format.visual, AllocNone)
                                  : DefaultColormap(x.display, x.screen);
  Window window = 0;
  const bool made = Checked(x.display, [&] {
    window = XCreateWindow(
        x.display, parent, surfaceSpec.x, surfaceSpec.y,
        static_cast<unsigned>(std::max(surfaceSpec.width, 1)),
        static_cast<unsigned>(std::max(surfaceSpec.height, 1)), 0, format.depth, InputOutput,
        format.visual, CWBackPixel | CWBorderPixel | CWOverrideRedirect | CWEventMask | CWColormap,
        &attributes);
  });
  // Xlib hands out the window id before the server has answered, so made is what tells whether the
  // window exists.
  if (!made || window == 0) {
    if (ownVisual) XFreeColormap(x.display, attributes.colormap);
    return 0;
  }
  if (topLevel) x.SetTopLevelProperties(window, surfaceSpec);

  Impl::Surface surface;
  surface.window = window;
  surface.format = format;
  if (ownVisual) {
    surface.colormap = attributes.colormap;
    // A GC works only with drawables of the depth it was made for, so the shared one cannot draw
    // here.
    surface.gc = XCreateGC(x.display, window, 0, nullptr);
  }
  surface.created = true;
  surface.layerWindow = true;
  surface.topmost = surfaceSpec.topmost && topLevel;
  surface.topLevel = topLevel;
  surface.decorated = surfaceSpec.decorated;
  const SurfaceId id = x.Add(surface);
  x.ApplyCursor(x.surfaces[id]);
  // The newest topmost surface takes the grab over from the one before. The grab itself waits for
  // the MapNotify, because the window is not viewable yet.
  if (surface.topmost) {
    if (x.grabSurface != 0) x.ReleaseGrab(x.grabSurface);
    x.grabSurface = id;
    XMapRaised(x.display, window);
  } else {
    XMapWindow(x.display, window);
  }
  XFlush(x.display);
  return id;
}

void X11Backend::DestroySurface(SurfaceId id) {
  Impl& x = *impl_;
  Impl::Surface* surface = x.Find(id);
  if (surface == nullptr) return;
  x.ReleaseGrab(id);
  x.FreeImage(*surface);
  if (surface->created && surface->alive) {
    // The window may have vanished along with its parent before the event saying so was read; the
    // resulting error is simply noted.
    Checked(x.display, [&] { XDestroyWindow(x.display, surface->window); });
  }
  x.FreeResources(*surface);
  x.surfaces.erase(id);
  XFlush(x.display);
}

// Shows a picture of width * height pixels in 0x00RRGGBB, sending only the band of rows that
// differs from the last one. The image is kept between calls for that comparison and is rebuilt
// when the size changes.
void X11Backend::ShowSurface(SurfaceId id, const std::uint32_t* pixels, int width, int height) {
  Impl& x = *impl_;
  Impl::Surface* surface = x.Find(id);
  if (surface == nullptr || !surface->alive || width <= 0 || height <= 0) return;
  if (surface->image != nullptr &&
      (surface->image->width != width || surface->image->height != height)) {
    // The server may still be reading the old segment, so its put is awaited before the image
    // goes.
    x.WaitForPut(*surface);
    x.FreeImage(*surface);
  }
  if (surface->image == nullptr) {
    if (useShm_) {
      surface->image = x.CreateSharedImage(*surface, width, height);
      // One failure turns shared memory off for all later images, so that the attempt is not
      // repeated for each of them.
      if (surface->image == nullptr) useShm_ = false;  // e.g. a server on another machine
    }
    if (surface->image == nullptr) {
      surface->image = x.CreatePlainImage(surface->format, width, height);
    }
    if (surface->image == nullptr) return;
  }
  // Fill overwrites the image in place. Doing so during a shared put would let the server show a
  // mix of two pictures.
  x.WaitForPut(*surface);
  int first = 0, end = 0;
  x.Fill(surface->format, surface->image, surface->exposed, pixels, width, height, first, end);
  surface->exposed = false;
  ++framesShown_;
  if (end <= first) return;  // the window shows this picture already
  const unsigned rows = static_cast<unsigned>(end - first);
  GC gc = surface->gc != nullptr ? surface->gc : x.gc;
  if (surface->shmAttached) {
    // The last argument asks for a completion event, which is what clears putPending later.
    // XPutImage needs none, because it copies the pixels into the request.
    XShmPutImage(x.display, surface->window, gc, surface->image, 0, first, 0, first,
                 static_cast<unsigned>(width), rows, True);
    surface->putPending = true;
  } else {
    XPutImage(x.display, surface->window, gc, surface->image, 0, first, 0, first,
              static_cast<unsigned>(width), rows);
  }
  XFlush(x.display);
}

void X11Backend::SetCursorVisible(bool visible) {
  Impl& x = *impl_;
  if (x.cursorHidden == !visible) return;
  x.cursorHidden = !visible;
  for (auto& entry : x.surfaces) x.ApplyCursor(entry.second);
  // An active pointer grab has a cursor of its own that overrides those of the windows, so it has
  // to be changed separately.
  if (x.pointerGrabbed) {
    XChangeActivePointerGrab(x.display, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                             x.cursorHidden ? x.InvisibleCursor() : None, CurrentTime);
  }
  XFlush(x.display);
}

// Looks among the direct children of the root window for a visible one. The class is compared
// without regard to case, the title exactly and only if one is given. Returns 0 if there is none.
SurfaceId X11Backend::FindSurface(const std::string& className, const std::string& title) {
  Impl& x = *impl_;
  Window rootReturn = 0, parentReturn = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(x.display, x.root, &rootReturn, &parentReturn, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned index = 0; index < count && found == 0; ++index) {
    const Window candidate = children[index];
    // A window found earlier is in the map as well, so a second search passes over it until its
    // surface is destroyed.
    if (x.IdOfWindow(candidate) != 0) continue;  // one of ours
    XWindowAttributes attributes{};
    XClassHint hint{};
    char* name = nullptr;
    bool matches = false;
    // The window may go away while we look at it; its errors only mean "not this one".
    Checked(x.display, [&] {
      if (XGetWindowAttributes(x.display, candidate, &attributes) == 0 ||
          attributes.map_state != IsViewable || XGetClassHint(x.display, candidate, &hint) == 0) {
        return;
      }
      matches = hint.res_class != nullptr && strcasecmp(hint.res_class, className.c_str()) == 0;
      if (matches && !title.empty()) {
        matches = XFetchName(x.display, candidate, &name) != 0 && name != nullptr && title == name;
      }
    });
    // Freed outside the lambda, because it can return early or fail after Xlib has already
    // allocated some of these.
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    if (name != nullptr) XFree(name);
    if (matches) found = candidate;
  }
  if (children != nullptr) XFree(children);
  if (found == 0) return 0;
  // created stays false, so the window is never destroyed from here.
  Impl::Surface surface;
  surface.window = found;
  surface.format = x.screenFormat;
  return x.Add(surface);
}

void X11Backend::RaiseSurface(SurfaceId id) {
  Impl& x = *impl_;
  if (Impl::Surface* surface = x.Find(id); surface != nullptr && surface->alive) {
    Checked(x.display, [&] { XRaiseWindow(x.display, surface->window); });
  }
}

// Gives root coordinates; false means that the pointer is on another screen of the display.
bool X11Backend::PointerPosition(int& x, int& y) {
  Window rootReturn = 0, child = 0;
  int windowX = 0, windowY = 0;
  unsigned buttons = 0;
  return XQueryPointer(impl_->display, impl_->root, &rootReturn, &child, &x, &y, &windowX, &windowY,
                       &buttons) == True;
}

// The clock in which WaitEvent's deadlines are expressed.
std::int64_t X11Backend::NowMilliseconds() {
  return impl_->Now();
}

// Waits for the next event of use to the layer. It returns false when the deadline passes or the
// wait itself fails, and with kNoDeadline it can sleep without limit.
bool X11Backend::WaitEvent(std::int64_t deadline, Event& event) {
  Impl& x = *impl_;
  const int connection = ConnectionNumber(x.display);
  for (;;) {
    if (x.GrabWanted()) x.TryGrab();
    // The queue must be emptied before sleeping: events that Xlib has already read no longer make
    // the connection readable, so ppoll would sleep past them. XPending also flushes requests
    // still in the buffer.
    while (XPending(x.display) > 0) {
      XEvent next;
      XNextEvent(x.display, &next);
      if (x.Translate(next, event)) return true;
    }
    pollfd watched[2] = {{connection, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    // Without the handlers the pipe does not exist, and only the connection is watched.
    const nfds_t watchedCount = x.catchingSignals ? 2 : 1;
    timespec timeout{};
    timespec* limit = nullptr;
    std::int64_t wait = -1;
    if (deadline != kNoDeadline) {
      // Computed in nanoseconds, so the sleep ends at the deadline itself. With a deadline of 250
      // and 248500000 ns elapsed, 1500000 ns are left. Queued events were handled above, so they
      // are delivered even when the deadline has passed.
      wait = deadline * 1000000 - (MonotonicNanoseconds() - x.startNanoseconds);
      if (wait <= 0) return false;
    }
    // While a grab is missing, the sleep is cut to 50 ms so that the loop comes round to try
    // again.
    if (x.GrabWanted() && (wait < 0 || wait > 50000000)) wait = 50000000;
    if (wait >= 0) {
      timeout.tv_sec = static_cast<time_t>(wait / 1000000000);
      timeout.tv_nsec = static_cast<long>(wait % 1000000000);
      limit = &timeout;
    }
    const int ready = ppoll(watched, watchedCount, limit, nullptr);
    // After an interruption the loop starts over, and a byte written by the signal handler is then
    // seen by the next ppoll.
    if (ready < 0 && errno != EINTR) return false;
    if (x.catchingSignals && (watched[1].revents & POLLIN) != 0) {
      char drained[16];
      // Several signals that came in together are emptied out at once and give a single Terminate
      // event.
      while (read(signalPipe[0], drained, sizeof drained) > 0) {
      }
      event = Event{};
      event.kind = EventKind::Terminate;
      return true;
    }
    // A timeout may be just the end of a 50 ms slice for the grab, so the deadline is checked
    // before giving up.
    if (ready == 0 && deadline != kNoDeadline && x.Now() >= deadline) return false;
  }
}

}  // namespace layer
