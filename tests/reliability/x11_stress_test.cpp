// The X11 host under stress, each run under its own Xvfb: the X server going away mid-run (saver,
// preview or About box), the preview's parent destroyed at moments spread over a tick, SIGTERM at
// moments spread over a tick of a large screen, where a good part of each tick is the paint.
// Skipped without Xvfb.
#include <gtest/gtest.h>

// Xlib after GoogleTest: Xlib's macro None would break GoogleTest's headers.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <tuple>

#include "tests/x11/x11_test_support.h"

namespace x11test {
namespace {

constexpr int kPatience = 15000;  // ms: how long a run may take to end before it counts as hung
const char kSaverClass[] = "WindowsScreenSaverClass";

void SleepMs(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// An Xvfb of our own that the test can take away at any moment (the shared helper's server
// stays up for its whole life).
class DisposableServer {
 public:
  ~DisposableServer() { Kill(SIGKILL); }

  bool Start(int width, int height, bool sharedMemory, std::string& error) {
    int numberPipe[2];
    if (FindXvfb().empty() || pipe(numberPipe) != 0) {
      error = "cannot start Xvfb";
      return false;
    }
    const std::string xvfb = FindXvfb();
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(numberPipe[1]);
    pid_ = fork();
    if (pid_ == 0) {
      close(numberPipe[0]);
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      std::vector<const char*> arguments{"Xvfb", "-displayfd",   fd.c_str(),  "-screen",
                                         "0",    screen.c_str(), "-nolisten", "tcp"};
      if (!sharedMemory) {
        arguments.push_back("-extension");
        arguments.push_back("MIT-SHM");
      }
      arguments.push_back(nullptr);
      execv(xvfb.c_str(), const_cast<char* const*>(arguments.data()));
      _exit(127);
    }
    close(numberPipe[1]);
    std::string number;
    pollfd readable{numberPipe[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&readable, 1, 20000) > 0) {
      char text[16];
      const ssize_t got = read(numberPipe[0], text, sizeof text);
      if (got <= 0) break;
      number.append(text, static_cast<std::size_t>(got));
    }
    close(numberPipe[0]);
    if (number.find('\n') == std::string::npos) {
      error = "Xvfb did not report its display number";
      return false;
    }
    name_ = ":" + std::to_string(std::atoi(number.c_str()));
    return true;
  }

  void Kill(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

class X11StressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
  }

  void StartServer(int width, int height, bool sharedMemory) {
    std::string error;
    ASSERT_TRUE(server_.Start(width, height, sharedMemory, error)) << error;
    display_ = XOpenDisplay(server_.name().c_str());
    ASSERT_NE(display_, nullptr);
  }

  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  bool StartSaver(Child& saver, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {ZORVAN_PROGRAM, "--time", "1234567"});
    return saver.Start(arguments, {{"DISPLAY", server_.name()}, {"XSCREENSAVER_WINDOW", ""}});
  }

  bool WaitForSaverWindow() {
    return Eventually(kPatience, [&] { return !WindowsOfClass(display_, kSaverClass).empty(); });
  }

  bool WaitForTopLevelNamed(const std::string& name) {
    return Eventually(kPatience, [&] {
      Window root = 0, up = 0, *children = nullptr;
      unsigned count = 0;
      if (XQueryTree(display_, DefaultRootWindow(display_), &root, &up, &children, &count) == 0) {
        return false;
      }
      bool found = false;
      for (unsigned index = 0; index < count; ++index) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, children[index], &attributes);
        found = found || (attributes.map_state == IsViewable &&
                          WindowName(display_, children[index]) == name);
      }
      if (children != nullptr) XFree(children);
      return found;
    });
  }

  // True once `parent` has a child window: the preview's.
  bool WaitForChildOf(Window parent) {
    return Eventually(kPatience, [&] {
      Window root = 0, up = 0, *children = nullptr;
      unsigned count = 0;
      if (XQueryTree(display_, parent, &root, &up, &children, &count) == 0) return false;
      if (children != nullptr) XFree(children);
      return count > 0;
    });
  }

  DisposableServer server_;
  Display* display_ = nullptr;
};

// Delays in ms after the saver is seen running, spread over more than one 30 ms tick.
const int kMomentsInATick[] = {0, 3, 7, 11, 14, 18, 22, 26, 29, 33, 41, 57};

enum class Run { FullScreen, Preview, AboutBox };

struct ServerLoss {
  const char* name;
  Run run;
  int signal;          // what ends the X server
  bool large = false;  // 1920x1080 without MIT-SHM: each frame is a long write
};

// At several moments of a tick: a write to the closed connection, a read of it, or a wait.
class ServerGoneTest : public X11StressTest,
                       public ::testing::WithParamInterface<std::tuple<ServerLoss, int>> {
 protected:
  const ServerLoss& Loss() const { return std::get<0>(GetParam()); }
};

TEST_P(ServerGoneTest, TheSaverEndsWithAMessageInsteadOfHanging) {
  if (Loss().large) {
    StartServer(1920, 1080, false);
  } else {
    StartServer(640, 480, true);
  }
  Child saver;
  if (Loss().run == Run::Preview) {
    const Window parent = MakeWindow(display_, 100, 100, 200, 150);
    // The parent must outlive this test's own connection, which goes first.
    XSetCloseDownMode(display_, RetainPermanent);
    ASSERT_TRUE(StartSaver(saver, {"/p", std::to_string(parent)}));
    ASSERT_TRUE(WaitForChildOf(parent)) << saver.ErrorOutput();
  } else if (Loss().run == Run::AboutBox) {
    ASSERT_TRUE(StartSaver(saver, {"/c"}));
    ASSERT_TRUE(WaitForTopLevelNamed("About")) << saver.ErrorOutput();
  } else {
    ASSERT_TRUE(StartSaver(saver, {"/s"}));
    ASSERT_TRUE(WaitForSaverWindow()) << saver.ErrorOutput();
  }
  // Our own connection goes before the server does: Xlib would end this process too.
  XCloseDisplay(display_);
  display_ = nullptr;
  SleepMs(100 + std::get<1>(GetParam()));
  ASSERT_TRUE(saver.Running()) << saver.ErrorOutput();
  const pid_t pid = saver.pid();
  server_.Kill(Loss().signal);

  const int code = saver.Wait(kPatience);
  EXPECT_NE(code, -1) << "still running " << kPatience << " ms after the X server went away";
  EXPECT_EQ(code, 255) << saver.ErrorOutput();
  EXPECT_NE(saver.ErrorOutput().find("lost the connection to the X display"), std::string::npos)
      << saver.ErrorOutput();
  EXPECT_EQ(SharedSegmentsOf(pid), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ServerGoneTest,
    ::testing::Combine(
        ::testing::Values(ServerLoss{"full_screen_killed", Run::FullScreen, SIGKILL},
                          ServerLoss{"full_screen_terminated", Run::FullScreen, SIGTERM},
                          ServerLoss{"preview_killed", Run::Preview, SIGKILL},
                          ServerLoss{"preview_terminated", Run::Preview, SIGTERM},
                          ServerLoss{"about_box_killed", Run::AboutBox, SIGKILL},
                          ServerLoss{"large_plain_killed", Run::FullScreen, SIGKILL, true}),
        ::testing::Values(0, 11, 22, 33)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" +
             std::to_string(std::get<1>(info.param)) + "ms";
    });

class PreviewParentGoneTest : public X11StressTest, public ::testing::WithParamInterface<int> {};

TEST_P(PreviewParentGoneTest, EndsWithZeroWheneverTheParentIsDestroyed) {
  StartServer(640, 480, true);
  const Window parent = MakeWindow(display_, 100, 100, 320, 240);
  Child saver;
  ASSERT_TRUE(StartSaver(saver, {"/p", std::to_string(parent)}));
  ASSERT_TRUE(WaitForChildOf(parent)) << saver.ErrorOutput();
  SleepMs(100 + GetParam());
  XDestroyWindow(display_, parent);
  XSync(display_, False);
  EXPECT_EQ(saver.Wait(kPatience), 0) << saver.ErrorOutput();
}

INSTANTIATE_TEST_SUITE_P(Moments, PreviewParentGoneTest, ::testing::ValuesIn(kMomentsInATick));

struct SignalMoment {
  bool sharedMemory;
  int delay;
};

class TerminatedDuringPaintTest : public X11StressTest,
                                  public ::testing::WithParamInterface<SignalMoment> {};

// A 1920x1080 screen: putting each frame, most of all without shared memory, takes a good part
// of the 30 ms tick, so signals spread over a tick land in paints as well as between them.
TEST_P(TerminatedDuringPaintTest, EndsWithZeroAndLeavesNoGrabNoSegmentNoWindow) {
  StartServer(1920, 1080, GetParam().sharedMemory);
  Child saver;
  ASSERT_TRUE(StartSaver(saver, {"/s"}));
  ASSERT_TRUE(WaitForSaverWindow()) << saver.ErrorOutput();
  SleepMs(150 + GetParam().delay);
  const pid_t pid = saver.pid();
  saver.Signal(SIGTERM);
  EXPECT_EQ(saver.Wait(kPatience), 0) << saver.ErrorOutput();
  EXPECT_EQ(SharedSegmentsOf(pid), 0);
  EXPECT_FALSE(KeyboardGrabbedByOther(display_));
  EXPECT_FALSE(PointerGrabbedByOther(display_));
  EXPECT_TRUE(WindowsOfClass(display_, kSaverClass).empty());
}

std::vector<SignalMoment> SignalMoments() {
  std::vector<SignalMoment> moments;
  for (bool sharedMemory : {true, false}) {
    for (int delay : kMomentsInATick) moments.push_back({sharedMemory, delay});
  }
  return moments;
}

INSTANTIATE_TEST_SUITE_P(Moments, TerminatedDuringPaintTest, ::testing::ValuesIn(SignalMoments()),
                         [](const auto& info) {
                           return std::string(info.param.sharedMemory ? "shm_" : "plain_") +
                                  std::to_string(info.param.delay) + "ms";
                         });

}  // namespace
}  // namespace x11test
