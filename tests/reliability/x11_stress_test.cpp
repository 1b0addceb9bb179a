// The X11 host under stress, each run under its own Xvfb: the X server going away mid-run (saver,
// preview or About box), the preview's parent destroyed at moments spread over a tick, SIGTERM at
// moments spread over a tick of a large screen, where a good part of each tick is the paint, and
// over the start-up.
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

#include "platform/scrnsave/saver_window_class.h"
#include "tests/support/x11_test_support.h"

namespace x11test {
namespace {

constexpr int kPatience = 15000;  // ms: how long a run may take to end before it counts as hung

void SleepMs(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

class X11StressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
  }

  void StartServer(int width, int height, bool sharedMemory) {
    std::string error;
    XServer::Options options;
    options.sharedMemory = sharedMemory;
    ASSERT_TRUE(server_.Start(width, height, error, options)) << error;
    display_ = server_.display();
    ASSERT_NE(display_, nullptr);
  }

  bool StartSaver(Child& saver, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {ZORVAN_PROGRAM, "--time", "1234567"});
    return saver.Start(arguments, {{"DISPLAY", server_.name()}, {"XSCREENSAVER_WINDOW", ""}});
  }

  bool WaitForSaverWindow() {
    return Eventually(kPatience,
                      [&] { return !WindowsOfClass(display_, kSaverWindowClass).empty(); });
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

  XServer server_;  // taken away at any moment by Stop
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
  SleepMs(100 + std::get<1>(GetParam()));
  ASSERT_TRUE(saver.Running()) << saver.ErrorOutput();
  const pid_t pid = saver.pid();
  display_ = nullptr;  // Stop closes our connection before the server goes
  server_.Stop(Loss().signal);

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
TEST_P(TerminatedDuringPaintTest, EndsBySignalAndLeavesNoGrabNoSegmentNoWindow) {
  StartServer(1920, 1080, GetParam().sharedMemory);
  Child saver;
  ASSERT_TRUE(StartSaver(saver, {"/s"}));
  ASSERT_TRUE(WaitForSaverWindow()) << saver.ErrorOutput();
  SleepMs(150 + GetParam().delay);
  const pid_t pid = saver.pid();
  saver.Signal(SIGTERM);
  EXPECT_EQ(saver.Wait(kPatience), Child::EndedBy(SIGTERM)) << saver.ErrorOutput();
  // The server frees what the saver leaves to it as it sees the connection close.
  EXPECT_TRUE(Eventually(kPatience, [&] { return SharedSegmentsOf(pid) == 0; }));
  EXPECT_TRUE(Eventually(kPatience, [&] { return !KeyboardGrabbedByOther(display_); }));
  EXPECT_TRUE(Eventually(kPatience, [&] { return !PointerGrabbedByOther(display_); }));
  EXPECT_TRUE(
      Eventually(kPatience, [&] { return WindowsOfClass(display_, kSaverWindowClass).empty(); }));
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

// SIGTERM at moments of the start-up, from the program's first instruction on (opening the
// display, reading the screen, making the window, the first frames): the saver always ends by
// the signal and leaves nothing.
class TerminatedDuringStartTest : public X11StressTest,
                                  public ::testing::WithParamInterface<int> {};

TEST_P(TerminatedDuringStartTest, EndsBySignalAndLeavesNoSegmentNoWindow) {
  StartServer(1920, 1080, true);
  Child saver;
  ASSERT_TRUE(StartSaver(saver, {"/s"}));
  SleepMs(GetParam());
  const pid_t pid = saver.pid();
  saver.Signal(SIGTERM);
  EXPECT_EQ(saver.Wait(kPatience), Child::EndedBy(SIGTERM)) << saver.ErrorOutput();
  EXPECT_TRUE(Eventually(kPatience, [&] { return SharedSegmentsOf(pid) == 0; }));
  EXPECT_TRUE(Eventually(kPatience, [&] {
    return !KeyboardGrabbedByOther(display_) && WindowsOfClass(display_, kSaverWindowClass).empty();
  }));
}

INSTANTIATE_TEST_SUITE_P(Moments, TerminatedDuringStartTest,
                         ::testing::Values(0, 1, 2, 4, 7, 10, 15, 20, 30, 45, 70, 100, 150, 250),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

}  // namespace
}  // namespace x11test
