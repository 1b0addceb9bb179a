// The Screen Saver Library over the headless backend: the command line, the two kinds of saver
// window, the rules for their messages, and closing on input.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "platform/scrnsave/screen_saver.h"
#include "tests/support/headless_fixture.h"

namespace {

using layer::Event;
using layer::EventKind;

constexpr int kLongRun = 8;  // frames after which a run that nothing closed is ended

// Drives a whole run of WinMain from its frames. Each frame shown is counted and runs the steps
// planned for it with At; the events those steps queue are then fed to the library one at a time.
// A run that nothing ends is stopped by a Terminate event, so Run always needs its steps and
// events planned before it is called.
class LibraryTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    backend->OnShow([this](layer::SurfaceId surface, const std::uint32_t*, int, int) {
      // Counted before the lookup, so the first frame is number 1 and At(0, ...) would never run.
      // The surface is noted before the step too, because steps use shownSurface.
      ++frames;
      shownSurface = surface;
      if (auto step = onFrame.find(frames); step != onFrame.end()) step->second();
    });
    backend->SetEventSource([this](bool idle, Event& event) {
      // Queued events go first and in order, so even in a run that has reached its limit they
      // arrive before Terminate.
      if (!pending.empty()) {
        event = pending.front();
        pending.erase(pending.begin());
        return true;
      }
      if (idle || frames >= kLongRun) {
        // Terminate is given once only. The flag also lets a test tell a run that ended by itself
        // from one that was stopped here.
        if (terminated) return false;
        terminated = true;
        event.kind = EventKind::Terminate;
        return true;
      }
      return false;
    });
  }

  int Run(const std::string& commandLine) {
    // WinMain takes a writable char pointer, so the line needs a buffer of its own that lives
    // until the run is over.
    std::string line = commandLine;
    return WinMain(layer::ProgramInstance(), nullptr, line.data(), SW_SHOW);
  }

  // A top-level window of another program, standing in for the display settings' preview.
  HWND MakePreviewParent(int width, int height) {
    WNDCLASS parentClass{};
    // A window procedure is a plain function pointer, so this lambda may capture nothing; that is
    // why the counter it raises is static.
    parentClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
      if (message == WM_CONTEXTMENU || message == WM_HELP) ++parentHelpMessages;
      return DefWindowProc(window, message, wParam, lParam);
    };
    parentClass.lpszClassName = "PreviewParent";
    RegisterClass(&parentClass);
    // Being static, the count would otherwise carry over from an earlier test.
    parentHelpMessages = 0;
    return CreateWindowEx(0, "PreviewParent", "Display settings", WS_POPUP | WS_VISIBLE, 0, 0,
                          width, height, nullptr, nullptr, nullptr, nullptr);
  }

  // The command line carries a window as the decimal number of its handle.
  static std::string Decimal(HWND window) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(window));
  }

  // The surface that showed the latest frame, or null if there was none. The pointer leads into
  // the backend's own table, so it is good only while that entry exists.
  const layer::SurfaceSpec* SaverSurface() const {
    auto found = backend->Surfaces().find(shownSurface);
    return found == backend->Surfaces().end() ? nullptr : &found->second.surfaceSpec;
  }

  // Steps at the same frame run in the order they were given.
  void At(int frame, std::function<void()> step) {
    // A frame with no steps yet gets an empty function here, which the check for earlier skips.
    // Later steps wrap the ones before: after A, B and C the stored function holds C and the pair
    // of A and B, and so runs A, B, C.
    std::function<void()>& steps = onFrame[frame];
    steps = [earlier = std::move(steps), step = std::move(step)] {
      if (earlier) earlier();
      step();
    };
  }
  // The event comes from the surface that showed the frame.
  void SendAt(int frame, Event event) {
    // Surface 0 means "not given" and is filled in when the frame comes, since no surface exists
    // yet when the test plans the event. The event is only queued here, not handled inside the
    // frame's callback.
    At(frame, [this, event]() mutable {
      if (event.surface == 0) event.surface = shownSurface;
      pending.push_back(event);
    });
  }

  int frames = 0;
  layer::SurfaceId shownSurface = 0;
  bool terminated = false;
  std::vector<Event> pending;
  std::map<int, std::function<void()>> onFrame;
  static int parentHelpMessages;
};

int LibraryTest::parentHelpMessages = 0;

struct FullScreenLine {
  const char* line;
};

class FullScreenLineTest : public LibraryTest,
                           public ::testing::WithParamInterface<FullScreenLine> {};

// With no input the saver must run until the fixture stops it, and end with 0. The surface has no
// parent and covers the headless screen of 16 by 12.
TEST_P(FullScreenLineTest, SavesFullScreenOverTheWholeScreen) {
  EXPECT_EQ(Run(GetParam().line), 0);
  EXPECT_GE(frames, kLongRun);
  const layer::SurfaceSpec* surfaceSpec = SaverSurface();
  ASSERT_NE(surfaceSpec, nullptr);
  EXPECT_EQ(surfaceSpec->title, "Screen Saver");
  EXPECT_EQ(surfaceSpec->className, kSaverWindowClass);
  EXPECT_TRUE(surfaceSpec->topmost);
  EXPECT_EQ(surfaceSpec->parent, 0u);
  EXPECT_EQ(surfaceSpec->x, 0);
  EXPECT_EQ(surfaceSpec->y, 0);
  EXPECT_EQ(surfaceSpec->width, 16);
  EXPECT_EQ(surfaceSpec->height, 12);
}

// Case does not matter, blanks and repeated switch characters are skipped, and only the first
// letter is read, so "/save" is "/s".
INSTANTIATE_TEST_SUITE_P(Forms, FullScreenLineTest,
                         ::testing::Values(FullScreenLine{"/s"}, FullScreenLine{"-s"},
                                           FullScreenLine{"S"}, FullScreenLine{"  /S"},
                                           FullScreenLine{"/-/s"}, FullScreenLine{"/save"}));

struct PreviewLine {
  const char* prefix;  // followed by the parent's decimal handle
};

class PreviewLineTest : public LibraryTest, public ::testing::WithParamInterface<PreviewLine> {};

// The child takes its size from the parent, 10 by 7 and not the screen's 16 by 12, and unlike the
// full-screen saver it is not topmost.
TEST_P(PreviewLineTest, PreviewsInAChildFillingTheParent) {
  HWND parent = MakePreviewParent(10, 7);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(Run(GetParam().prefix + Decimal(parent)), 0);
  EXPECT_GE(frames, kLongRun);
  const layer::SurfaceSpec* surfaceSpec = SaverSurface();
  ASSERT_NE(surfaceSpec, nullptr);
  EXPECT_EQ(surfaceSpec->title, "Preview");
  EXPECT_NE(surfaceSpec->parent, 0u);
  EXPECT_FALSE(surfaceSpec->topmost);
  EXPECT_EQ(surfaceSpec->width, 10);
  EXPECT_EQ(surfaceSpec->height, 7);
}

// The letter 'l' asks for a preview just as 'p' does, and the handle may follow a ':' or several
// blanks.
INSTANTIATE_TEST_SUITE_P(Forms, PreviewLineTest,
                         ::testing::Values(PreviewLine{"/p "}, PreviewLine{"/P "},
                                           PreviewLine{"-p "}, PreviewLine{"/l "},
                                           PreviewLine{"/p:"}, PreviewLine{"/p  "}));

struct RefusedLine {
  const char* line;
};

class RefusedLineTest : public LibraryTest, public ::testing::WithParamInterface<RefusedLine> {};

// Covers unknown letters, requests that lack the handle they need, handles of no window and a
// number too large to be one. They must be turned down before a surface is made, not merely before
// a frame is drawn.
TEST_P(RefusedLineTest, EndsWithMinusOneAndShowsNothing) {
  EXPECT_EQ(Run(GetParam().line), -1);
  EXPECT_EQ(frames, 0);
  EXPECT_TRUE(backend->Surfaces().empty());
}

// 12345 names no window: our handles are all far larger.
INSTANTIATE_TEST_SUITE_P(Lines, RefusedLineTest,
                         ::testing::Values(RefusedLine{"/x"}, RefusedLine{"/p"},
                                           RefusedLine{"/p 12345"}, RefusedLine{"/p abc"},
                                           RefusedLine{"/l"}, RefusedLine{"/a"},
                                           RefusedLine{"/a 12345"}, RefusedLine{"/ z"},
                                           RefusedLine{"/p 99999999999999999999999"},
                                           RefusedLine{"7"}));

TEST_F(LibraryTest, AHandleTooLargeForAWindowDoesNotWrapAroundToOne) {
  HWND parent = MakePreviewParent(10, 7);
  // The parent's handle plus 2^64, in decimal: a number that wraps to the parent's handle.
  unsigned __int128 wrapped =
      static_cast<unsigned __int128>(reinterpret_cast<std::uintptr_t>(parent)) +
      (static_cast<unsigned __int128>(1) << 64);
  // Written out by hand because std::to_string has no overload for __int128. The lowest digit
  // comes first, so each one is put in front of those already there.
  std::string digits;
  for (; wrapped != 0; wrapped /= 10) digits.insert(digits.begin(), char('0' + int(wrapped % 10)));
  // The parent is a real window, so a reader that wrapped around would find it, run a preview and
  // return 0.
  EXPECT_EQ(Run("/p " + digits), -1);
  EXPECT_EQ(frames, 0);
}

// The parent is a valid window, so the line itself is accepted; it is creating a child of 10 by 0
// that fails. The reason has to appear on stderr.
TEST_F(LibraryTest, APreviewOfZeroHeightFailsCreationWithMinusOne) {
  HWND parent = MakePreviewParent(10, 0);
  ASSERT_NE(parent, nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run("/p " + Decimal(parent)), -1);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(frames, 0);
  EXPECT_NE(said.find("no area"), std::string::npos) << said;
}

// The refused line is echoed on one line, with what a terminal would obey escaped.
TEST_F(LibraryTest, AnUnrecognisedRequestIsEchoedSafelyOnOneLine) {
  ::testing::internal::CaptureStderr();
  // The newline and the escape character would break the line or steer a terminal; they must come
  // out as the visible texts \n and \x1b. The 200 letters make the line long enough to be cut,
  // which the "..." checked below shows.
  EXPECT_EQ(Run("/x\n\x1b[2J" + std::string(200, 'y')), -1);
  const std::string said = ::testing::internal::GetCapturedStderr();
  // The first newline is also the last character, so there is exactly one, at the end.
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
  EXPECT_NE(said.find("/x\\n\\x1b[2Jyyy"), std::string::npos) << said;
  EXPECT_NE(said.find("...\": use /s"), std::string::npos) << said;
}

struct CloseCase {
  const char* name;
  std::vector<Event> events;  // delivered after the second frame
  bool closes;
};

// The offset is from the centre of the 16 by 12 screen, not from the move before: Move(3, 0)
// followed by Move(6, 0) puts the cursor at x 11 and then at x 14.
Event Move(int dx, int dy) {
  Event event;
  event.kind = EventKind::Motion;
  event.x = 8 + dx;  // the cursor starts at the screen's centre
  event.y = 6 + dy;
  return event;
}

Event Kind(EventKind kind, int button = 0) {
  Event event;
  event.kind = kind;
  event.button = button;
  // The cursor's starting place, so that the event cannot count as a movement.
  event.x = 8;
  event.y = 6;
  return event;
}

// A press and a release of each button in turn.
std::vector<Event> Clicks(std::initializer_list<int> buttons) {
  std::vector<Event> events;
  for (int button : buttons) {
    events.push_back(Kind(EventKind::ButtonDown, button));
    events.push_back(Kind(EventKind::ButtonUp, button));
  }
  return events;
}

class CloseRuleTest : public LibraryTest, public ::testing::WithParamInterface<CloseCase> {};

// All events are queued at frame 2, in order. A saver that closes may show at most one more frame;
// one that stays must reach the fixture's limit. The result is 0 either way, so only the frame
// count tells them apart.
TEST_P(CloseRuleTest, FullScreenClosesOnInputBeyondTheThreshold) {
  for (const Event& event : GetParam().events) SendAt(2, event);
  EXPECT_EQ(Run("/s"), 0);
  if (GetParam().closes) {
    EXPECT_LE(frames, 3) << "no frame after the close request";
  } else {
    EXPECT_GE(frames, kLongRun);
  }
}

// The distance is the sum of both axes, and more than 4 closes: (-2, 2) makes 4 and stays, (3, 2)
// makes 5 and closes, though in a straight line it is under 4. It is measured from the noted
// place, not along the path: BackAndForth travels 9 pixels but is never more than 3 away, while
// the second small move ends 6 away.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CloseRuleTest,
    ::testing::Values(
        CloseCase{"ThreePixels", {Move(3, 0)}, false},
        CloseCase{"FourPixelsDiagonally", {Move(-2, 2)}, false},
        CloseCase{"FourPixels", {Move(0, -4)}, false}, CloseCase{"FivePixels", {Move(3, 2)}, true},
        CloseCase{"FivePixelsLeft", {Move(-5, 0)}, true},
        CloseCase{"SmallMovesAddUpFromTheNotedPlace", {Move(3, 0), Move(6, 0)}, true},
        CloseCase{"BackAndForth", {Move(3, 0), Move(0, 0), Move(-3, 0)}, false},
        CloseCase{"Key", {Kind(EventKind::KeyDown)}, true},
        CloseCase{"LeftButton", {Kind(EventKind::ButtonDown, 1)}, true},
        CloseCase{"MiddleButton", {Kind(EventKind::ButtonDown, 2)}, true},
        CloseCase{"RightButton", {Kind(EventKind::ButtonDown, 3)}, true},
        CloseCase{"BackButton", {Kind(EventKind::ButtonDown, 8)}, true},
        CloseCase{"ForwardButton", {Kind(EventKind::ButtonDown, 9)}, true},
        // X counts the wheel's notches as presses and releases of buttons 4 to 7.
        CloseCase{"WheelUp", Clicks({4}), false}, CloseCase{"WheelDown", Clicks({5}), false},
        CloseCase{"WheelLeft", Clicks({6}), false}, CloseCase{"WheelRight", Clicks({7}), false},
        CloseCase{"WheelTurnedFar", Clicks({5, 5, 5, 4, 6, 7}), false},
        CloseCase{"LeftClick", Clicks({1}), true},
        CloseCase{"LossOfActivation", {Kind(EventKind::FocusLost)}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct DoubleClick {
  const char* name;
  UINT message;
};

void PrintTo(const DoubleClick& c, std::ostream* out) {
  *out << c.name;
}

class DoubleClickTest : public LibraryTest, public ::testing::WithParamInterface<DoubleClick> {};

// The saver's class has CS_DBLCLKS, so on Windows the second press of a quick double click comes
// as a double-click message; it is a press like any other.
TEST_P(DoubleClickTest, FullScreenClosesOnADoubleClickAsOnAPress) {
  // The message goes straight to the saver's window from within the frame, past the event queue.
  // The window has to be looked up here, because it does not exist before Run.
  At(2, [this] {
    HWND saver = FindWindow(kSaverWindowClass, nullptr);
    SendMessage(saver, GetParam().message, 0, MAKELPARAM(8, 6));
  });
  EXPECT_EQ(Run("/s"), 0);
  EXPECT_LE(frames, 3) << "no frame after the close request";
}

INSTANTIATE_TEST_SUITE_P(Buttons, DoubleClickTest,
                         ::testing::Values(DoubleClick{"Left", WM_LBUTTONDBLCLK},
                                           DoubleClick{"Middle", WM_MBUTTONDBLCLK},
                                           DoubleClick{"Right", WM_RBUTTONDBLCLK},
                                           DoubleClick{"Extra", WM_XBUTTONDBLCLK}),
                         [](const auto& info) { return std::string(info.param.name); });

// The key and the move of 18 pixels would each close a full-screen saver. Here the run goes on
// until frame 5, when destroying the parent takes the child with it; that terminated is still
// false proves the fixture did not end the run.
TEST_F(LibraryTest, APreviewIgnoresInputAndEndsWithItsParent) {
  HWND parent = MakePreviewParent(10, 7);
  SendAt(2, Kind(EventKind::KeyDown));
  SendAt(3, Move(9, 9));
  At(5, [parent] { DestroyWindow(parent); });
  EXPECT_EQ(Run("/p " + Decimal(parent)), 0);
  EXPECT_EQ(frames, 5);
  EXPECT_FALSE(terminated);
}

TEST_F(LibraryTest, FullScreenHidesTheCursor) {
  // Starts as the wrong answer, so the test also fails if no frame is ever shown. The cursor has
  // to be looked at during the run, since its state afterwards says nothing about the saving.
  bool hiddenWhileSaving = false;
  At(1, [&] { hiddenWhileSaving = layer::testing::CursorHidden(); });
  EXPECT_EQ(Run("/s"), 0);
  EXPECT_TRUE(hiddenWhileSaving);
}

TEST_F(LibraryTest, APreviewLeavesTheCursorAlone) {
  HWND parent = MakePreviewParent(10, 7);
  // Starts as true for the same reason: only a look during the preview can make it false.
  bool hiddenInPreview = true;
  At(1, [&] { hiddenInPreview = layer::testing::CursorHidden(); });
  EXPECT_EQ(Run("/p " + Decimal(parent)), 0);
  EXPECT_FALSE(hiddenInPreview);
}

TEST_F(LibraryTest, ASecondSaverStartsNothingWhileOneRuns) {
  // A value that neither success (0) nor refusal (-1) gives, so a nested run that never took place
  // is noticed.
  int second = 99;
  std::size_t surfacesBefore = 0, surfacesAfter = 0;
  At(2, [&] {
    surfacesBefore = backend->Surfaces().size();
    // Called from within a frame of the outer run, so the first saver is still alive. The second
    // must return 0, not an error, and add no surface, while the first carries on.
    second = Run("/s");
    surfacesAfter = backend->Surfaces().size();
  });
  EXPECT_EQ(Run("/s"), 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(surfacesAfter, surfacesBefore);
}

TEST_F(LibraryTest, FullScreenAnswersTextChangesAndSwitchingCommandsWithZero) {
  // All start at 1, so a 0 can only come from the saver's window.
  LRESULT setText = 1, nextWindow = 1, screenSave = 1;
  char title[32] = {};
  At(1, [&] {
    HWND saver = FindWindow(kSaverWindowClass, nullptr);
    // The text change has to be swallowed, not just answered with 0: the title read back is still
    // the one the window was created with.
    setText = SendMessage(saver, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Renamed"));
    GetWindowText(saver, title, sizeof title);
    nextWindow = SendMessage(saver, WM_SYSCOMMAND, SC_NEXTWINDOW, 0);
    screenSave = SendMessage(saver, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
  });
  EXPECT_EQ(Run("/s"), 0);
  EXPECT_EQ(setText, 0);
  EXPECT_STREQ(title, "Screen Saver");
  EXPECT_EQ(nextWindow, 0);
  EXPECT_EQ(screenSave, 0);
  EXPECT_GE(frames, kLongRun) << "none of them closed the saver";
}

TEST_F(LibraryTest, APreviewPassesHelpAndContextMenuToItsParent) {
  HWND parent = MakePreviewParent(10, 7);
  At(2, [this] {
    // The window is found through its surface, which leads to the child itself and not to the
    // parent.
    HWND preview = layer::testing::WindowShownOn(shownSurface);
    SendMessage(preview, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(preview), MAKELPARAM(3, 3));
    SendMessage(preview, WM_HELP, 0, 0);
  });
  EXPECT_EQ(Run("/p " + Decimal(parent)), 0);
  // The parent's procedure counts both kinds of message together, so exactly 2 means that each of
  // them arrived once.
  EXPECT_EQ(parentHelpMessages, 2);
}

struct ConfigureLine {
  const char* name;
  const char* line;  // '#' stands for the handle of a window, '!' for one that was destroyed
};

// Each line, whatever it says about an owner, has to lead to the same box: a live owner, a
// destroyed one, handle 0, no number, or a number too large.
class ConfigureLineTest : public LibraryTest,
                          public ::testing::WithParamInterface<ConfigureLine> {};

// A dialog whose owner is no window fails; the library then takes the window in front, as for
// "/c" alone, so that whoever asked for the settings sees the box.
TEST_P(ConfigureLineTest, ShowsTheAboutBoxThatOkCloses) {
  // Three windows with different parts: one that lives and is named by '#', one whose handle is
  // stale and is named by '!', and one in front that the line never mentions.
  HWND settings = MakePreviewParent(10, 7);
  HWND gone = MakePreviewParent(10, 7);
  DestroyWindow(gone);
  HWND front = MakePreviewParent(12, 9);
  ASSERT_TRUE(SetForegroundWindow(front));
  std::string line = GetParam().line;
  if (std::size_t at = line.find('#'); at != std::string::npos)
    line.replace(at, 1, Decimal(settings));
  if (std::size_t at = line.find('!'); at != std::string::npos) line.replace(at, 1, Decimal(gone));
  HWND box = nullptr;
  // Frame 1 is the box's own first frame. Its window is noted while it exists, and the Return key
  // sent to its surface presses OK; without that the fixture would stop the run in the end and the
  // result would not be IDOK.
  At(1, [&] {
    box = layer::testing::WindowShownOn(shownSurface);
    Event enter;
    enter.kind = EventKind::KeyDown;
    enter.virtualKey = VK_RETURN;
    enter.surface = shownSurface;
    pending.push_back(enter);
  });
  EXPECT_EQ(Run(line), IDOK) << "the About box, closed by its OK button";
  EXPECT_NE(box, nullptr);
  EXPECT_FALSE(IsWindow(box)) << "gone once it ended";
}

// 12345 names no window: our handles are all far larger.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigureLineTest,
    ::testing::Values(ConfigureLine{"Alone", "/c"}, ConfigureLine{"Nothing", ""},
                      ConfigureLine{"GivenOwner", "/c:#"},
                      ConfigureLine{"NoSuchWindow", "/c:12345"},
                      ConfigureLine{"DestroyedWindow", "-C:!"}, ConfigureLine{"Zero", "/c:0"},
                      ConfigureLine{"NoNumber", "/c:"}, ConfigureLine{"NotANumber", "/c:x"},
                      ConfigureLine{"TooLarge", "/c:99999999999999999999999"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
