// The X11 backend's private state, shared by its files, grouped by the file that owns each part:
// the connection, the surfaces, the frames, the screen read, the events. Only the backend's own
// files include this.
#pragma once

// Our headers before Xlib's, whose macros (Expose, None) would break them.
#include "platform/layer/monotonic_clock.h"
#include "platform/layer/x11/x11_backend.h"
#include "platform/layer/x11/x11_pixel_format.h"
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
// clang-format on

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// Xlib's event type Expose is a macro that would clash with EventKind::Expose.
constexpr int kXExposeEvent = Expose;
#undef Expose

namespace layer {

// --- The connection and its errors (x11_connection.cpp) ---

// Runs a request and tells whether the server accepted it.
bool CheckedRequest(Display* display, void (*request)(void*), void* context);
template <typename Request>
bool Checked(Display* display, Request request) {
  return CheckedRequest(
      display, [](void* context) { (*static_cast<Request*>(context))(); }, &request);
}

enum class SurfaceOrigin {
  Foreign,      // a window of another program (or the root): adopted or found, never destroyed
  HostWindow,   // the host's own decorated window
  LayerWindow,  // shows a window of the layer
};

struct X11Backend::Impl {
  struct Surface {
    Window window = 0;
    SurfaceOrigin origin = SurfaceOrigin::Foreign;
    bool topLevel = false;
    int width = 0, height = 0;  // of another program's window or the host's, as last reported
    bool alive = true;
    bool focused = false;
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = 0;  // ours, for a visual other than the screen's
    GC gc = nullptr;        // ours, for a depth other than the screen's
    XImage* image = nullptr;
    PixelFormat format;  // of `image`
    XShmSegmentInfo shm{};
    bool shmAttached = false;
    std::size_t shmBytes = 0;  // of a segment passed as a descriptor, mapped by us (else SysV)
    bool shmMapped = false;
    // Without shared memory: the pieces of a frame go here, and the window gets the whole frame
    // in one copy, so that nobody sees a frame half drawn.
    Pixmap backBuffer = 0;
    bool backBufferRefused = false;  // the server had no room for it: not asked again each frame
    bool lent = false;               // the layer keeps the surface's picture in `image` itself
    bool putPending = false;
    bool exposed = true;  // the window lost what it showed: put the whole next picture

    bool Ours() const { return origin != SurfaceOrigin::Foreign; }
  };

  // --- The connection (x11_connection.cpp): opened once, read by every room ---
  ProgramIdentity program;
  Display* display = nullptr;
  int screen = 0;
  Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  bool windowManager = false;  // X's window manager runs: it may frame and place top levels
  Atom wmProtocols = 0, wmDeleteWindow = 0, motifHints = 0, netWmName = 0, utf8String = 0,
       netWmPid = 0, screenshotAtom = 0, netWmWindowType = 0, netWmTypeDialog = 0;
  std::int64_t startNanoseconds = MonotonicNanoseconds();

  std::int64_t Now() const { return (MonotonicNanoseconds() - startNanoseconds) / 1000000; }

  // --- Surfaces, the cursor and the grabs (x11_windows.cpp) ---
  std::map<SurfaceId, Surface> surfaces;
  SurfaceId nextSurface = 1;
  Cursor invisibleCursor = 0;
  bool cursorHidden = false;
  SurfaceId grabSurface = 0;
  bool keyboardGrabbed = false, pointerGrabbed = false;
  std::int64_t grabRetryUntil = 0;

  // --- Frames (x11_frame_output.cpp) ---
  int shmCompletion = -1;  // the event type of a finished shared-memory put
  bool useShm = false;
  // The server maps segments that we pass as descriptors (MIT-SHM 1.2, a local connection):
  // nothing of them outlives the last of us and the server to hold one.
  bool shmDescriptors = false;
  int pieceBytes = 0;  // of a plain put: a quarter of the connection's send buffer
  std::int64_t framesShown = 0;

  // --- The screen read (x11_screen_read.cpp) ---
  Window screenshotOf = 0;  // the window whose screenshot property stands for the screen
  Pixmap frozenScreen = 0;

  // --- Events and signals (x11_events.cpp) ---
  // A signal asked us to end: no request waits for the server any more, which may be stopped;
  // it frees what we leave when the connection closes.
  bool terminating = false;

  // Surfaces (x11_windows.cpp).
  Surface* Find(SurfaceId id);
  SurfaceId IdOfWindow(Window window) const;
  SurfaceId Add(const Surface& surface);
  void SetTopLevelProperties(Window window, const SurfaceSpec& surfaceSpec);
  void ApplyCursor(const Surface& surface);
  Cursor InvisibleCursor();
  void FreeResources(Surface& surface);
  void TryGrab();
  void ReleaseGrab(SurfaceId id);
  bool GrabWanted() const;

  // Frames (x11_frame_output.cpp).
  PixelFormat FormatOf(Visual* visual, const XImage* image) const;
  void FreeImage(Surface& surface);
  XImage* CreateSharedImage(Surface& surface, int width, int height);
  bool AttachDescriptorSegment(Surface& surface, std::size_t bytes);
  bool AttachSysVSegment(Surface& surface, std::size_t bytes);
  XImage* CreatePlainImage(Surface& surface, int width, int height);
  void WaitForPut(Surface& surface);
  // Puts rows [first, end) of a plain image into `target` in pieces that the connection takes
  // without blocking, waiting between them where it is full; false when a signal came first.
  bool PutPlain(Surface& surface, Drawable target, GC gc, int first, int end);
  // The surface's off-screen copy for plain images, made at the image's size when there is none.
  void MakeBackBuffer(Surface& surface, GC gc);
  // Waits until the connection can take more requests; false when a signal came first.
  bool WaitUntilWritable();
  // Puts rows [first, end) of a surface whose picture is drawn in its lent image; false when
  // `pixels` are not that image.
  bool PutLent(Surface& surface, const std::uint32_t* pixels, int width, int height, int first,
               int end);

  // Events (x11_events.cpp): one X event as a layer event; false for those the layer has no use
  // for.
  bool Translate(XEvent& x, Event& event);
  // A Terminate event when a signal came since the last look.
  bool TakeSignal(Event& event);
  // A signal came and is not taken yet.
  bool SignalWaiting() const;
};

}  // namespace layer
