// X windows as the layer's surfaces: windows of the layer, the host's own window, windows of
// other programs adopted or found, their properties for the window manager, the input grab of
// the full-screen saver and the hidden cursor.
#include "platform/layer/x11/x11_internal.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace layer {
namespace {

// _MOTIF_WM_HINTS, the hint that most window managers read for a frame without a close box.
struct MotifHints {
  // Xlib reads format 32 property data as an array of long, whatever the width of long, so each
  // field is long-sized and the five fields make the five items passed in SetTopLevelProperties.
  unsigned long flags, functions, decorations;
  long inputMode;
  unsigned long status;
};
// These bits go into flags and tell the window manager which of the other fields to heed.
constexpr unsigned long kMotifFunctions = 1, kMotifDecorations = 2;
constexpr unsigned long kMotifFunctionMove = 4;
constexpr unsigned long kMotifDecorBorder = 2, kMotifDecorTitle = 8;

}  // namespace

// Gives a pointer into the table, or null for an unknown id. A surface whose window is gone is
// still found while its entry exists, so callers test alive as well, and the pointer must not be
// used once the entry is erased.
X11Backend::Impl::Surface* X11Backend::Impl::Find(SurfaceId id) {
  auto found = surfaces.find(id);
  return found == surfaces.end() ? nullptr : &found->second;
}

// Dead surfaces are passed over because the server may give the number of a destroyed window to a
// new one. The result is 0 when no live surface has the window.
SurfaceId X11Backend::Impl::IdOfWindow(Window window) const {
  for (const auto& [id, surface] : surfaces) {
    if (surface.window == window && surface.alive) return id;
  }
  return 0;
}

// Ids are counted up and not taken again after DestroySurface, so a stale id does not reach a
// newer surface.
SurfaceId X11Backend::Impl::Add(const Surface& surface) {
  const SurfaceId id = nextSurface++;
  surfaces[id] = surface;
  return id;
}

void X11Backend::Impl::SetTopLevelProperties(Window window, const SurfaceSpec& surfaceSpec) {
  XClassHint hint;
  // XClassHint wants writable char pointers, hence the local copies. They may end with this call,
  // because XSetClassHint sends their text to the server as a property.
  std::string name = program.name;
  std::string className = surfaceSpec.className;
  hint.res_name = name.data();
  hint.res_class = className.data();
  XSetClassHint(display, window, &hint);
  XStoreName(display, window, surfaceSpec.title.c_str());
  // XStoreName sets the older name property, which has no UTF-8 of its own; this one carries the
  // same bytes marked as UTF-8.
  XChangeProperty(display, window, netWmName, utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(surfaceSpec.title.data()),
                  static_cast<int>(surfaceSpec.title.size()));
  // It must be a long, not a pid_t: Xlib reads one long for each format 32 item.
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, window, netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  // With this protocol announced, a close from the window manager arrives as a client message
  // instead of cutting the connection.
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
  // Equal minimum and maximum keep the user from resizing the window. The floor of 1 matches the
  // size that CreateSurface gives the window, as X refuses a zero width or height.
  size->min_width = size->max_width = std::max(surfaceSpec.width, 1);
  size->min_height = size->max_height = std::max(surfaceSpec.height, 1);
  XSetWMNormalHints(display, window, size);
  XFree(size);
  MotifHints motif{};
  motif.flags = kMotifFunctions | kMotifDecorations;
  motif.functions = kMotifFunctionMove;
  // A decorated window gets 2 | 8 = 10, border and title; with 0 the window manager is asked to
  // draw no frame.
  motif.decorations = surfaceSpec.decorated ? kMotifDecorBorder | kMotifDecorTitle : 0;
  XChangeProperty(display, window, motifHints, motifHints, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&motif), 5);
  if (surfaceSpec.decorated) {
    XChangeProperty(display, window, netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&netWmTypeDialog), 1);
  }
}

void X11Backend::Impl::ApplyCursor(const Surface& surface) {
  // Only the layer's own live windows are touched; a window of another program keeps the cursor it
  // has.
  if (!surface.Ours() || !surface.alive) return;
  if (cursorHidden) {
    XDefineCursor(display, surface.window, InvisibleCursor());
  } else {
    XUndefineCursor(display, surface.window);
  }
}

Cursor X11Backend::Impl::InvisibleCursor() {
  // Made on first use and kept for later calls. The one-pixel blank bitmap serves as both shape
  // and mask, and an empty mask draws nothing. The bitmap can be freed at once because the cursor
  // does not depend on it afterwards.
  if (invisibleCursor == 0) {
    static const char noBits[1] = {0};
    Pixmap blank = XCreateBitmapFromData(display, root, noBits, 1, 1);
    XColor black{};
    invisibleCursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
    XFreePixmap(display, blank);
  }
  return invisibleCursor;
}

void X11Backend::Impl::FreeResources(Surface& surface) {
  if (surface.gc != nullptr) XFreeGC(display, surface.gc);
  if (surface.colormap != 0) XFreeColormap(display, surface.colormap);
  // Cleared so that a second call frees nothing twice.
  surface.gc = nullptr;
  surface.colormap = 0;
}

// Keyboard and pointer are tried and remembered separately, so a repeated call asks only for the
// one still missing. A grab fails while another client holds one or while the window is not yet
// viewable, which is why one try may not be enough; GrabWanted tells whether another is due.
void X11Backend::Impl::TryGrab() {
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

void X11Backend::Impl::ReleaseGrab(SurfaceId id) {
  // Any other surface may be destroyed without disturbing the grab, since only the id that holds
  // it gets past here.
  if (id != grabSurface) return;
  if (terminating) {
    grabSurface = 0;  // the server lets the grabs go with the connection
    return;
  }
  if (keyboardGrabbed) XUngrabKeyboard(display, CurrentTime);
  if (pointerGrabbed) XUngrabPointer(display, CurrentTime);
  keyboardGrabbed = pointerGrabbed = false;
  grabSurface = 0;
  XFlush(display);
}

bool X11Backend::Impl::GrabWanted() const {
  // Once the deadline has passed this turns false even if a grab is missing, so the retries end.
  return grabSurface != 0 && (!keyboardGrabbed || !pointerGrabbed) && Now() < grabRetryUntil;
}

// Returns 0 with error filled in if the window cannot be used; the position and size are written
// only after every check has passed.
SurfaceId X11Backend::AdoptWindow(unsigned long window, int& x, int& y, int& width, int& height,
                                  std::string& error) {
  Impl& impl = *impl_;
  XWindowAttributes attributes{};
  Status status = 0;
  // A window number that does not exist raises an X error, and Xlib's default handler for one ends
  // the program, so the query runs inside Checked.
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
  // The position in attributes is relative to the parent, which may be a window manager's frame.
  // Translating the window's corner 0,0 gives its place on the root.
  XTranslateCoordinates(impl.display, window, impl.root, 0, 0, &x, &y, &child);
  width = attributes.width;
  height = attributes.height;
  if (window != impl.root) {
    // XSelectInput replaces this client's whole mask for the window, so the events already
    // selected are kept in it.
    XSelectInput(impl.display, window, attributes.your_event_mask | StructureNotifyMask);
  }
  // In effect before we return, so that no change of the window after this is missed.
  XSync(impl.display, False);
  Impl::Surface surface;
  surface.window = window;
  // Children take the parent's visual, so that the server accepts them inside it.
  surface.visual = attributes.visual;
  surface.depth = attributes.depth;
  surface.width = attributes.width;
  surface.height = attributes.height;
  return impl.Add(surface);
}

SurfaceId X11Backend::CreateHostWindow(int left, int top, int width, int height, bool fromUser,
                                       const std::string& title) {
  Impl& x = *impl_;
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = None;  // the saver inside it covers it, with nothing cleared first
  attributes.event_mask = StructureNotifyMask;
  const Window window = XCreateWindow(x.display, x.root, left, top, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, x.depth, InputOutput,
                                      x.visual, CWBackPixmap | CWEventMask, &attributes);
  SurfaceSpec surfaceSpec;
  surfaceSpec.width = width;
  surfaceSpec.height = height;
  surfaceSpec.className = x.program.hostWindowClass;
  surfaceSpec.title = title;
  x.SetTopLevelProperties(window, surfaceSpec);
  XSizeHints* size = XAllocSizeHints();
  // These hints replace the fixed size set by SetTopLevelProperties, so the host window can be
  // resized. A place and size from the user are marked as such, which window managers respect;
  // otherwise only the size is suggested and the placement is left to them.
  size->flags = fromUser ? USPosition | USSize : PSize;
  size->x = left;
  size->y = top;
  size->width = width;
  size->height = height;
  XSetWMNormalHints(x.display, window, size);
  XFree(size);
  // Without this property the window manager gives the window its ordinary frame and functions.
  XDeleteProperty(x.display, window, x.motifHints);
  // Mapped only after the properties are in place, because window managers read them when the
  // window is mapped.
  XMapWindow(x.display, window);
  XFlush(x.display);
  Impl::Surface surface;
  surface.window = window;
  surface.origin = SurfaceOrigin::HostWindow;
  surface.topLevel = true;
  surface.width = width;
  surface.height = height;
  surface.visual = x.visual;
  surface.depth = x.depth;
  return x.Add(surface);
}

SurfaceId X11Backend::CreateSurface(const SurfaceSpec& surfaceSpec) {
  Impl& x = *impl_;
  Window parent = x.root;
  Visual* visual = x.visual;
  int depth = x.depth;
  if (surfaceSpec.parent != 0) {
    Impl::Surface* parentSurface = x.Find(surfaceSpec.parent);
    if (parentSurface == nullptr || !parentSurface->alive) return 0;
    parent = parentSurface->window;
    visual = parentSurface->visual;
    depth = parentSurface->depth;
  }
  // Compares windows, not ids: a surface that stands for the root, given as parent, also makes a
  // top-level window.
  const bool topLevel = parent == x.root;
  const bool ownVisual = visual != x.visual || depth != x.depth;
  XSetWindowAttributes attributes{};
  // No background: the server leaves what was on the screen until the first frame replaces it,
  // instead of clearing the window when it is mapped.
  attributes.background_pixmap = None;
  // Needed with a depth unlike the parent's: the default border is copied from the parent, and the
  // server then refuses the window with a BadMatch.
  attributes.border_pixel = 0;
  // The window manager leaves such a window alone, neither framing nor placing it.
  attributes.override_redirect = surfaceSpec.topmost && topLevel ? True : False;
  attributes.event_mask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                          FocusChangeMask | ExposureMask | StructureNotifyMask;
  // A window's colormap must belong to its visual, so the screen's default one does not serve a
  // foreign visual.
  attributes.colormap = ownVisual ? XCreateColormap(x.display, x.root, visual, AllocNone)
                                  : DefaultColormap(x.display, x.screen);
  Window window = 0;
  // The parent may belong to another program and vanish meanwhile. Xlib picks the window number
  // before the server answers, so a nonzero window alone does not prove success.
  const bool made = Checked(x.display, [&] {
    window = XCreateWindow(
        x.display, parent, surfaceSpec.x, surfaceSpec.y,
        static_cast<unsigned>(std::max(surfaceSpec.width, 1)),
        static_cast<unsigned>(std::max(surfaceSpec.height, 1)), 0, depth, InputOutput, visual,
        CWBackPixmap | CWBorderPixel | CWOverrideRedirect | CWEventMask | CWColormap, &attributes);
  });
  if (!made || window == 0) {
    if (ownVisual) XFreeColormap(x.display, attributes.colormap);
    return 0;
  }
  if (topLevel) x.SetTopLevelProperties(window, surfaceSpec);

  Impl::Surface surface;
  surface.window = window;
  surface.visual = visual;
  surface.depth = depth;
  if (ownVisual) {
    // From here the surface owns the colormap, and FreeResources releases it. The graphics context
    // is its own too, since one works only with drawables of the depth it was made for.
    surface.colormap = attributes.colormap;
    surface.gc = XCreateGC(x.display, window, 0, nullptr);
  }
  surface.origin = SurfaceOrigin::LayerWindow;
  surface.topLevel = topLevel;
  const bool topmost = surfaceSpec.topmost && topLevel;
  const SurfaceId id = x.Add(surface);
  x.ApplyCursor(x.surfaces[id]);
  if (topmost) {
    // One surface at a time has the grab, and the newest topmost one takes it over. Here it is
    // only noted; TryGrab asks the server for it.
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
  // The order matters: the grab and image go while the window still exists, and the entry is
  // erased last because surface points into it.
  x.ReleaseGrab(id);
  x.FreeImage(*surface);
  if (surface->Ours() && surface->alive && !x.terminating) {
    Checked(x.display, [&] { XDestroyWindow(x.display, surface->window); });
  }
  x.FreeResources(*surface);
  x.surfaces.erase(id);
  if (!x.terminating) XFlush(x.display);
}

void X11Backend::SetCursorVisible(bool visible) {
  Impl& x = *impl_;
  if (x.cursorHidden == !visible) return;
  x.cursorHidden = !visible;
  for (auto& entry : x.surfaces) x.ApplyCursor(entry.second);
  // An active grab shows its own cursor in place of the windows' cursors, so it has to be changed
  // as well.
  if (x.pointerGrabbed) {
    XChangeActivePointerGrab(x.display, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                             x.cursorHidden ? x.InvisibleCursor() : None, CurrentTime);
  }
  XFlush(x.display);
}

// Looks only at direct children of the root, from the bottom of the stack up, and takes the first
// viewable match. The class is compared without regard to case, the title exactly, and an empty
// title matches any. The result is a new entry in the table, which DestroySurface removes.
SurfaceId X11Backend::FindSurface(const std::string& className, const std::string& title) {
  Impl& x = *impl_;
  Window rootReturn = 0, parentReturn = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(x.display, x.root, &rootReturn, &parentReturn, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned index = 0; index < count && found == 0; ++index) {
    const Window candidate = children[index];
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
    // Freed out here because the lambda can return early, with the class hint read or not.
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    if (name != nullptr) XFree(name);
    if (matches) found = candidate;
  }
  if (children != nullptr) XFree(children);
  if (found == 0) return 0;
  Impl::Surface surface;
  surface.window = found;
  surface.visual = x.visual;
  surface.depth = x.depth;
  return x.Add(surface);
}

void X11Backend::RaiseSurface(SurfaceId id) {
  Impl& x = *impl_;
  if (Impl::Surface* surface = x.Find(id); surface != nullptr && surface->alive) {
    Checked(x.display, [&] { XRaiseWindow(x.display, surface->window); });
  }
}

// The position is relative to the root. False means that the pointer is on another screen.
bool X11Backend::PointerPosition(int& x, int& y) {
  Window rootReturn = 0, child = 0;
  int windowX = 0, windowY = 0;
  unsigned buttons = 0;
  return XQueryPointer(impl_->display, impl_->root, &rootReturn, &child, &x, &y, &windowX, &windowY,
                       &buttons) == True;
}

bool X11Backend::MonitorArea(int& x, int& y, int& width, int& height) {
  Display* display = impl_->display;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  // Monitors are RandR 1.5's.
  if (!XRRQueryExtension(display, &eventBase, &errorBase) ||
      XRRQueryVersion(display, &major, &minor) == 0 || major * 100 + minor < 105) {
    return false;
  }
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, impl_->root, True, &count);
  if (monitors == nullptr) return false;
  int pointerX = 0, pointerY = 0;
  const bool pointer = PointerPosition(pointerX, pointerY);
  const XRRMonitorInfo* chosen = nullptr;
  for (int index = 0; index < count; ++index) {
    const XRRMonitorInfo& monitor = monitors[index];
    // The right and bottom edges are outside: with two monitors 1920 wide side by side, x = 1919
    // is on the left one and x = 1920 on the right one.
    const bool under = pointer && pointerX >= monitor.x && pointerX < monitor.x + monitor.width &&
                       pointerY >= monitor.y && pointerY < monitor.y + monitor.height;
    if (under) {
      chosen = &monitor;
      break;
    }
    // The fallback while no monitor is under the pointer: the first one listed, until a primary
    // one replaces it.
    if (chosen == nullptr || (monitor.primary && !chosen->primary)) chosen = &monitor;
  }
  const bool found = chosen != nullptr && chosen->width > 0 && chosen->height > 0;
  if (found) {
    // Copied before the list is freed, since chosen points into it. When nothing is found the
    // caller's values stay as they were.
    x = chosen->x;
    y = chosen->y;
    width = chosen->width;
    height = chosen->height;
  }
  XRRFreeMonitors(monitors);
  return found;
}

}  // namespace layer
