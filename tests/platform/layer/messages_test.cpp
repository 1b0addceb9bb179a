// The layer's messages: backend events turned into messages, and the order and pace in which
// GetMessage and PeekMessage hand them out.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/headless_fixture.h"

namespace {

using layer::Event;
using layer::EventKind;

struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

std::vector<Received> received;
std::function<void(HWND window, UINT message)> onMessage;  // before the default handling

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT && message != WM_ERASEBKGND && message != WM_NCCREATE &&
      message != WM_CREATE) {
    received.push_back(Received{message, wParam, lParam});
  }
  if (onMessage) onMessage(window, message);
  return DefWindowProc(window, message, wParam, lParam);
}

class MessagesTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    received.clear();
    onMessage = nullptr;
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.lpszClassName = "Recording";
    ASSERT_NE(RegisterClass(&windowClass), 0);
    // Away from the screen's origin, so that client and screen places differ.
    window = CreateWindowEx(0, "Recording", "", WS_POPUP | WS_VISIBLE, 3, 2, 10, 8, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
  }

  Event OnWindow(EventKind kind) const {
    Event event;
    event.kind = kind;
    event.surface = layer::SurfaceOfWindow(window);
    return event;
  }

  // Dispatches every message that is there now, painting aside.
  void DispatchWaiting() {
    MSG message{};
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_PAINT) ValidateRect(message.hwnd, nullptr);
      DispatchMessage(&message);
    }
  }

  HWND MakeWindow() {
    return CreateWindowEx(0, "Recording", "", WS_POPUP | WS_VISIBLE, 0, 0, 4, 4, nullptr, nullptr,
                          nullptr, nullptr);
  }

  void TearDown() override {
    onMessage = nullptr;
    HeadlessTest::TearDown();
  }

  HWND window = nullptr;
};

struct ButtonCase {
  const char* name;
  int button;
  bool down;
  UINT message;  // WM_NULL: none
  WPARAM wParam;
  bool onScreen;  // lParam holds the place on the screen, not in the client area
};

void PrintTo(const ButtonCase& c, std::ostream* out) {
  *out << c.name;
}

class ButtonTest : public MessagesTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonTest, BecomesTheMessageThatWindowsSends) {
  const ButtonCase& c = GetParam();
  Event event = OnWindow(c.down ? EventKind::ButtonDown : EventKind::ButtonUp);
  event.button = c.button;
  event.x = 7;  // client (4, 3)
  event.y = 5;
  backend->QueueEvent(event);
  DispatchWaiting();

  std::vector<Received> buttons;
  for (const Received& r : received) {
    if (r.message != WM_MOUSEMOVE) buttons.push_back(r);
  }
  if (c.message == WM_NULL) {
    EXPECT_TRUE(buttons.empty()) << "got message " << std::hex << buttons.front().message;
    return;
  }
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].message, c.message);
  EXPECT_EQ(buttons[0].wParam, c.wParam);
  EXPECT_EQ(buttons[0].lParam, c.onScreen ? MAKELPARAM(7, 5) : MAKELPARAM(4, 3));
  POINT cursor{};
  ASSERT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor.x, 7);
  EXPECT_EQ(cursor.y, 5);
}

constexpr WPARAM Up = MAKEWPARAM(0, WHEEL_DELTA);
constexpr WPARAM Down = MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA));

INSTANTIATE_TEST_SUITE_P(
    Buttons, ButtonTest,
    ::testing::Values(
        ButtonCase{"LeftDown", 1, true, WM_LBUTTONDOWN, 0, false},
        ButtonCase{"LeftUp", 1, false, WM_LBUTTONUP, 0, false},
        ButtonCase{"MiddleDown", 2, true, WM_MBUTTONDOWN, 0, false},
        ButtonCase{"MiddleUp", 2, false, WM_MBUTTONUP, 0, false},
        ButtonCase{"RightDown", 3, true, WM_RBUTTONDOWN, 0, false},
        ButtonCase{"RightUp", 3, false, WM_RBUTTONUP, 0, false},
        ButtonCase{"WheelUp", 4, true, WM_MOUSEWHEEL, Up, true},
        ButtonCase{"WheelUpReleased", 4, false, WM_NULL, 0, false},
        ButtonCase{"WheelDown", 5, true, WM_MOUSEWHEEL, Down, true},
        ButtonCase{"WheelDownReleased", 5, false, WM_NULL, 0, false},
        ButtonCase{"WheelLeft", 6, true, WM_MOUSEHWHEEL, Down, true},
        ButtonCase{"WheelLeftReleased", 6, false, WM_NULL, 0, false},
        ButtonCase{"WheelRight", 7, true, WM_MOUSEHWHEEL, Up, true},
        ButtonCase{"WheelRightReleased", 7, false, WM_NULL, 0, false},
        ButtonCase{"BackDown", 8, true, WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), false},
        ButtonCase{"BackUp", 8, false, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), false},
        ButtonCase{"ForwardDown", 9, true, WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON2), false},
        ButtonCase{"ForwardUp", 9, false, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), false},
        ButtonCase{"TenthDown", 10, true, WM_NULL, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessagesTest, TheWheelsTurnReadsBackAsSignedNotches) {
  for (int button : {4, 5}) {
    Event event = OnWindow(EventKind::ButtonDown);
    event.button = button;
    backend->QueueEvent(event);
  }
  DispatchWaiting();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(received[0].wParam), WHEEL_DELTA);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(received[1].wParam), -WHEEL_DELTA);
}

// ---------------------------------------------------------------------------------------------
// The pace of the loop when every tick takes longer than its timer's period, so that a timer is
// always due and the loop never waits.

constexpr UINT kPeriod = 30;   // ms, the saver's timer
constexpr int kSlowTick = 45;  // ms that each tick takes
constexpr int kStimulusTick = 3;
constexpr int kGiveUpTurns = 60;

class SlowTickTest : public MessagesTest {
 protected:
  void SetUp() override {
    MessagesTest::SetUp();
    DispatchWaiting();  // the first paint
    received.clear();
    backend->SetEventSource([this](bool idle, Event& event) {
      ++asks;
      if (idle) ++idleWaits;
      if (!stimulus) return false;
      event = *stimulus;
      stimulus.reset();
      return true;
    });
    onMessage = [this](HWND, UINT message) {
      if (message != WM_TIMER) return;
      ++ticks;
      backend->Advance(kSlowTick);
      if (ticks == kStimulusTick && armed) stimulus = *armed;
    };
  }

  // GetMessage and dispatch until the quit message or the give-up turn; the turns taken.
  int Loop() {
    int turns = 0;
    MSG message{};
    while (turns < kGiveUpTurns) {
      ++turns;
      if (!GetMessage(&message, nullptr, 0, 0)) break;
      DispatchMessage(&message);
    }
    return turns;
  }

  int asks = 0;
  int idleWaits = 0;
  int ticks = 0;
  std::optional<Event> armed;     // handed out by the source once the stimulus tick has run
  std::optional<Event> stimulus;  // waiting in the source
};

TEST_F(SlowTickTest, EveryTurnAsksTheBackendForEventsThoughATimerIsAlwaysDue) {
  ASSERT_NE(SetTimer(window, 1, kPeriod, nullptr), 0u);
  const int turns = Loop();
  EXPECT_EQ(turns, kGiveUpTurns);
  EXPECT_EQ(ticks, turns) << "every turn ticks";
  EXPECT_GE(asks, turns);
  EXPECT_EQ(idleWaits, 0);
}

struct Stimulus {
  const char* name;
  EventKind kind;
  int button;
  UINT message;  // what the window gets on the turn after the tick that brought it
};

void PrintTo(const Stimulus& c, std::ostream* out) {
  *out << c.name;
}

class StimulusTest : public SlowTickTest, public ::testing::WithParamInterface<Stimulus> {};

TEST_P(StimulusTest, IsServedOnTheNextTurn) {
  Event event = OnWindow(GetParam().kind);
  event.button = GetParam().button;
  armed = event;
  ASSERT_NE(SetTimer(window, 1, kPeriod, nullptr), 0u);
  Loop();
  // The messages after the stimulus tick's WM_TIMER: the stimulus's first, no tick between.
  std::size_t stimulusTick = 0;
  int seenTicks = 0;
  for (std::size_t i = 0; i < received.size(); ++i) {
    if (received[i].message == WM_TIMER && ++seenTicks == kStimulusTick) stimulusTick = i;
  }
  ASSERT_GT(stimulusTick + 1, 0u);
  ASSERT_LT(stimulusTick + 1, received.size()) << "nothing came after the stimulus";
  EXPECT_EQ(received[stimulusTick + 1].message, GetParam().message);
  if (GetParam().kind == EventKind::Terminate) {
    EXPECT_EQ(ticks, kStimulusTick) << "the loop ended on the turn after the signal";
    EXPECT_FALSE(IsWindow(window));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, StimulusTest,
    ::testing::Values(Stimulus{"Key", EventKind::KeyDown, 0, WM_KEYDOWN},
                      Stimulus{"Button", EventKind::ButtonDown, 1, WM_LBUTTONDOWN},
                      Stimulus{"FocusLost", EventKind::FocusLost, 0, WM_ACTIVATEAPP},
                      Stimulus{"Terminate", EventKind::Terminate, 0, WM_CLOSE}),
    [](const auto& info) { return std::string(info.param.name); });

class LateTimerTest : public MessagesTest, public ::testing::WithParamInterface<int> {};

TEST_P(LateTimerTest, GivesOneMessageHoweverLateAndKeepsToItsSchedule) {
  DispatchWaiting();
  const std::int64_t start = backend->NowMilliseconds();
  ASSERT_NE(SetTimer(window, 7, kPeriod, nullptr), 0u);
  backend->Advance(GetParam());  // the program was busy this long

  MSG message{};
  ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(message.wParam, 7u);
  EXPECT_FALSE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) << "a second, piled-up tick";

  // The next one comes at the first of the timer's own times after now.
  ASSERT_TRUE(GetMessage(&message, nullptr, 0, 0));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_TIMER));
  const std::int64_t late = backend->NowMilliseconds() - start;
  EXPECT_EQ(late % kPeriod, 0);
  EXPECT_GT(late, GetParam());
  EXPECT_LE(late, GetParam() + static_cast<int>(kPeriod));
}

INSTANTIATE_TEST_SUITE_P(Lateness, LateTimerTest, ::testing::Values(30, 31, 45, 299, 300, 100000));

TEST_F(SlowTickTest, TwoTimersThatAreAlwaysDueTakeTurns) {
  HWND other = MakeWindow();
  ASSERT_NE(other, nullptr);
  DispatchWaiting();
  ASSERT_NE(SetTimer(window, 1, kPeriod, nullptr), 0u);
  ASSERT_NE(SetTimer(other, 1, kPeriod, nullptr), 0u);
  int first = 0, second = 0;
  onMessage = [&](HWND target, UINT message) {
    if (message != WM_TIMER) return;
    ++(target == window ? first : second);
    backend->Advance(kSlowTick);
  };
  Loop();
  EXPECT_GT(first, 0);
  EXPECT_GT(second, 0);
  EXPECT_LE(std::abs(first - second), 1) << first << " against " << second;
}

struct ImpossibleSize {
  const char* name;
  int width, height;
};

void PrintTo(const ImpossibleSize& c, std::ostream* out) {
  *out << c.name;
}

class ImpossibleResizeTest : public MessagesTest,
                             public ::testing::WithParamInterface<ImpossibleSize> {};

// Someone else's resize to a size that no window's pixels or place can take leaves the window as
// it was, and nothing throws out of the call that read the event.
TEST_P(ImpossibleResizeTest, LeavesTheWindowAsItWas) {
  DispatchWaiting();
  received.clear();
  Event event = OnWindow(EventKind::SurfaceResized);
  event.width = GetParam().width;
  event.height = GetParam().height;
  backend->QueueEvent(event);
  EXPECT_NO_THROW(DispatchWaiting());
  RECT client{};
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.right, 10);
  EXPECT_EQ(client.bottom, 8);
  for (const Received& r : received) EXPECT_NE(r.message, static_cast<UINT>(WM_SIZE));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImpossibleResizeTest,
                         ::testing::Values(ImpossibleSize{"LargestInts", INT_MAX, INT_MAX},
                                           ImpossibleSize{"ProductWrapsToZero", 65536, 65536},
                                           ImpossibleSize{"HundredThousandSquare", 100000, 100000},
                                           ImpossibleSize{"PastTheCoordinates", INT_MAX, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sleeping on the headless clock lets the time pass at once, never the processor's: the saver
// sleeps on every tick, and a real yield on a busy machine costs each other process's time slice.
TEST_F(MessagesTest, SleepMovesTheVirtualClockAndATimerDueMeanwhileComesNext) {
  DispatchWaiting();
  ASSERT_NE(SetTimer(window, 3, kPeriod, nullptr), 0u);
  const std::int64_t start = backend->NowMilliseconds();
  Sleep(0);
  EXPECT_EQ(backend->NowMilliseconds(), start);
  Sleep(kPeriod + 5);
  EXPECT_EQ(backend->NowMilliseconds(), start + kPeriod + 5);
  MSG message{};
  ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(message.wParam, 3u);
}

}  // namespace
