// The layer's messages: backend events turned into messages, and the order and pace in which
// GetMessage and PeekMessage hand them out.
#include <gtest/gtest.h>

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

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT && message != WM_ERASEBKGND && message != WM_NCCREATE &&
      message != WM_CREATE) {
    received.push_back(Received{message, wParam, lParam});
  }
  return DefWindowProc(window, message, wParam, lParam);
}

class MessagesTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    received.clear();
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

}  // namespace
