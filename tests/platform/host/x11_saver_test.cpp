// The program on a real X display (a private Xvfb per test): full-screen, previews in given
// windows, XScreenSaver's forms, ending on input, signals and the parent's end, and bad inputs.
#include <gtest/gtest.h>

// Xlib after GoogleTest: Xlib's macro None would break GoogleTest's headers.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>

#include "tests/support/host_run.h"
#include "platform/host/pictures/picture.h"
#include "platform/scrnsave/saver_window_class.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/x11_monitors.h"
#include "tests/support/x11_test_support.h"

namespace x11test {
namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr int kPreviewWidth = 120, kPreviewHeight = 90;
constexpr int kPreviewX = 180, kPreviewY = 130;  // clear of the corner that a preview reads
const std::string kTime = "1234567";
const std::string kSnowTime = "1766003600";  // a run that starts with snow: every frame differs
const std::string kTicks = "400";  // more than a run here lasts before its screenshot matches
constexpr int kPatience = 15000;   // ms: how long a test waits for what must happen

// The size of the one child window of `window` (the saver's preview), or 0x0 when it has none.
std::pair<int, int> ChildSize(Display* display, Window window) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::pair<int, int> size{0, 0};
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return size;
  XWindowAttributes attributes{};
  if (count == 1 && XGetWindowAttributes(display, children[0], &attributes) != 0) {
    size = {attributes.width, attributes.height};
  }
  if (children != nullptr) XFree(children);
  return size;
}

// The distinct frames that the headless host presents for the same run.
std::set<std::string> HeadlessFrames(const std::vector<std::string>& arguments) {
  return ::HeadlessFrames(ZORVAN_PROGRAM, arguments);
}

class SaverOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    XServer::Options options;
    options.sharedMemory = sharedMemory_;
    options.depth = depth_;
    ASSERT_TRUE(server_.Start(width_, height_, error, options)) << error;
    display_ = server_.display();
    folder_ = MakeScratchFolder("zorvan-x11-test");
    ASSERT_FALSE(folder_.empty());
    // The user allows the desktop, so that XScreenSaver's forms show it too; the machine's own
    // settings play no part.
    std::FILE* settings = std::fopen((folder_ + "/.xscreensaver").c_str(), "w");
    ASSERT_NE(settings, nullptr);
    std::fputs("grabDesktopImages: True\n", settings);
    std::fclose(settings);
  }

  void TearDown() override {
    if (!folder_.empty()) {
      std::remove(PicturePath(0).c_str());
      std::remove(PicturePath(1).c_str());
      std::remove((folder_ + "/.xscreensaver").c_str());
      rmdir(folder_.c_str());
    }
  }

  std::string PicturePath(int variant) const {
    return folder_ + "/picture-" + std::to_string(variant) + ".ppm";
  }

  // Paints the root with picture `variant` and keeps the same picture in a file for the
  // headless host.
  std::string PaintRootPicture(int variant) {
    const Picture picture = MakePicture(width_, height_, variant);
    PaintRoot(display_, picture);
    EXPECT_TRUE(WritePpm(PicturePath(variant), picture));
    return PicturePath(variant);
  }

  std::map<std::string, std::string> Environment() const {
    return {{"DISPLAY", server_.name()},
            {"XSCREENSAVER_WINDOW", ""},
            {"HOME", folder_},
            {"ZORVAN_XSCREENSAVER_DEFAULTS", folder_ + "/no-defaults"}};
  }

  bool StartSaver(Child& saver, std::vector<std::string> arguments,
                  std::map<std::string, std::string> extra = {}) {
    arguments.insert(arguments.begin(), {ZORVAN_PROGRAM, "--time", kTime});
    std::map<std::string, std::string> environment = Environment();
    for (const auto& [name, value] : extra) environment[name] = value;
    return saver.Start(arguments, environment);
  }

  // The program with its address space limited to `kilobytes`, through the shell's ulimit.
  bool StartLimited(Child& saver, int kilobytes, const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"/bin/sh", "-c",
                                     "ulimit -v " + std::to_string(kilobytes) + " && exec \"$@\"",
                                     "sh", ZORVAN_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return saver.Start(command, Environment());
  }

  // The first window of the class once there is one (the saver's own class by default; its
  // -window is of class "Zorvan"), or 0.
  Window WaitForSaverWindow(const std::string& className = kSaverWindowClass) {
    Window found = 0;
    Eventually(kPatience, [&] {
      const std::vector<Window> windows = WindowsOfClass(display_, className);
      if (windows.empty()) return false;
      found = windows.front();
      return true;
    });
    return found;
  }

  bool ShowsOneOf(Window window, const std::set<std::string>& frames) {
    return ShowsHeadlessFrame(display_, window, frames, kPatience);
  }

  bool WaitForGrabs() {
    return Eventually(kPatience, [&] {
      return KeyboardGrabbedByOther(display_) && PointerGrabbedByOther(display_);
    });
  }

  // The saver started with `arguments`, once its window of `className` is there (in `window`).
  void StartWithWindow(Child& saver, const std::vector<std::string>& arguments, Window& window,
                       const std::string& className) {
    ASSERT_TRUE(StartSaver(saver, arguments));
    window = WaitForSaverWindow(className);
    ASSERT_NE(window, 0u) << saver.ErrorOutput();
  }

  // The full-screen saver (/s) started and up: its window (given in `window`) and its grabs.
  void StartFullScreen(Child& saver, Window* window = nullptr) {
    Window shown = 0;
    ASSERT_NO_FATAL_FAILURE(StartWithWindow(saver, {"/s"}, shown, kSaverWindowClass));
    ASSERT_TRUE(WaitForGrabs()) << saver.ErrorOutput();
    if (window != nullptr) *window = shown;
  }

  // Sends the saver `signal`, which ends it by that signal.
  static void ExpectEndsBy(int signal, Child& saver) {
    saver.Signal(signal);
    EXPECT_EQ(saver.Wait(kPatience), Child::EndedBy(signal)) << saver.ErrorOutput();
  }

  // Sends the saver `signal` while the server answers nothing, then lets the server go on
  // (`release`): the saver ended by the signal meanwhile (else it is killed).
  static void ExpectEndsByWhileSilent(int signal, Child& saver,
                                      const std::function<void()>& release) {
    saver.Signal(signal);
    const int exitCode = saver.Wait(kPatience);
    release();
    EXPECT_EQ(exitCode, Child::EndedBy(signal)) << saver.ErrorOutput();
    if (exitCode == -1) saver.Signal(SIGKILL);
  }

  // Destroys the window that the saver shows in, which ends it with 0.
  void ExpectEndsWithItsWindow(Window window, Child& saver) {
    XDestroyWindow(display_, window);
    XSync(display_, False);
    EXPECT_EQ(saver.Wait(kPatience), 0) << saver.ErrorOutput();
  }

  void WarpPointerTo(int x, int y) {
    XWarpPointer(display_, None, server_.root(), 0, 0, 0, 0, x, y);
    XSync(display_, False);
  }

  // Covers `window` with black and has the server ask its owner to paint it again. The server
  // hands a client its events in order, so once the owner has painted, it has read every event
  // sent to it before, and acted on them: our layer gives input before paint.
  void BlackenAndExpose(Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    GC gc = XCreateGC(display_, window, 0, nullptr);
    XSetForeground(display_, gc, BlackPixel(display_, DefaultScreen(display_)));
    XFillRectangle(display_, window, gc, 0, 0, static_cast<unsigned>(attributes.width),
                   static_cast<unsigned>(attributes.height));
    XFreeGC(display_, gc);
    XClearArea(display_, window, 0, 0, 0, 0, True);
    XSync(display_, False);
  }

  void MovePointerBy(int dx, int dy) {
    XWarpPointer(display_, None, None, 0, 0, 0, 0, dx, dy);
    XSync(display_, False);
  }

  std::set<std::string> FullScreenFrames(const std::string& picture) {
    return HeadlessFrames({"--screen", picture, "--time", kTime, "--ticks", kTicks, "/s"});
  }

  std::set<std::string> PreviewFrames(const std::string& picture, int width, int height) {
    return HeadlessFrames({"--screen", picture, "--time", kTime, "--ticks", kTicks, "--preview",
                           std::to_string(width) + "x" + std::to_string(height)});
  }

  int width_ = kWidth, height_ = kHeight;
  bool sharedMemory_ = true;
  int depth_ = 24;
  XServer server_;
  Display* display_ = nullptr;
  std::string folder_;
};

// Frames go out through shared memory where the server offers it, as plain images elsewhere.
class FullScreenSaver : public SaverOnX, public ::testing::WithParamInterface<bool> {
 protected:
  FullScreenSaver() { sharedMemory_ = GetParam(); }
};

TEST_P(FullScreenSaver, ShowsTheHeadlessFramesOverTheWholeScreenWithInputGrabbed) {
  const std::string picture = PaintRootPicture(0);
  const std::set<std::string> frames = FullScreenFrames(picture);
  ASSERT_FALSE(frames.empty());
  WarpPointerTo(50, 60);

  Child saver;
  Window window = 0;
  ASSERT_NO_FATAL_FAILURE(StartFullScreen(saver, &window));
  EXPECT_EQ(WindowName(display_, window), "Screen Saver");
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  EXPECT_EQ(attributes.x, 0);
  EXPECT_EQ(attributes.y, 0);
  EXPECT_EQ(attributes.width, kWidth);
  EXPECT_EQ(attributes.height, kHeight);
  EXPECT_TRUE(attributes.override_redirect);
  EXPECT_TRUE(ShowsOneOf(server_.root(), frames));
  EXPECT_TRUE(saver.Running());

  // On this machine's server the frames' memory is passed as a descriptor: no SysV segment,
  // which could outlive the saver, exists at any time.
  EXPECT_EQ(MapsSharedFrames(saver.pid()), GetParam());
  EXPECT_EQ(SharedSegmentsOf(saver.pid()), 0);

  ExpectEndsBy(SIGTERM, saver);
  // Nothing said, on a server without MIT-SHM neither: Xlib's warning about a missing extension
  // included.
  EXPECT_EQ(saver.ErrorOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(Transports, FullScreenSaver, ::testing::Values(true, false),
                         [](const auto& info) {
                           return info.param ? "shared_memory" : "plain_images";
                         });

// Screens of fewer colours: the saver reads the screen as the server holds it, each channel's
// bits spread over a byte, and shows the frames that the headless host makes from that picture,
// cut to the screen's bits.
class FullScreenSaverAtDepth : public SaverOnX, public ::testing::WithParamInterface<int> {
 protected:
  FullScreenSaverAtDepth() { depth_ = GetParam(); }

  // The screen pixels of each frame that the headless host presents for the picture.
  std::set<std::string> FramesAsScreenPixels(const std::string& picture) {
    const std::vector<Picture> frames =
        HeadlessFramePictures(ZORVAN_PROGRAM, folder_ + "/frames",
                              {"--screen", picture, "--time", kTime, "--ticks", kTicks, "/s"});
    EXPECT_FALSE(frames.empty()) << "the headless run failed";
    std::set<std::string> digests;
    for (const Picture& frame : frames) digests.insert(Digest(AsScreenPixels(display_, frame)));
    return digests;
  }
};

TEST_P(FullScreenSaverAtDepth, ShowsTheHeadlessFramesCutToTheScreensBits) {
  const Picture picture = MakePicture(width_, height_, 0);
  PaintRoot(display_, picture);
  ASSERT_TRUE(WritePpm(PicturePath(0), AsReadFromScreen(display_, picture)));
  const std::set<std::string> frames = FramesAsScreenPixels(PicturePath(0));
  ASSERT_FALSE(frames.empty());

  Child saver;
  ASSERT_TRUE(StartSaver(saver, {"/s"}));
  ASSERT_NE(WaitForSaverWindow(), 0u) << saver.ErrorOutput();
  EXPECT_TRUE(ShowsOneOf(server_.root(), frames)) << saver.ErrorOutput();
  ExpectEndsBy(SIGTERM, saver);
}

INSTANTIATE_TEST_SUITE_P(Depths, FullScreenSaverAtDepth, ::testing::Values(16, 15, 30),
                         [](const auto& info) { return "depth" + std::to_string(info.param); });

TEST_F(SaverOnX, ASmallPointerMoveLeavesItRunningALargerOneEndsIt) {
  // The first episode at kTime holds one still frame: only a repaint shows it again.
  const std::set<std::string> frames = FullScreenFrames(PaintRootPicture(0));
  ASSERT_FALSE(frames.empty());
  WarpPointerTo(200, 100);
  Child saver;
  Window window = 0;
  ASSERT_NO_FATAL_FAILURE(StartFullScreen(saver, &window));
  ASSERT_TRUE(ShowsOneOf(window, frames)) << saver.ErrorOutput();

  MovePointerBy(2, 1);  // 3 pixels: within the threshold
  BlackenAndExpose(window);
  // Painted again: the move before has been handled.
  EXPECT_TRUE(Eventually(kPatience, [&] {
    return !saver.Running() || frames.count(Digest(Screenshot(display_, window))) != 0;
  }));
  EXPECT_TRUE(saver.Running()) << saver.ErrorOutput();

  MovePointerBy(4, 3);  // 10 pixels from where it started
  EXPECT_EQ(saver.Wait(kPatience), 0) << saver.ErrorOutput();
}

struct InputCase {
  const char* name;
  KeySym key;       // 0: a button press instead
  unsigned button;  // 0: neither: another client takes the keyboard focus
};

void PrintTo(const InputCase& input, std::ostream* out) {
  *out << input.name;
}

class SaverEndsOnInput : public SaverOnX, public ::testing::WithParamInterface<InputCase> {};

TEST_P(SaverEndsOnInput, EndsWithZero) {
  PaintRootPicture(1);
  Child saver;
  ASSERT_NO_FATAL_FAILURE(StartFullScreen(saver));
  ASSERT_TRUE(saver.Running());
  const InputCase& input = GetParam();
  if (input.key != 0) {
    const KeyCode code = XKeysymToKeycode(display_, input.key);
    ASSERT_NE(code, 0);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
  } else if (input.button != 0) {
    XTestFakeButtonEvent(display_, input.button, True, CurrentTime);
    XTestFakeButtonEvent(display_, input.button, False, CurrentTime);
  } else {
    XSetInputFocus(display_, server_.root(), RevertToPointerRoot, CurrentTime);
  }
  XSync(display_, False);
  EXPECT_EQ(saver.Wait(kPatience), 0) << saver.ErrorOutput();
  EXPECT_FALSE(KeyboardGrabbedByOther(display_));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SaverEndsOnInput,
    ::testing::Values(InputCase{"letter", XK_a, 0}, InputCase{"shift", XK_Shift_L, 0},
                      InputCase{"escape", XK_Escape, 0}, InputCase{"left_button", 0, 1},
                      InputCase{"middle_button", 0, 2}, InputCase{"right_button", 0, 3},
                      InputCase{"back_button", 0, 8}, InputCase{"forward_button", 0, 9},
                      InputCase{"focus_taken", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Under a limit on file sizes (ulimit -f) frame memory passed as a descriptor, a file that would
// grow past the limit and end the saver, goes to SysV segments instead, marked for removal.
TEST_F(SaverOnX, UnderAFileSizeLimitFramesGoThroughSysVSegments) {
  const std::string picture = PaintRootPicture(0);
  const std::set<std::string> frames = FullScreenFrames(picture);
  Child saver;
  ASSERT_TRUE(saver.Start(
      {"/bin/sh", "-c", "ulimit -f 1 && exec \"$@\"", "sh", ZORVAN_PROGRAM, "--time", kTime, "/s"},
      Environment()));
  const Window window = WaitForSaverWindow();
  ASSERT_NE(window, 0u) << saver.ErrorOutput();
  EXPECT_TRUE(Eventually(kPatience, [&] { return SharedSegmentsOf(saver.pid()) > 0; }));
  EXPECT_TRUE(ShowsOneOf(window, frames)) << saver.ErrorOutput();
  EXPECT_EQ(UnremovedSegmentsOf(saver.pid()), 0);
  EXPECT_FALSE(MapsSharedFrames(saver.pid()));
  ExpectEndsBy(SIGTERM, saver);
}

class SaverEndsOnSignal : public SaverOnX, public ::testing::WithParamInterface<int> {
 protected:
  // The full-screen saver up: its window, its grabs, and its frames going through shared memory
  // on this local server.
  void StartShowing(Child& saver) {
    PaintRootPicture(0);
    ASSERT_NO_FATAL_FAILURE(StartFullScreen(saver));
    EXPECT_TRUE(Eventually(kPatience, [&] { return MapsSharedFrames(saver.pid()); }));
  }
};

TEST_P(SaverEndsOnSignal, ByTheSignalAndLeavesNoGrabNoSegmentNoWindow) {
  Child saver;
  ASSERT_NO_FATAL_FAILURE(StartShowing(saver));
  const pid_t pid = saver.pid();

  saver.Signal(GetParam());
  EXPECT_EQ(saver.Wait(kPatience), Child::EndedBy(GetParam())) << saver.ErrorOutput();
  // After a signal the saver leaves its windows, grabs and segment to the server, which frees
  // them as it sees the connection close.
  EXPECT_TRUE(Eventually(kPatience, [&] { return SharedSegmentsOf(pid) == 0; }));
  EXPECT_TRUE(Eventually(kPatience, [&] { return !KeyboardGrabbedByOther(display_); }));
  EXPECT_TRUE(Eventually(kPatience, [&] { return !PointerGrabbedByOther(display_); }));
  EXPECT_TRUE(
      Eventually(kPatience, [&] { return WindowsOfClass(display_, kSaverWindowClass).empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Signals, SaverEndsOnSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                           return info.param == SIGTERM ? "term" : "interrupt";
                         });

// A server that answers nothing (stopped, not gone): a signal still ends the saver at once, as
// its way out waits for nothing from the server, and nothing of it is left once the server goes
// on again.
TEST_P(SaverEndsOnSignal, WhileTheServerIsFrozen) {
  Child saver;
  ASSERT_NO_FATAL_FAILURE(StartShowing(saver));
  const pid_t pid = saver.pid();

  server_.Freeze();
  ExpectEndsByWhileSilent(GetParam(), saver, [&] { server_.Thaw(); });
  EXPECT_TRUE(Eventually(kPatience, [&] { return SharedSegmentsOf(pid) == 0; }));
  EXPECT_TRUE(Eventually(kPatience, [&] {
    return !KeyboardGrabbedByOther(display_) && !PointerGrabbedByOther(display_) &&
           WindowsOfClass(display_, kSaverWindowClass).empty();
  }));
}

// Bytes that process `pid` has handed to write calls so far (sockets included), or -1.
long long BytesWrittenBy(pid_t pid) {
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r");
  if (file == nullptr) return -1;
  long long bytes = -1;
  char line[128];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::sscanf(line, "wchar: %lld", &bytes) == 1) break;
  }
  std::fclose(file);
  return bytes;
}

// Frames as plain images, each larger than what the connection to the server holds.
class SaverWithPlainImages : public SaverOnX {
 protected:
  SaverWithPlainImages() { sharedMemory_ = false; }
};

// The server stops reading in the middle of a frame: a signal still ends the saver at once.
TEST_F(SaverWithPlainImages, ASignalEndsItWhileTheServerIsFrozenInTheMiddleOfAFrame) {
  PaintRootPicture(0);
  Child saver;
  ASSERT_TRUE(StartSaver(saver, {"--time", kSnowTime, "/s"}));
  ASSERT_NE(WaitForSaverWindow(), 0u) << saver.ErrorOutput();
  ASSERT_TRUE(WaitForGrabs());

  server_.Freeze();
  // Once the saver has written part of a frame that the server no longer reads, the
  // connection is full. It may have been full already as the server stopped, and then nothing
  // more is written: the wait is bounded, and either way the saver is held in the middle of a
  // frame.
  const long long before = BytesWrittenBy(saver.pid());
  ASSERT_GE(before, 0);
  Eventually(2000,
             [&] { return BytesWrittenBy(saver.pid()) - before >= kWidth * kHeight * 4 / 8; });
  ExpectEndsByWhileSilent(SIGTERM, saver, [&] { server_.Thaw(); });
}

// True while process `pid` waits inside Xlib, which (through XCB) waits for the server in
// poll(2) where our own waits use ppoll(2); false while it runs ("running") or waits elsewhere.
// Where that cannot be told (no such file, no poll(2) on this machine), true.
bool WaitsInsideXlib(pid_t pid) {
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/syscall").c_str(), "r");
  if (file == nullptr) return true;
  long number = -1;
  const bool waiting = std::fscanf(file, "%ld", &number) == 1;
  std::fclose(file);
#ifdef SYS_poll
  return waiting && number == SYS_poll;
#else
  return true;
#endif
}

// A server that answers the saver nothing: stopped, or held by another client's grab. (A
// stopped server may not have sent the resize before it stopped: the preview's case is grabbed.)
struct SilentServerCase {
  const char* name;
  bool preview;  // silenced just after the preview's parent is resized, as the preview starts
                 // anew; else as the full-screen saver starts, reading the screen
  int width, height;
  bool grab;  // held by our grab; else stopped (SIGSTOP)
};

void PrintTo(const SilentServerCase& silent, std::ostream* out) {
  *out << silent.name;
}

class SaverOnSilentServer : public SaverOnX,
                            public ::testing::WithParamInterface<SilentServerCase> {
 protected:
  SaverOnSilentServer() {
    width_ = GetParam().width;
    height_ = GetParam().height;
  }
  void Silence() {
    if (GetParam().grab) {
      XGrabServer(display_);
      XSync(display_, False);
    } else {
      server_.Freeze();
    }
  }
  void Release() {
    if (GetParam().grab) {
      XUngrabServer(display_);
      XSync(display_, False);
    } else {
      server_.Thaw();
    }
  }
};

// The saver waits for a reply that does not come; a signal still ends it, by the signal, and
// nothing of it is left once the server answers again.
TEST_P(SaverOnSilentServer, ASignalEndsTheSaverWaitingForAReply) {
  const SilentServerCase& silent = GetParam();
  Child saver;
  Window parent = 0;
  if (silent.preview) {
    parent = MakeWindow(display_, 10, 10, kPreviewWidth, kPreviewHeight);
    ASSERT_TRUE(StartSaver(saver, {"-window-id", Hex(parent)}));
    ASSERT_TRUE(Eventually(kPatience, [&] {
      return ChildSize(display_, parent) == std::make_pair(kPreviewWidth, kPreviewHeight);
    })) << saver.ErrorOutput();
    XResizeWindow(display_, parent, kPreviewWidth / 2, kPreviewHeight / 2);
    XSync(display_, False);
  } else {
    ASSERT_TRUE(StartSaver(saver, {"/s"}));
    // Its window is up as it reads the screen, which takes long at this size.
    ASSERT_NE(WaitForSaverWindow(), 0u) << saver.ErrorOutput();
  }
  Silence();
  const pid_t pid = saver.pid();
  // Bounded: a saver that never waits on the silent server is ended by the signal all the same.
  Eventually(kPatience, [&] { return WaitsInsideXlib(pid); });
  ExpectEndsByWhileSilent(SIGTERM, saver, [&] { Release(); });
  EXPECT_TRUE(Eventually(kPatience, [&] { return SharedSegmentsOf(pid) == 0; }));
  EXPECT_TRUE(Eventually(kPatience, [&] {
    return !KeyboardGrabbedByOther(display_) && !PointerGrabbedByOther(display_) &&
           WindowsOfClass(display_, kSaverWindowClass).empty() &&
           (parent == 0 || ChildSize(display_, parent) == std::make_pair(0, 0));
  }));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SaverOnSilentServer,
    ::testing::Values(SilentServerCase{"start_4k_stopped", false, 3840, 2160, false},
                      SilentServerCase{"start_4k_grabbed", false, 3840, 2160, true},
                      SilentServerCase{"start_8k_stopped", false, 7680, 4320, false},
                      SilentServerCase{"preview_restart_grabbed", true, kWidth, kHeight, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaverOnX, ASecondFullScreenSaverStartsNothing) {
  PaintRootPicture(0);
  Child first;
  ASSERT_NO_FATAL_FAILURE(StartFullScreen(first));

  Child second;
  ASSERT_TRUE(StartSaver(second, {"/s"}));
  EXPECT_EQ(second.Wait(kPatience), 0) << second.ErrorOutput();
  EXPECT_EQ(WindowsOfClass(display_, kSaverWindowClass).size(), 1u);
  EXPECT_TRUE(first.Running());
  ExpectEndsBy(SIGTERM, first);
}

TEST_F(SaverOnX, TheDisplayGoingAwayEndsItWithAMessage) {
  PaintRootPicture(0);
  Child saver;
  ASSERT_TRUE(StartSaver(saver, {"/s"}));
  ASSERT_NE(WaitForSaverWindow(), 0u) << saver.ErrorOutput();
  server_.Stop();
  EXPECT_EQ(saver.Wait(kPatience), 255);
  EXPECT_NE(saver.ErrorOutput().find("lost the connection"), std::string::npos)
      << saver.ErrorOutput();
}

struct PreviewForm {
  const char* name;
  std::vector<std::string> Arguments(Window window) const {
    const std::string decimal = std::to_string(window);
    const std::string form = name;
    if (form == "window_id_hex") return {"-window-id", Hex(window)};
    if (form == "window_id_two_dashes_decimal") return {"--window-id", decimal};
    if (form == "windows_p") return {"/p", decimal};
    return {"/p:" + decimal};
  }
};

void PrintTo(const PreviewForm& form, std::ostream* out) {
  *out << form.name;
}

class PreviewInGivenWindow : public SaverOnX, public ::testing::WithParamInterface<PreviewForm> {};

TEST_P(PreviewInGivenWindow, ShowsFramesInsideAndEndsWhenTheWindowGoes) {
  const std::string picture = PaintRootPicture(0);
  const std::set<std::string> frames = PreviewFrames(picture, kPreviewWidth, kPreviewHeight);
  const Window parent = MakeWindow(display_, kPreviewX, kPreviewY, kPreviewWidth, kPreviewHeight);

  Child saver;
  ASSERT_TRUE(StartSaver(saver, GetParam().Arguments(parent)));
  EXPECT_TRUE(ShowsOneOf(parent, frames)) << saver.ErrorOutput();
  EXPECT_TRUE(saver.Running());
  EXPECT_FALSE(KeyboardGrabbedByOther(display_)) << "a preview takes no input";

  ExpectEndsWithItsWindow(parent, saver);
}

INSTANTIATE_TEST_SUITE_P(Forms, PreviewInGivenWindow,
                         ::testing::Values(PreviewForm{"window_id_hex"},
                                           PreviewForm{"window_id_two_dashes_decimal"},
                                           PreviewForm{"windows_p"},
                                           PreviewForm{"windows_p_colon"}),
                         [](const auto& info) { return std::string(info.param.name); });

// -display names the server where DISPLAY names none; -sync, which other hacks take, is accepted
// and changes nothing in the frames.
TEST_F(SaverOnX, TheDisplayOptionNamesTheServerAndSyncIsAccepted) {
  const std::string picture = PaintRootPicture(0);
  const std::set<std::string> frames = PreviewFrames(picture, kPreviewWidth, kPreviewHeight);
  const Window parent = MakeWindow(display_, kPreviewX, kPreviewY, kPreviewWidth, kPreviewHeight);

  Child saver;
  ASSERT_TRUE(StartSaver(saver, {"-display", server_.name(), "-sync", "-window-id", Hex(parent)},
                         {{"DISPLAY", ""}}));
  EXPECT_TRUE(ShowsOneOf(parent, frames)) << saver.ErrorOutput();
  ExpectEndsWithItsWindow(parent, saver);
}

// -fps: a black box with white text in the lower left corner of the saver's frames, and the
// count of frames on stderr at the end.
TEST_F(SaverOnX, WithFpsTheFrameRateIsDrawnInTheLowerLeftCorner) {
  PaintRootPicture(1);
  constexpr int kFpsWidth = 240, kFpsHeight = 160;
  const Window parent = MakeWindow(display_, 40, 40, kFpsWidth, kFpsHeight);

  Child saver;
  ASSERT_TRUE(StartSaver(saver, {"-window-id", Hex(parent), "-fps"}));
  // The box starts 8 pixels from the left and the bottom edge; its lowest 4 rows and leftmost 4
  // columns are padding; the text is white.
  auto showsTheBox = [&] {
    const Picture shot = Screenshot(display_, parent);
    if (shot.width != kFpsWidth || shot.height != kFpsHeight) return false;
    auto at = [&](int x, int y) {
      return shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
    };
    for (int y = kFpsHeight - 12; y < kFpsHeight - 8; ++y) {
      for (int x = 8; x < 40; ++x) {
        if (at(x, y) != 0) return false;
      }
    }
    int white = 0;
    for (int y = kFpsHeight - 60; y < kFpsHeight - 8; ++y) {
      for (int x = 8; x < 120; ++x) white += at(x, y) == 0xFFFFFF;
    }
    return white > 10;
  };
  EXPECT_TRUE(Eventually(kPatience, showsTheBox)) << saver.ErrorOutput();
  ExpectEndsBy(SIGTERM, saver);
  EXPECT_NE(saver.ErrorOutput().find("frames in"), std::string::npos) << saver.ErrorOutput();
}

// When the window that a preview shows in changes size, the saver starts anew at the new size:
// its frames are those of a preview started at that size. Each form that names a window.
TEST_P(PreviewInGivenWindow, StartsAnewAtTheNewSizeWhenTheWindowIsResized) {
  const std::string picture = PaintRootPicture(0);
  constexpr int kWider = 100, kLower = 60;
  const std::set<std::string> first = PreviewFrames(picture, kPreviewWidth, kPreviewHeight);
  const std::set<std::string> resized = PreviewFrames(picture, kWider, kLower);
  const Window parent = MakeWindow(display_, kPreviewX, kPreviewY, kPreviewWidth, kPreviewHeight);

  Child saver;
  ASSERT_TRUE(StartSaver(saver, GetParam().Arguments(parent)));
  ASSERT_TRUE(ShowsOneOf(parent, first)) << saver.ErrorOutput();
  ASSERT_EQ(ChildSize(display_, parent), std::make_pair(kPreviewWidth, kPreviewHeight));
  XResizeWindow(display_, parent, kWider, kLower);
  XSync(display_, False);
  // Looked at as often as can be until a preview window of the new size shows a frame made for
  // it: never the window's own white background in between (the old preview stays until then).
  int background = 0;
  bool shown = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatience);
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    const Picture shot = Screenshot(display_, parent);
    int white = 0;
    for (std::uint32_t pixel : shot.pixels) white += pixel == 0xFFFFFF;
    if (white > static_cast<int>(shot.pixels.size()) / 2) ++background;
    shown = resized.count(Digest(shot)) != 0 &&
            ChildSize(display_, parent) == std::make_pair(kWider, kLower);
  }
  EXPECT_TRUE(shown) << saver.ErrorOutput();
  EXPECT_EQ(background, 0) << "the window showed through while the preview started anew";
  EXPECT_TRUE(saver.Running());

  ExpectEndsWithItsWindow(parent, saver);
}

// A window larger than the largest picture, from the start or resized to it, whose frames would
// take gigabytes: the saver refuses it in one line that names its size, exit code 2. Under a
// limit on memory, so that a saver that tried would not take them.
class PreviewInAHugeWindow : public SaverOnX, public ::testing::WithParamInterface<bool> {};

TEST_P(PreviewInAHugeWindow, IsRefusedInOneLineNamingItsSize) {
  constexpr int kLimit = 1500000;  // kilobytes: far below the frames of 16000x16000
  Child probe;
  ASSERT_TRUE(StartLimited(probe, kLimit, {"--version"}));
  if (probe.Wait(kPatience) != 0) GTEST_SKIP() << "the program does not start under ulimit -v";
  PaintRootPicture(0);
  const bool resized = GetParam();
  const Window parent =
      resized ? MakeWindow(display_, kPreviewX, kPreviewY, kPreviewWidth, kPreviewHeight)
              : MakeWindow(display_, 0, 0, 16000, 16000);
  Child saver;
  ASSERT_TRUE(StartLimited(saver, kLimit, {"--time", kTime, "-window-id", Hex(parent)}));
  if (resized) {
    ASSERT_TRUE(Eventually(kPatience, [&] {
      return ChildSize(display_, parent) == std::make_pair(kPreviewWidth, kPreviewHeight);
    })) << saver.ErrorOutput();
    XResizeWindow(display_, parent, 16000, 16000);
    XSync(display_, False);
  }
  EXPECT_EQ(saver.Wait(kPatience), 2) << saver.ErrorOutput();
  const std::string said = saver.ErrorOutput();
  EXPECT_NE(said.find("(16000x16000)"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

INSTANTIATE_TEST_SUITE_P(FromTheStartOrResized, PreviewInAHugeWindow,
                         ::testing::Values(false, true), [](const auto& info) {
                           return info.param ? "resized" : "from_the_start";
                         });

TEST_F(SaverOnX, PreviewInAWindowOfA32BitVisualDrawsOpaqueFrames) {
  const std::string picture = PaintRootPicture(1);
  const std::set<std::string> frames = PreviewFrames(picture, kPreviewWidth, kPreviewHeight);
  const Window parent =
      MakeWindow(display_, kPreviewX, kPreviewY, kPreviewWidth, kPreviewHeight, true);
  if (parent == 0) GTEST_SKIP() << "this X server has no 32-bit true-colour visual";

  Child saver;
  ASSERT_TRUE(StartSaver(saver, {"-window-id", Hex(parent)}));
  EXPECT_TRUE(ShowsOneOf(parent, frames)) << saver.ErrorOutput();
  EXPECT_EQ(TopByteAt(display_, parent, 5, 5), 0xFFu) << "frames must be opaque";
  ExpectEndsWithItsWindow(parent, saver);
}

TEST_F(SaverOnX, RootUnderXScreenSaverReadsTheWindowsScreenshotAndEndsOnSignal) {
  PaintRootPicture(0);  // what is on the screen now: not what the saver must show
  const Picture before = MakePicture(kWidth, kHeight, 1);
  ASSERT_TRUE(WritePpm(PicturePath(1), before));
  const std::set<std::string> frames = PreviewFrames(PicturePath(1), kPreviewWidth, kPreviewHeight);
  const Window window = MakeWindow(display_, kPreviewX, kPreviewY, kPreviewWidth, kPreviewHeight);
  const Pixmap screenshot = SetDaemonScreenshot(display_, window, before);

  Child saver;
  ASSERT_TRUE(StartSaver(saver, {"--root"}, {{"XSCREENSAVER_WINDOW", Hex(window)}}));
  EXPECT_TRUE(ShowsOneOf(window, frames)) << saver.ErrorOutput();
  ExpectEndsBy(SIGTERM, saver);
  XFreePixmap(display_, screenshot);
}

TEST_F(SaverOnX, RootWithoutXScreenSaverDrawsOverTheRootWindow) {
  const std::string picture = PaintRootPicture(1);
  const std::set<std::string> frames = PreviewFrames(picture, kWidth, kHeight);
  Child saver;
  ASSERT_TRUE(StartSaver(saver, {"-root"}));
  // The saver's child covers the root; it has no background, so the root shows until it draws.
  Window child = 0;
  ASSERT_TRUE(Eventually(kPatience, [&] {
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, server_.root(), &rootReturn, &parent, &children, &count);
    for (unsigned index = 0; index < count; ++index) {
      XWindowAttributes attributes{};
      XGetWindowAttributes(display_, children[index], &attributes);
      if (attributes.map_state == IsViewable && attributes.width == kWidth &&
          attributes.height == kHeight) {
        child = children[index];
      }
    }
    if (children != nullptr) XFree(children);
    return child != 0;
  })) << saver.ErrorOutput();
  EXPECT_TRUE(ShowsOneOf(child, frames)) << saver.ErrorOutput();
  ExpectEndsBy(SIGINT, saver);
}

// A screen the size of the saver's own window, which then covers all of it.
class SaverOnLargeScreen : public SaverOnX {
 protected:
  SaverOnLargeScreen() {
    width_ = 1280;
    height_ = 720;
  }
};

// A screen larger than the memory that the saver may use: it says so in one line (exit code 2)
// instead of ending with no word.
class SaverOnScreenLargerThanMemory : public SaverOnX {
 protected:
  SaverOnScreenLargerThanMemory() {
    width_ = 8192;
    height_ = 4096;
  }
};

TEST_F(SaverOnScreenLargerThanMemory, SaysSoInOneLine) {
  constexpr int kLimit = 400000;  // far below the saver's three 128 MB frames and the screen copy
  Child probe;
  ASSERT_TRUE(StartLimited(probe, kLimit, {"--version"}));
  if (probe.Wait(kPatience) != 0) GTEST_SKIP() << "the program does not start under ulimit -v";
  Child saver;
  ASSERT_TRUE(StartLimited(saver, kLimit, {"--time", kTime, "/s"}));
  EXPECT_EQ(saver.Wait(kPatience), 2) << saver.ErrorOutput();
  EXPECT_NE(saver.ErrorOutput().find("not enough memory for a 8192x4096 screen"), std::string::npos)
      << saver.ErrorOutput();
}

// The window of -window, resized (by the user through a window manager, here directly): the
// saver starts anew at the new size, over the same picture of the screen from before.
TEST_F(SaverOnLargeScreen, OwnWindowResizedStartsTheSaverAnewAtTheNewSize) {
  const std::string picture = PaintRootPicture(1);
  const std::set<std::string> resized = PreviewFrames(picture, 640, 360);
  Child saver;
  Window window = 0;
  ASSERT_NO_FATAL_FAILURE(StartWithWindow(saver, {"-window"}, window, "Zorvan"));
  ASSERT_TRUE(Eventually(kPatience, [&] {
    return ChildSize(display_, window) == std::make_pair(1280, 720);
  })) << saver.ErrorOutput();
  XResizeWindow(display_, window, 640, 360);
  XSync(display_, False);
  EXPECT_TRUE(Eventually(kPatience, [&] {
    return ChildSize(display_, window) == std::make_pair(640, 360);
  })) << saver.ErrorOutput();
  EXPECT_TRUE(ShowsOneOf(window, resized)) << saver.ErrorOutput();
  ExpectEndsBy(SIGTERM, saver);
}

TEST_F(SaverOnLargeScreen, OwnWindowIsSizedShowsTheScreenFromBeforeAndEndsWhenClosed) {
  const std::string picture = PaintRootPicture(0);
  const std::set<std::string> frames = PreviewFrames(picture, 1280, 720);
  Child saver;
  Window window = 0;
  ASSERT_NO_FATAL_FAILURE(StartWithWindow(saver, {"-window"}, window, "Zorvan"));
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  EXPECT_EQ(attributes.width, 1280);
  EXPECT_EQ(attributes.height, 720);
  EXPECT_EQ(WindowName(display_, window), "Zorvan");
  // What the saver read is the screen before its window covered it.
  EXPECT_TRUE(ShowsOneOf(window, frames)) << saver.ErrorOutput();

  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &close);
  XSync(display_, False);
  EXPECT_EQ(saver.Wait(kPatience), 0) << saver.ErrorOutput();
  EXPECT_TRUE(WindowsOfClass(display_, "Zorvan").empty());
}

// -geometry sizes and places the window of -window as X's geometry does (a '-' offset from the
// right or bottom edge); XScreenSaver's options of no effect here are accepted beside it.
struct GeometryCase {
  const char* name;
  std::vector<std::string> arguments;
  int x, y, width, height;  // the window's on the 320x240 screen
};

void PrintTo(const GeometryCase& geometry, std::ostream* out) {
  *out << geometry.name;
}

class OwnWindowGeometry : public SaverOnX, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(OwnWindowGeometry, PlacesAndSizesTheWindow) {
  const GeometryCase& expected = GetParam();
  const std::string picture = PaintRootPicture(0);
  Child saver;
  Window window = 0;
  ASSERT_NO_FATAL_FAILURE(StartWithWindow(saver, expected.arguments, window, "Zorvan"));
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  EXPECT_EQ(attributes.width, expected.width);
  EXPECT_EQ(attributes.height, expected.height);
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display_, window, server_.root(), 0, 0, &x, &y, &child);
  EXPECT_EQ(x, expected.x);
  EXPECT_EQ(y, expected.y);
  // The saver inside runs at the window's size; at the top left corner its frames are those of a
  // headless preview of that size.
  EXPECT_TRUE(Eventually(kPatience, [&] {
    return ChildSize(display_, window) == std::make_pair(expected.width, expected.height);
  })) << saver.ErrorOutput();
  if (expected.x == 0 && expected.y == 0) {
    EXPECT_TRUE(ShowsOneOf(window, PreviewFrames(picture, expected.width, expected.height)))
        << saver.ErrorOutput();
  }
  ExpectEndsBy(SIGTERM, saver);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, OwnWindowGeometry,
    ::testing::Values(
        GeometryCase{"size_and_place", {"-window", "-geometry", "200x100+0+0"}, 0, 0, 200, 100},
        GeometryCase{
            "from_the_corner", {"-window", "--geometry", "160x120-0-10"}, 160, 110, 160, 120},
        GeometryCase{"place_only", {"-window", "-geometry", "+15+25"}, 15, 25, 1280, 720},
        GeometryCase{"size_only_implies_the_window", {"-geometry", "100x80"}, 0, 0, 100, 80},
        GeometryCase{
            "with_options_of_no_effect",
            {"-delay", "20000", "-mono", "--install", "-visual", "default", "-pair", "-xrm",
             "*zorvan.foo: bar", "-fps", "-no-fps", "-window", "-geometry", "120x90+0+0"},
            0,
            0,
            120,
            90}),
    [](const auto& info) { return std::string(info.param.name); });

// The About box that `about` shows on the screen, or 0 once it has ended without one.
Window FindAboutBox(Display* display, Window root, Child& about) {
  Window box = 0;
  Eventually(kPatience, [&] {
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XSync(display, False);
    XQueryTree(display, root, &rootReturn, &parent, &children, &count);
    for (unsigned index = 0; index < count; ++index) {
      XWindowAttributes attributes{};
      XGetWindowAttributes(display, children[index], &attributes);
      if (attributes.map_state == IsViewable && WindowName(display, children[index]) == "About") {
        box = children[index];
      }
    }
    if (children != nullptr) XFree(children);
    return box != 0 || !about.Running();
  });
  return box;
}

TEST_F(SaverOnX, AboutBoxIsCentredEscapeLeavesItOpenReturnEndsWithOne) {
  Child about;
  ASSERT_TRUE(StartSaver(about, {"/c"}));
  const Window box = FindAboutBox(display_, server_.root(), about);
  ASSERT_NE(box, 0u) << about.ErrorOutput();
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, box, &attributes);
  EXPECT_NEAR(attributes.x, (kWidth - attributes.width) / 2, 1);
  EXPECT_NEAR(attributes.y, (kHeight - attributes.height) / 2, 1);
  // It draws something: a caption, a text and a button are not one colour.
  EXPECT_TRUE(Eventually(kPatience, [&] {
    const Picture shown = Screenshot(display_, box);
    return !shown.pixels.empty() &&
           std::set<std::uint32_t>(shown.pixels.begin(), shown.pixels.end()).size() > 2;
  }));
  const auto press = [&](KeySym key) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), False, CurrentTime);
    XSync(display_, False);
  };
  press(XK_Escape);
  BlackenAndExpose(box);
  // Drawn again: the Escape before has been handled.
  EXPECT_TRUE(Eventually(kPatience, [&] {
    const Picture shown = Screenshot(display_, box);
    return !about.Running() ||
           std::set<std::uint32_t>(shown.pixels.begin(), shown.pixels.end()).size() > 2;
  }));
  EXPECT_TRUE(about.Running()) << "Escape must leave the box open";
  press(XK_Return);
  EXPECT_EQ(about.Wait(kPatience), 1) << about.ErrorOutput();
}

// On a screen of two monitors the box is centred on the one with the pointer, not across their
// seam; with the pointer on neither, on the primary one.
class SaverOnTwoMonitors : public SaverOnX {
 protected:
  void SetUp() override {
    width_ = 1280;
    height_ = 960;
    SaverOnX::SetUp();
  }
};

TEST_F(SaverOnTwoMonitors, AboutBoxIsCentredOnTheMonitorWithThePointerElseOnThePrimary) {
  if (!HasMonitors(display_)) GTEST_SKIP() << "this Xvfb has no RandR 1.5 monitors";
  // Two monitors side by side over the top half; the bottom half is on neither.
  const int half = width_ / 2, top = height_ / 2;
  const struct {
    const char* name;
    int x;
    bool primary;
  } monitors[] = {{"LEFT", 0, false}, {"RIGHT", half, true}};
  for (const auto& made : monitors) {
    SetMonitor(display_, made.name, made.x, 0, half, top, made.primary, made.x == 0);
  }
  const struct {
    const char* where;
    int pointerX, pointerY;
    int left;  // the monitor's
  } cases[] = {{"on the left", half / 2, top / 2, 0},
               {"on the right", half + half / 2, top / 2, half},
               {"on neither", half / 2, top + top / 2, half}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("the pointer ") + c.where);
    XWarpPointer(display_, None, server_.root(), 0, 0, 0, 0, c.pointerX, c.pointerY);
    XSync(display_, False);
    Child about;
    ASSERT_TRUE(StartSaver(about, {"/c"}));
    const Window box = FindAboutBox(display_, server_.root(), about);
    ASSERT_NE(box, 0u) << about.ErrorOutput();
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, box, &attributes);
    EXPECT_NEAR(attributes.x, c.left + (half - attributes.width) / 2, 1);
    EXPECT_NEAR(attributes.y, std::max(0, (top - attributes.height) / 2), 1);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Return), True, CurrentTime);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Return), False, CurrentTime);
    XSync(display_, False);
    EXPECT_EQ(about.Wait(kPatience), 1) << about.ErrorOutput();
  }
}

// A server that admits only clients with its cookie; the saver is given none.
class SaverOnGuardedX : public ::testing::Test {};

TEST_F(SaverOnGuardedX, ADisplayThatRefusesTheSaverIsReportedNotWaitedFor) {
  if (FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
  const std::string folder = MakeScratchFolder("zorvan-x11-guarded");
  ASSERT_FALSE(folder.empty());
  const std::string cookie = folder + "/cookie";
  {
    XServer server;
    std::string error;
    XServer::Options options;
    options.cookieFile = cookie;
    ASSERT_TRUE(server.Start(kWidth, kHeight, error, options)) << error;
    Child saver;
    ASSERT_TRUE(saver.Start({ZORVAN_PROGRAM, "/s"},
                            {{"DISPLAY", server.name()}, {"XAUTHORITY", "/nonexistent"}}));
    EXPECT_EQ(saver.Wait(kPatience), 255);
    EXPECT_NE(saver.ErrorOutput().find("cannot open the X display"), std::string::npos)
        << saver.ErrorOutput();
    EXPECT_TRUE(WindowsOfClass(server.display(), kSaverWindowClass).empty());
  }
  unsetenv("XAUTHORITY");
  std::remove(cookie.c_str());
  rmdir(folder.c_str());
}

struct BadInput {
  const char* name;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;  // "@display": our server; "@none": unset
  int exitCode;
  const char* message;
};

void PrintTo(const BadInput& input, std::ostream* out) {
  *out << input.name;
}

class SaverRefuses : public SaverOnX, public ::testing::WithParamInterface<BadInput> {};

TEST_P(SaverRefuses, WithAMessageAndTheExitCode) {
  const BadInput& input = GetParam();
  std::map<std::string, std::string> environment;
  for (const auto& [name, value] : input.environment) {
    environment[name] = value == "@none" ? "" : value;
  }
  Child saver;
  ASSERT_TRUE(StartSaver(saver, input.arguments, environment));
  EXPECT_EQ(saver.Wait(kPatience), input.exitCode);
  EXPECT_NE(saver.ErrorOutput().find(input.message), std::string::npos) << saver.ErrorOutput();
  EXPECT_TRUE(WindowsOfClass(display_, kSaverWindowClass).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SaverRefuses,
    ::testing::Values(
        BadInput{"no_such_window_p", {"/p", "12345"}, {}, 255, "no X window"},
        BadInput{"no_such_window_id", {"-window-id", "0x7ffffff"}, {}, 255, "no X window"},
        BadInput{"malformed_window_id", {"-window-id", "zz"}, {}, 2, "-window-id takes"},
        BadInput{"missing_window_id", {"--window-id"}, {}, 2, "-window-id needs a value"},
        BadInput{
            "unknown_xscreensaver_option", {"-root", "-bogus"}, {}, 2, "unknown option -bogus"},
        // Neither an option nor a request of the screen-saver grammar, as the README says.
        BadInput{"unknown_word", {"-bogus"}, {}, 2, "unknown option -bogus"},
        BadInput{"missing_geometry", {"-window", "-geometry"}, {}, 2, "-geometry needs a value"},
        BadInput{"bad_geometry", {"-window", "-geometry", "640x"}, {}, 2, "not \"640x\""},
        BadInput{"place_and_request", {"-window", "/s"}, {}, 2, "-window takes the place"},
        BadInput{"bad_xscreensaver_window",
                 {"-root"},
                 {{"XSCREENSAVER_WINDOW", "junk"}},
                 255,
                 "XSCREENSAVER_WINDOW"},
        BadInput{"gone_xscreensaver_window",
                 {"--root"},
                 {{"XSCREENSAVER_WINDOW", "0x7ffffff"}},
                 255,
                 "no X window"},
        BadInput{"unknown_request", {"/x"}, {}, 255, "unrecognised"},
        BadInput{"no_server", {"/s"}, {{"DISPLAY", ":4000"}}, 255, "cannot open the X display"},
        BadInput{"no_display", {"/s"}, {{"DISPLAY", "@none"}}, 255, "DISPLAY is not set"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace x11test
