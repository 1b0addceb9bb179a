// Helpers for the tests under Xvfb: a private X server per test, child processes of the program,
// pictures on the root window and in windows, and screenshots.
#pragma once

#include <csignal>

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host/pictures/picture.h"
#include "tests/support/eventually.h"
#include "tests/support/picture_digest.h"
#include "tests/support/test_process.h"

namespace x11test {

// A picture in which every region differs: gradients, blocks and a diagonal.
Picture MakePicture(int width, int height, int variant);
bool WritePpm(const std::string& path, const Picture& picture);

// The path of the Xvfb program, or empty when it is not installed.
std::string FindXvfb();

// An Xvfb server on a display number that it picks itself (-displayfd), killed at the end.
class XServer {
 public:
  XServer() = default;
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  struct Options {
    // When set, the server admits only clients that show the cookie written there (this
    // process does: it points XAUTHORITY at the file).
    std::string cookieFile;
    bool sharedMemory = true;  // false: the server offers no MIT-SHM
    int depth = 24;            // of the screen: 24, or 16, 15, 30 for the other true-colour layouts
  };
  bool Start(int width, int height, std::string& error, const Options& options);
  bool Start(int width, int height, std::string& error) {
    return Start(width, height, error, Options{});
  }
  Display* display() const { return display_; }
  std::string name() const { return ":" + std::to_string(number_); }
  Window root() const { return DefaultRootWindow(display_); }
  // Ends the server now with `signal`, as when the session goes away; our own connection to it
  // is closed first (Xlib would end this process with the server).
  void Stop(int signal = SIGTERM);
  // Stops the server's process (SIGSTOP) so that it answers nothing, and lets it go on again.
  void Freeze();
  void Thaw();

 private:
  pid_t pid_ = -1;
  int number_ = -1;
  Display* display_ = nullptr;
};

// A child process (see TestProcess).
using Child = TestProcess;

// The tests' one wait for a condition (tests/support/eventually.h).
using ::Eventually;

// The screen's pixel value for a colour 0x00RRGGBB: each channel cut to the top bits that the
// default visual gives it (24 bits: the colour itself); and a pixel value read back as a colour,
// each channel's bits repeated over its byte.
std::uint32_t ScreenPixel(Display* display, std::uint32_t colour);
std::uint32_t ScreenColour(Display* display, std::uint32_t pixel);
// Every pixel of the picture through ScreenPixel (the picture as the screen holds it), or through
// ScreenPixel and ScreenColour (as a program reads it back from the screen).
Picture AsScreenPixels(Display* display, const Picture& picture);
Picture AsReadFromScreen(Display* display, const Picture& picture);

// Sets the root window's background to `picture` (as the screen can show it) and clears it.
void PaintRoot(Display* display, const Picture& picture);
Pixmap MakePixmap(Display* display, const Picture& picture);
// XScreenSaver's screenshot of the screen before it blanked it: a pixmap of `picture` named by
// the window's _SCREENSAVER_SCREENSHOT property. The caller frees it.
Pixmap SetDaemonScreenshot(Display* display, Window window, const Picture& picture);
// The window's pixel values as the server holds them (0x00RRGGBB at depth 24).
Picture Screenshot(Display* display, Window window);

// The end-to-end check on one window (ShowsHeadlessFramesOnEveryOutput): true once, within
// `milliseconds`, its screenshot is one of the headless run's `frames`.
bool ShowsHeadlessFrame(Display* display, Window window, const std::set<std::string>& frames,
                        int milliseconds);

// A mapped top-level window, shown once this returns: of the screen's visual, or with
// `withAlpha` of a 32-bit true-colour visual (as a compositing desktop may give); 0 when the
// server has no such visual.
Window MakeWindow(Display* display, int x, int y, int width, int height, bool withAlpha = false);
// The top byte of the window's pixel at (x, y): the alpha of a 32-bit visual.
unsigned TopByteAt(Display* display, Window window, int x, int y);

// Viewable top-level windows whose WM_CLASS class is `className`.
std::vector<Window> WindowsOfClass(Display* display, const std::string& className);
std::string WindowName(Display* display, Window window);
// True while another client holds the keyboard grab.
bool KeyboardGrabbedByOther(Display* display);
bool PointerGrabbedByOther(Display* display);

// Shared-memory segments that the process `pid` made and that still exist; those of them not
// marked for removal, which would outlive every process that has them attached.
int SharedSegmentsOf(pid_t pid);
int UnremovedSegmentsOf(pid_t pid);
// Whether the process `pid` maps frame memory that it passed to the server as a descriptor.
bool MapsSharedFrames(pid_t pid);

std::string Hex(unsigned long window);

}  // namespace x11test
