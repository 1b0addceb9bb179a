// The X11 backend under our layer when every tick takes longer than its timer's period, so that a
// timer is always due and the message loop never sleeps: a signal and a key must still end the
// loop at once, because every look for the next message reads every source.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "platform/layer/layer.h"
#include "platform/layer/termination.h"
#include "platform/layer/testing.h"
#include "platform/layer/x11/x11_backend.h"

// Xlib after GoogleTest and the layer: its macros (None, Expose) would break their headers.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/support/x11_test_support.h"

namespace {

constexpr UINT kTimerPeriod = 30;  // ms, the saver's
constexpr int kTickMilliseconds = 45;
constexpr int kStimulusTick = 3;
constexpr int kGiveUpTick = 60;  // the loop ends itself here when nothing else ended it
constexpr int kGaveUp = 99;

enum class Stimulus { Signal, Key };

struct LoopRun {
  Stimulus stimulus = Stimulus::Signal;
  Display* display = nullptr;  // the test's own connection, for the key
  int ticks = 0;
  int stimulusTick = -1;
};
LoopRun run;

LRESULT CALLBACK SlowTickProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      ++run.ticks;
      // A tick with its paint that takes longer than the timer's period.
      std::this_thread::sleep_for(std::chrono::milliseconds(kTickMilliseconds));
      if (run.ticks == kStimulusTick) {
        run.stimulusTick = run.ticks;
        if (run.stimulus == Stimulus::Signal) {
          raise(SIGTERM);
        } else {
          const KeyCode code = XKeysymToKeycode(run.display, XK_a);
          XTestFakeKeyEvent(run.display, code, True, CurrentTime);
          XTestFakeKeyEvent(run.display, code, False, CurrentTime);
          XSync(run.display, False);
        }
      }
      if (run.ticks >= kGiveUpTick) PostQuitMessage(kGaveUp);
      return 0;
    case WM_KEYDOWN:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

class OverloadedLoopOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (x11test::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(server_.Start(320, 240, error)) << error;
    backend_ = layer::X11Backend::Open(server_.name(), {"zorvan-test", "ZorvanTest"}, error);
    ASSERT_NE(backend_, nullptr) << error;
    listening_.emplace();
    layer::testing::Reset();
    layer::SetBackend(backend_.get());
    run = LoopRun{};
    run.display = server_.display();
  }
  void TearDown() override {
    layer::testing::Reset();
    layer::SetBackend(nullptr);
    backend_.reset();
    listening_.reset();
  }

  // A shown top-level window that has the keyboard.
  HWND MakeFocusedWindow() {
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = SlowTickProc;
    windowClass.hInstance = layer::ProgramInstance();
    windowClass.lpszClassName = "SlowTicks";
    if (RegisterClass(&windowClass) == 0) return nullptr;
    HWND window = CreateWindowEx(0, "SlowTicks", "Slow", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, layer::ProgramInstance(), nullptr);
    if (window == nullptr) return nullptr;
    Display* display = server_.display();
    const bool focused = x11test::Eventually(10000, [&] {
      MSG message;
      while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);
      const std::vector<Window> shown = x11test::WindowsOfClass(display, "SlowTicks");
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(display, &focus, &revert);
      return !shown.empty() && focus == shown.front();
    });
    return focused ? window : nullptr;
  }

  // GetMessage's loop, as the saver runs it; its quit code.
  int RunLoop() {
    MSG message;
    BOOL got;
    while ((got = GetMessage(&message, nullptr, 0, 0)) > 0) DispatchMessage(&message);
    return got == 0 ? static_cast<int>(message.wParam) : -1;
  }

  // The loop over a focused window whose ticks overrun their timer, until `stimulus`, given at
  // tick kStimulusTick, ends it with 0.
  void RunUntil(Stimulus stimulus) {
    run.stimulus = stimulus;
    HWND window = MakeFocusedWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(SetTimer(window, 1, kTimerPeriod, nullptr), 0u);
    EXPECT_EQ(RunLoop(), 0) << "after " << run.ticks << " ticks";
    EXPECT_EQ(run.stimulusTick, kStimulusTick);
  }

  x11test::XServer server_;
  std::optional<termination::Listening> listening_;
  std::unique_ptr<layer::X11Backend> backend_;
};

TEST_F(OverloadedLoopOnX, ASignalIsSeenByALookWhoseDeadlineHasPassed) {
  // A deadline in the past (-1 would be none).
  ASSERT_TRUE(x11test::Eventually(10000, [&] { return backend_->NowMilliseconds() >= 2; }));
  const std::int64_t past = backend_->NowMilliseconds() - 1;
  raise(SIGTERM);
  layer::Event event;
  ASSERT_TRUE(backend_->WaitEvent(past, event));
  EXPECT_EQ(event.kind, layer::EventKind::Terminate);
}

TEST_F(OverloadedLoopOnX, ASignalEndsTheLoopBeforeTheNextTick) {
  ASSERT_NO_FATAL_FAILURE(RunUntil(Stimulus::Signal));
  EXPECT_EQ(run.ticks, kStimulusTick) << "ticks went on after SIGTERM";
}

TEST_F(OverloadedLoopOnX, AKeyEndsTheLoopWithinAFewTicks) {
  ASSERT_NO_FATAL_FAILURE(RunUntil(Stimulus::Key));
  // The key travels through the server; a generous bound on the ticks that pass meanwhile.
  EXPECT_LE(run.ticks, kStimulusTick + 10);
}

}  // namespace
