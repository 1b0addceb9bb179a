// The X11 backend's connection: opening the display, what the server offers, its errors, the
// clock, and closing it all.
#include "platform/layer/x11/x11_internal.h"

#include <X11/Xatom.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace layer {
namespace {

// Xlib reports protocol errors through a process-wide handler; we note the last one so that a
// call whose failure matters can be checked after an XSync, and never let Xlib exit for us.
int lastErrorCode = 0;
// The program's name for the one message that Xlib's fatal handler leaves room for.
std::string programName;
// A connection left open at the end after a signal: the process ends soon, and the server may be
// stopped, so nothing waits for it (XCloseDisplay would). Kept here, it is in use until then.
Display* abandonedDisplay = nullptr;

int NoteError(Display*, XErrorEvent* error) {
  lastErrorCode = error->error_code;
  return 0;
}

// Descriptors pass only over a socket of this machine.
bool LocalConnection(int connection) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  return getsockname(connection, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
         address.ss_family == AF_UNIX;
}

int ConnectionLost(Display*) {
  std::fprintf(stderr, "%s: lost the connection to the X display\n", programName.c_str());
  std::_Exit(255);
}

}  // namespace

bool CheckedRequest(Display* display, void (*request)(void*), void* context) {
  XSync(display, False);
  lastErrorCode = 0;
  request(context);
  XSync(display, False);
  return lastErrorCode == 0;
}

std::unique_ptr<X11Backend> X11Backend::Open(const std::string& displayName,
                                             const ProgramIdentity& program, std::string& error) {
  programName = program.name;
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
  if (impl->visual->c_class != TrueColor && impl->visual->c_class != DirectColor) {
    XCloseDisplay(display);
    error = "the X display offers no true-colour visual on its default screen";
    return nullptr;
  }
  impl->gc = XCreateGC(display, impl->root, 0, nullptr);
  // Asked for first: Xlib warns on stderr about an extension that a server lacks.
  int shmOpcode = 0, shmEvent = 0, shmError = 0;
  if (XQueryExtension(display, "MIT-SHM", &shmOpcode, &shmEvent, &shmError)) {
    int major = 0, minor = 0;
    Bool pixmaps = False;
    impl->useShm = XShmQueryVersion(display, &major, &minor, &pixmaps) == True;
    impl->shmDescriptors = impl->useShm && (major > 1 || (major == 1 && minor >= 2)) &&
                           LocalConnection(ConnectionNumber(display));
  }
  if (impl->useShm) impl->shmCompletion = XShmGetEventBase(display) + ShmCompletion;
  XWindowAttributes rootAttributes{};
  XGetWindowAttributes(display, impl->root, &rootAttributes);
  impl->windowManager = (rootAttributes.all_event_masks & SubstructureRedirectMask) != 0;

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
  return std::unique_ptr<X11Backend>(new X11Backend(std::move(impl)));
}

X11Backend::X11Backend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11Backend::~X11Backend() {
  Impl& x = *impl_;
  if (x.grabSurface != 0) x.ReleaseGrab(x.grabSurface);
  for (auto& [id, surface] : x.surfaces) {
    x.FreeImage(surface);
    if (surface.Ours() && surface.alive && !x.terminating) {
      XDestroyWindow(x.display, surface.window);
    }
    x.FreeResources(surface);
  }
  x.surfaces.clear();
  if (x.terminating) {
    // The server frees our windows, grabs and images when it sees the connection close.
    XFreeGC(x.display, x.gc);
    close(ConnectionNumber(x.display));
    abandonedDisplay = x.display;
  } else {
    if (x.invisibleCursor != 0) XFreeCursor(x.display, x.invisibleCursor);
    if (x.frozenScreen != 0) XFreePixmap(x.display, x.frozenScreen);
    XFreeGC(x.display, x.gc);
    XSync(x.display, False);
    XCloseDisplay(x.display);
  }
}

bool X11Backend::UsesSharedMemory() const {
  return impl_->useShm;
}
void X11Backend::UseSysVSegments() {
  impl_->shmDescriptors = false;
}
std::int64_t X11Backend::FramesShown() const {
  return impl_->framesShown;
}
unsigned long X11Backend::RootWindowId() const {
  return impl_->root;
}
int X11Backend::ScreenWidth() {
  return DisplayWidth(impl_->display, impl_->screen);
}
int X11Backend::ScreenHeight() {
  return DisplayHeight(impl_->display, impl_->screen);
}
std::int64_t X11Backend::NowMilliseconds() {
  return impl_->Now();
}

}  // namespace layer
