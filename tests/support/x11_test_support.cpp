// Helpers for the tests under Xvfb.
#include "tests/support/x11_test_support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/host/pictures/picture.h"
#include "tests/support/child_exec.h"
#include "tests/support/host_run.h"

namespace x11test {
namespace {

// Runs a private Xvfb, puts pictures on it and reads windows, grabs and shared memory back for the
// tests to check. XServer::Start comes first: it opens the connection whose Display the X helpers
// take. Pictures are drawn through ScreenPixel, and the expected ones go through it too, so that
// both lose the same bits on a shallow screen. Start also installs this handler for the whole
// process, so a request that fails, say on a window that has just gone, gives a zero or null
// result instead of ending the test.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

Picture MakePicture(int width, int height, int variant) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Runs from 0 in the first column to 255 in the last; the divisor is at least 1 so that a
      // picture one pixel wide does not divide by zero.
      std::uint32_t r = static_cast<std::uint32_t>(x * 255 / std::max(width - 1, 1));
      std::uint32_t g = static_cast<std::uint32_t>(y * 255 / std::max(height - 1, 1));
      // Blocks of 16 pixels step through 0, 80, 160 and 240. The variant shifts the steps and an
      // odd one also swaps red and blue, so variants 0 to 3 differ but 4 looks like 0.
      std::uint32_t b = static_cast<std::uint32_t>(((x / 16 + y / 16 + variant) % 4) * 80);
      if (x == y) r = g = b = 255;
      if (variant % 2 == 1) std::swap(r, b);
      picture.pixels[static_cast<std::size_t>(y) * width + x] = r << 16 | g << 8 | b;
    }
  }
  return picture;
}

bool WritePpm(const std::string& path, const Picture& picture) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
  for (std::uint32_t pixel : picture.pixels) {
    // Each cast keeps the low 8 bits, so 0x00RRGGBB gives R, G, B in the order that P6 wants.
    const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                         static_cast<char>(pixel)};
    out.write(rgb, 3);
  }
  return static_cast<bool>(out);
}

std::string FindXvfb() {
  return FindProgram("Xvfb");
}

XServer::~XServer() {
  Stop();
}

void XServer::Stop(int signal) {
  if (display_ != nullptr) XCloseDisplay(display_);
  display_ = nullptr;
  // The wait reaps the child, so no zombie is left, and pid_ = -1 below makes a second call, such
  // as the destructor's after a test's own Stop, do nothing.
  if (pid_ > 0) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

void XServer::Freeze() {
  // Xlib calls of ours that wait for a reply block as well until Thaw. Thaw before Stop: a stopped
  // process does not act on SIGTERM, and Stop waits for its end.
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void XServer::Thaw() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

namespace {

// An authority file of one entry for any host and display: MIT-MAGIC-COOKIE-1 and 16 bytes.
bool WriteCookie(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  // Each field is a length of two bytes, high byte first, then the text: the 18 characters of
  // MIT-MAGIC-COOKIE-1 are preceded by 0x00 0x12.
  const auto field = [&out](const std::string& text) {
    const char length[2] = {static_cast<char>(text.size() >> 8), static_cast<char>(text.size())};
    out.write(length, 2);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  };
  out.write("\xff\xff", 2);  // FamilyWild
  field("");
  field("");
  field("MIT-MAGIC-COOKIE-1");
  field("zorvan-cookie-16");
  return static_cast<bool>(out);
}

}  // namespace

bool XServer::Start(int width, int height, std::string& error, const Options& options) {
  const std::string& cookieFile = options.cookieFile;
  const std::string xvfb = FindXvfb();
  if (!cookieFile.empty()) {
    if (!WriteCookie(cookieFile)) {
      error = "cannot write " + cookieFile;
      return false;
    }
    // Must precede XOpenDisplay below, which looks the cookie up through this variable. It stays
    // set for the process after the server has ended.
    setenv("XAUTHORITY", cookieFile.c_str(), 1);
  }
  int numberPipe[2];
  if (xvfb.empty() || pipe(numberPipe) != 0) {
    error = "cannot start Xvfb";
    return false;
  }
  const std::string screen =
      std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(options.depth);
  const std::string fd = std::to_string(numberPipe[1]);
  // Without -noreset the server would reset when its last client disconnects and lose what was
  // painted on the root.
  std::vector<std::string> arguments{xvfb,   "-displayfd", fd,    "-screen", "0",
                                     screen, "-nolisten",  "tcp", "-noreset"};
  if (!cookieFile.empty()) arguments.insert(arguments.end(), {"-auth", cookieFile});
  if (!options.sharedMemory) arguments.insert(arguments.end(), {"-extension", "MIT-SHM"});
  // The callback runs in the child: it drops the read end, which is ours, and silences the
  // server's output. The write end stays open there under the number given to -displayfd.
  pid_ = StartChild(arguments, {}, false, [&] {
    close(numberPipe[0]);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
  });
  // With our copy of the write end closed, a server that exits early makes read return 0 at once;
  // otherwise the loop would wait out its 20 seconds.
  close(numberPipe[1]);
  std::string number;
  const std::int64_t giveUp = TestNowMilliseconds() + 20000;
  // The number may come in pieces, so this reads up to the newline that ends it. Each poll gets
  // just the time left, which makes the 20 seconds a limit on the whole wait. Timeout, end of file
  // and error all leave the loop without a newline, and the check after it turns that into the
  // failure.
  for (;;) {
    pollfd readable{numberPipe[0], POLLIN, 0};
    const std::int64_t left = giveUp - TestNowMilliseconds();
    if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) <= 0) break;
    char text[16];
    const ssize_t got = read(numberPipe[0], text, sizeof text);
    if (got <= 0) break;
    number.append(text, static_cast<std::size_t>(got));
    if (number.find('\n') != std::string::npos) break;
  }
  close(numberPipe[0]);
  if (number.empty() || number.find('\n') == std::string::npos) {
    error = "Xvfb did not report its display number";
    // pid_ stays set on this failure and the next, so Stop or the destructor still ends the
    // server.
    return false;
  }
  // atoi stops at the newline: "7\n" gives 7, and name() is then ":7".
  number_ = std::atoi(number.c_str());
  display_ = XOpenDisplay(name().c_str());
  if (display_ == nullptr) {
    error = "cannot connect to Xvfb on " + name();
    return false;
  }
  XSetErrorHandler(IgnoreErrors);
  return true;
}

namespace {

struct ChannelMask {
  int shift = 0, bits = 0;
};

// The position of the lowest set bit and the length of the run of ones from there: 0xF800 gives
// shift 11, bits 5. A zero mask gives 0 and 0; without the test for it the first loop would not
// end.
ChannelMask MaskOf(unsigned long mask) {
  ChannelMask channel;
  while (mask != 0 && ((mask >> channel.shift) & 1) == 0) ++channel.shift;
  while (((mask >> (channel.shift + channel.bits)) & 1) != 0) ++channel.bits;
  return channel;
}

}  // namespace

std::uint32_t ScreenPixel(Display* display, std::uint32_t colour) {
  const Visual* visual = DefaultVisual(display, DefaultScreen(display));
  const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
  std::uint32_t pixel = 0;
  for (int channel = 0; channel < 3; ++channel) {
    const ChannelMask mask = MaskOf(masks[channel]);
    const std::uint32_t value = (colour >> (16 - 8 * channel)) & 0xFF;
    // A narrow channel keeps the top bits: red 0x80 in 5 bits is 0x10, which at shift 11 becomes
    // 0x8000. A wider one is filled with zeros below: 0xFF in 10 bits is 0x3FC.
    const std::uint32_t kept = mask.bits <= 8 ? value >> (8 - mask.bits) : value << (mask.bits - 8);
    pixel |= kept << mask.shift;
  }
  return pixel;
}

// Undoes ScreenPixel as far as the kept bits allow. A 10-bit 0x3FC returns to 0xFF, but red 0x80
// cut to the 5 bits 10000 comes back as 10000100, or 0x84. Each mask must have at least one bit,
// since the narrow case divides by the count.
std::uint32_t ScreenColour(Display* display, std::uint32_t pixel) {
  const Visual* visual = DefaultVisual(display, DefaultScreen(display));
  const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
  std::uint32_t colour = 0;
  for (int channel = 0; channel < 3; ++channel) {
    const ChannelMask mask = MaskOf(masks[channel]);
    const std::uint32_t value = (pixel & masks[channel]) >> mask.shift;
    std::uint32_t wide = 0;
    if (mask.bits >= 8) {
      wide = value >> (mask.bits - 8);
    } else {
      // The bits repeated from the top: 5 bits abcde read as abcdeabc.
      for (int bit = 0; bit < 8; ++bit) {
        const int from = mask.bits - 1 - bit % mask.bits;
        wide = wide << 1 | ((value >> from) & 1);
      }
    }
    colour |= wide << (16 - 8 * channel);
  }
  return colour;
}

// At depths up to 24 this is the form in which Screenshot returns a window of the default visual.
Picture AsScreenPixels(Display* display, const Picture& picture) {
  Picture result = picture;
  for (std::uint32_t& pixel : result.pixels) pixel = ScreenPixel(display, pixel);
  return result;
}

Picture AsReadFromScreen(Display* display, const Picture& picture) {
  Picture result = picture;
  for (std::uint32_t& pixel : result.pixels)
    pixel = ScreenColour(display, ScreenPixel(display, pixel));
  return result;
}

// The caller frees the pixmap, which otherwise lasts until the display is closed.
Pixmap MakePixmap(Display* display, const Picture& picture) {
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const Pixmap pixmap = XCreatePixmap(display, root, static_cast<unsigned>(picture.width),
                                      static_cast<unsigned>(picture.height),
                                      static_cast<unsigned>(DefaultDepth(display, screen)));
  // Created without data so that Xlib works out bytes_per_line first, with rows padded to 32 bits:
  // 3 pixels of 16 bits take 8 bytes, not 6. The buffer is then sized from that.
  XImage* x = XCreateImage(display, DefaultVisual(display, screen),
                           static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
                           nullptr, static_cast<unsigned>(picture.width),
                           static_cast<unsigned>(picture.height), 32, 0);
  // From malloc because XDestroyImage below frees this buffer along with the image.
  x->data =
      static_cast<char*>(std::malloc(static_cast<std::size_t>(x->bytes_per_line) * picture.height));
  for (int row = 0; row < picture.height; ++row) {
    for (int column = 0; column < picture.width; ++column) {
      XPutPixel(
          x, column, row,
          ScreenPixel(display,
                      picture.pixels[static_cast<std::size_t>(row) * picture.width + column]));
    }
  }
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XPutImage(display, pixmap, gc, x, 0, 0, 0, 0, static_cast<unsigned>(picture.width),
            static_cast<unsigned>(picture.height));
  XFreeGC(display, gc);
  XDestroyImage(x);
  // Waits until the server has drawn the pixmap, so that another client may use it as soon as this
  // returns.
  XSync(display, False);
  return pixmap;
}

Pixmap SetDaemonScreenshot(Display* display, Window window, const Picture& picture) {
  const Pixmap pixmap = MakePixmap(display, picture);
  const Atom property = XInternAtom(display, "_SCREENSAVER_SCREENSHOT", False);
  // Xlib takes data of format 32 as an array of longs, even where a long has 64 bits; a Pixmap is
  // an unsigned long, so its address can be passed as it is.
  XChangeProperty(display, window, property, XA_PIXMAP, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pixmap), 1);
  XSync(display, False);
  return pixmap;
}

void PaintRoot(Display* display, const Picture& picture) {
  const Window root = DefaultRootWindow(display);
  const Pixmap pixmap = MakePixmap(display, picture);
  XSetWindowBackgroundPixmap(display, root, pixmap);
  // A new background does not repaint what is already shown; the clear does.
  XClearWindow(display, root);
  // The server holds on to the pixmap for as long as it is the root's background, so our name for
  // it can go.
  XFreePixmap(display, pixmap);
  XSync(display, False);
}

Picture Screenshot(Display* display, Window window) {
  Picture picture;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return picture;
  // Fails, for instance, when the window is not viewable or reaches beyond the screen; the caller
  // then gets the Picture as constructed.
  XImage* x = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (x == nullptr) return picture;
  picture.width = attributes.width;
  picture.height = attributes.height;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  for (int row = 0; row < picture.height; ++row) {
    for (int column = 0; column < picture.width; ++column) {
      // Drops the top byte, which holds alpha in a 32-bit visual; TopByteAt reads that one.
      picture.pixels[static_cast<std::size_t>(row) * picture.width + column] =
          static_cast<std::uint32_t>(XGetPixel(x, column, row)) & 0x00FFFFFF;
    }
  }
  XDestroyImage(x);
  return picture;
}

bool ShowsHeadlessFrame(Display* display, Window window, const std::set<std::string>& frames,
                        int milliseconds) {
  std::string error;
  // One set of frames stands for the one window, so the output's index is ignored. The callback
  // takes a new screenshot at every call, and the error text is dropped.
  return ShowsHeadlessFramesOnEveryOutput(
      milliseconds, {frames},
      [&](std::size_t, std::string& digest, std::string&) {
        digest = Digest(Screenshot(display, window));
        return true;
      },
      error);
}

Window MakeWindow(Display* display, int x, int y, int width, int height, bool withAlpha) {
  const int screen = DefaultScreen(display);
  XVisualInfo info{};
  if (withAlpha && XMatchVisualInfo(display, screen, 32, TrueColor, &info) == 0) return 0;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = withAlpha ? 0xFFFFFFFFul : WhitePixel(display, screen);
  // Border and colormap are given explicitly because a window whose depth differs from its
  // parent's cannot inherit them: the server would answer BadMatch.
  attributes.border_pixel = 0;
  attributes.event_mask = StructureNotifyMask;
  attributes.colormap =
      withAlpha ? XCreateColormap(display, DefaultRootWindow(display), info.visual, AllocNone)
                : DefaultColormap(display, screen);
  const Window window = XCreateWindow(
      display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
      static_cast<unsigned>(height), 0, withAlpha ? 32 : DefaultDepth(display, screen), InputOutput,
      withAlpha ? info.visual : DefaultVisual(display, screen),
      CWBackPixel | CWBorderPixel | CWEventMask | CWColormap, &attributes);
  XMapWindow(display, window);
  XEvent event;
  // Mapping is asynchronous, so this waits for the MapNotify and discards other structure events
  // on the way. The event mask was set at creation, before XMapWindow, so the event cannot be
  // missed.
  do XWindowEvent(display, window, StructureNotifyMask, &event);
  while (event.type != MapNotify);
  XSync(display, False);
  return window;
}

unsigned TopByteAt(Display* display, Window window, int x, int y) {
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  // A failed read gives 0, the same as a pixel with a zero top byte. An untouched window from
  // MakeWindow with alpha gives 255.
  if (image == nullptr) return 0;
  const unsigned top = static_cast<unsigned>(XGetPixel(image, 0, 0) >> 24) & 0xFF;
  XDestroyImage(image);
  return top;
}

std::vector<Window> WindowsOfClass(Display* display, const std::string& className) {
  std::vector<Window> found;
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // Has the server handle our own pending requests before the tree is read. The query lists direct
  // children of the root, not windows nested in them.
  XSync(display, False);
  if (XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count) ==
      0) {
    return found;
  }
  for (unsigned index = 0; index < count; ++index) {
    XWindowAttributes attributes{};
    XClassHint hint{};
    // A window may vanish after the query; its requests then fail and it is skipped. The class
    // hint is asked for last, so no skipped window leaves strings to free.
    if (XGetWindowAttributes(display, children[index], &attributes) == 0 ||
        attributes.map_state != IsViewable || XGetClassHint(display, children[index], &hint) == 0) {
      continue;
    }
    if (hint.res_class != nullptr && className == hint.res_class) found.push_back(children[index]);
    // Xlib allocated both strings, so they are freed whether or not the class matched.
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::string WindowName(Display* display, Window window) {
  char* name = nullptr;
  std::string text;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    text = name;
    XFree(name);
  }
  return text;
}

bool KeyboardGrabbedByOther(Display* display) {
  // The grab is tried for real, since its result tells who holds the keyboard. AlreadyGrabbed
  // means another client; a grab of our own on this connection would succeed here and be released
  // below.
  const int result = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                                   GrabModeAsync, CurrentTime);
  if (result == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
  // Makes sure that the server has released our trial grab before a client under test tries its
  // own.
  XSync(display, False);
  return result == AlreadyGrabbed;
}

bool PointerGrabbedByOther(Display* display) {
  // Works as for the keyboard: a trial grab, released at once if it succeeds. Other refusals, such
  // as GrabFrozen, count as not grabbed.
  const int result = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask,
                                  GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  if (result == GrabSuccess) XUngrabPointer(display, CurrentTime);
  XSync(display, False);
  return result == AlreadyGrabbed;
}

namespace {

// Segments of `pid`, all of them or only those not marked for removal (the kernel shows the mark
// as the mode's bit 01000).
int SegmentsOf(pid_t pid, bool unremovedOnly) {
  // If the table cannot be opened, no line is read and the count is 0.
  std::ifstream table("/proc/sysvipc/shm");
  std::string line;
  std::getline(table, line);  // the header: key shmid perms size cpid lpid ...
  int count = 0;
  while (std::getline(table, line)) {
    std::stringstream fields(line);
    long key = 0, id = 0, perms = 0, size = 0, creator = 0;
    // The mode is printed in octal, the other fields in decimal, hence the switch there and back.
    // A mode of 1600 read in octal has the bit 01000 set: a segment marked for removal.
    if (!(fields >> key >> id >> std::oct >> perms >> std::dec >> size >> creator) ||
        creator != pid) {
      continue;
    }
    if (!unremovedOnly || (perms & 01000) == 0) ++count;
  }
  return count;
}

}  // namespace

int SharedSegmentsOf(pid_t pid) {
  return SegmentsOf(pid, false);
}

int UnremovedSegmentsOf(pid_t pid) {
  return SegmentsOf(pid, true);
}

bool MapsSharedFrames(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // The backend names its frames' file after the program: "/memfd:NAME-frames".
    const std::size_t file = line.find("/memfd:");
    // The second search starts at the first match, so "-frames" must follow "/memfd:". It need not
    // end the line, as the kernel adds " (deleted)" to such names.
    if (file != std::string::npos && line.find("-frames", file) != std::string::npos) return true;
  }
  return false;
}

std::string Hex(unsigned long window) {
  // Room enough for "0x", the 16 digits of a 64-bit value and the final null.
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", window);
  return text;
}

}  // namespace x11test
