// X events as the layer's events, the wait for the next one, and SIGTERM/SIGINT as a request to
// end, seen through the process's request descriptor that the wait watches beside the X
// connection.
#include "platform/layer/x11/x11_internal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/layer/keysyms.h"
#include "platform/layer/termination.h"

namespace layer {

bool X11Backend::Impl::Translate(XEvent& x, Event& event) {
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
      event.surface = surface != nullptr && surface->origin == SurfaceOrigin::LayerWindow ? id : 0;
      event.virtualKey = VirtualKeyOfKeysym(XLookupKeysym(&x.xkey, 0));
      return true;
    }
    case ButtonPress:
    case ButtonRelease:
      if (surface == nullptr || surface->origin != SurfaceOrigin::LayerWindow) return false;
      event.kind = x.type == ButtonPress ? EventKind::ButtonDown : EventKind::ButtonUp;
      event.surface = id;
      event.button = static_cast<int>(x.xbutton.button);
      event.x = x.xbutton.x_root;
      event.y = x.xbutton.y_root;
      return true;
    case MotionNotify: {
      if (surface == nullptr || surface->origin != SurfaceOrigin::LayerWindow) return false;
      // Only the latest place matters.
      while (XCheckTypedWindowEvent(display, x.xmotion.window, MotionNotify, &x)) {
      }
      event.kind = EventKind::Motion;
      event.surface = id;
      event.x = x.xmotion.x_root;
      event.y = x.xmotion.y_root;
      return true;
    }
    case FocusIn:
      if (surface != nullptr && x.xfocus.detail != NotifyPointer) surface->focused = true;
      return false;
    case FocusOut: {
      if (surface == nullptr || surface->origin != SurfaceOrigin::LayerWindow || !surface->focused)
        return false;
      const int mode = x.xfocus.mode, detail = x.xfocus.detail;
      if (mode == NotifyGrab || mode == NotifyUngrab) return false;
      if (detail == NotifyInferior || detail == NotifyPointer) return false;
      surface->focused = false;
      event.kind = EventKind::FocusLost;
      event.surface = id;
      return true;
    }
    case kXExposeEvent:
      if (surface == nullptr || surface->origin != SurfaceOrigin::LayerWindow) return false;
      surface->exposed = true;
      if (x.xexpose.count != 0) return false;
      event.kind = EventKind::Expose;
      event.surface = id;
      return true;
    case MapNotify:
      if (surface == nullptr || x.xmap.window != surface->window) return false;
      if (id == grabSurface) {
        grabRetryUntil = Now() + 2000;
        XSetInputFocus(display, surface->window, RevertToParent, CurrentTime);
        TryGrab();
      } else if (surface->origin == SurfaceOrigin::LayerWindow && surface->topLevel &&
                 !windowManager) {
        // Without a window manager nobody else gives the new window the keyboard.
        XSetInputFocus(display, surface->window, RevertToPointerRoot, CurrentTime);
      }
      return false;
    case ConfigureNotify: {
      // Another program's window, or the host's own, resized by someone else: the layer decides
      // what follows. The layer's own windows only change when it changes them.
      if (surface == nullptr || surface->origin == SurfaceOrigin::LayerWindow ||
          x.xconfigure.window != surface->window) {
        return false;
      }
      // Only the latest size matters.
      while (XCheckTypedWindowEvent(display, surface->window, ConfigureNotify, &x)) {
      }
      const int width = x.xconfigure.width, height = x.xconfigure.height;
      if (width == surface->width && height == surface->height) return false;  // moved only
      surface->width = width;
      surface->height = height;
      event.kind = EventKind::SurfaceResized;
      event.surface = id;
      event.width = width;
      event.height = height;
      return true;
    }
    case DestroyNotify: {
      const SurfaceId gone = IdOfWindow(x.xdestroywindow.window);
      Surface* destroyed = Find(gone);
      if (destroyed == nullptr) return false;
      // Memory lent to the layer stays until the layer destroys the surface.
      if (!destroyed->lent) FreeImage(*destroyed);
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
      if (surface->origin != SurfaceOrigin::HostWindow) return false;
      XUnmapWindow(display, surface->window);
      event.kind = EventKind::SurfaceDestroyed;
      event.surface = id;
      return true;
    default:
      return false;
  }
}

bool X11Backend::Impl::TakeSignal(Event& event) {
  if (!termination::TakeRequest()) return false;
  // From here on nothing waits for the server: it may be the reason we are asked to end.
  terminating = true;
  event = Event{};
  event.kind = EventKind::Terminate;
  return true;
}

bool X11Backend::Impl::SignalWaiting() const {
  return termination::RequestWaiting();
}

bool X11Backend::WaitEvent(std::int64_t deadline, Event& event) {
  Impl& x = *impl_;
  const int connection = ConnectionNumber(x.display);
  // Every source on every look, whether or not the deadline has passed: a loop whose timers are
  // always due never sleeps, and must still hear a signal, input and windows going away.
  for (;;) {
    if (x.TakeSignal(event)) return true;
    if (x.GrabWanted()) x.TryGrab();
    while (XPending(x.display) > 0) {
      XEvent next;
      XNextEvent(x.display, &next);
      if (x.Translate(next, event)) return true;
    }
    timespec timeout{};
    timespec* limit = nullptr;
    std::int64_t wait = -1;
    if (deadline != kNoDeadline) {
      wait = deadline * 1000000 - (MonotonicNanoseconds() - x.startNanoseconds);
      if (wait <= 0) return false;
    }
    if (x.GrabWanted() && (wait < 0 || wait > 50000000)) wait = 50000000;
    if (wait >= 0) {
      timeout.tv_sec = static_cast<time_t>(wait / 1000000000);
      timeout.tv_nsec = static_cast<long>(wait % 1000000000);
      limit = &timeout;
    }
    // The request descriptor is -1 (passed over) where nothing was ever installed.
    pollfd watched[2] = {{connection, POLLIN, 0}, {termination::Descriptor(), POLLIN, 0}};
    if (ppoll(watched, 2, limit, nullptr) < 0 && errno != EINTR) return false;
  }
}

}  // namespace layer
