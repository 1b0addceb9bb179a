// The About box through our layer with the headless backend: the messages that its dialog
// procedure gets, the ways it ends, where it stands and what it looks like.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host/pictures/picture.h"
#include "platform/layer/dialog.h"
#include "platform/layer/dialog_internal.h"
#include "platform/layer/headless/headless_backend.h"
#include "platform/layer/layer.h"
#include "platform/layer/testing.h"
#include "platform/scrnsave/screen_saver.h"

namespace {

using layer::Event;
using layer::EventKind;

// The headless screen's size. The backend is made with it and the centring tests compute from it,
// so a new value moves both together.
constexpr int kScreenWidth = 800, kScreenHeight = 600;
// The control id of the About box's text: -1 held in a 16-bit word, so it has to be compared as a
// positive number.
constexpr int kAboutText = 65535;

struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  INT_PTR answer;
};

// What the dialog procedure saw; the procedure is a plain function, so this is global.
std::vector<Seen> seen;
// Set when WM_INITDIALOG arrives and kept after the box is gone, so that a test can ask IsWindow
// about the old handle. Null after a run means that the procedure was never told of a box.
HWND dialogWindow = nullptr;
// The procedure under the recorder. Null stands for the About box's own,
// ScreenSaverConfigureDialog; SetUp puts it back to null before the next test.
INT_PTR (*innerProc)(HWND, UINT, WPARAM, LPARAM) = nullptr;

// Notes the window before it passes the message on, since the inner procedure may end or destroy
// the box while it handles that very message.
INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) dialogWindow = dialog;
  const INT_PTR answer = innerProc != nullptr
                             ? innerProc(dialog, message, wParam, lParam)
                             : ScreenSaverConfigureDialog(dialog, message, wParam, lParam);
  // Recorded after the answer is known. A message sent to the box from inside the inner procedure
  // therefore stands before the one that caused it.
  seen.push_back(Seen{message, wParam, lParam, answer});
  return answer;
}

std::vector<Seen> Commands() {
  std::vector<Seen> commands;
  for (const Seen& each : seen) {
    if (each.message == WM_COMMAND) commands.push_back(each);
  }
  return commands;
}

// The last picture shown on one surface, as rows of 0xRRGGBB pixels from the top, and how often
// that surface was shown. Zero times means that there is no picture to read.
struct Shown {
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  int times = 0;
};

// One scripted step, taken once the box has been shown; it may give an event to deliver.
using Step = std::function<bool(Event&)>;

// Runs a modal box without a user. DialogBoxParam does not return until the box ends, so a test
// writes its steps first; the backend then asks NextStep for events while the box's loop runs, and
// the test looks at the results after the call has returned.
class DialogFlow : public ::testing::Test {
 protected:
  DialogFlow()
      : backend_(kScreenWidth, kScreenHeight,
                 std::vector<std::uint32_t>(kScreenWidth * kScreenHeight, 0)) {}

  // The recorder's variables are global and outlive the fixture, so what an earlier test left in
  // them is cleared here.
  void SetUp() override {
    layer::testing::Reset();
    layer::SetBackend(&backend_);
    seen.clear();
    dialogWindow = nullptr;
    innerProc = nullptr;
    backend_.OnShow(
        [this](layer::SurfaceId surface, const std::uint32_t* pixels, int width, int height) {
          Shown& shown = shown_[surface];
          // Copies the pixels, as tests measure the picture after the box has ended. The cast
          // makes the product a std::size_t before it is added to the pointer.
          shown.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
          shown.width = width;
          shown.height = height;
          ++shown.times;
        });
    backend_.SetEventSource([this](bool, Event& event) { return NextStep(event); });
  }

  void TearDown() override {
    layer::testing::SetDialogFontPath("");
    layer::testing::Reset();
    // The backend is a member of the fixture and dies with it, so the layer must let go of its
    // pointer here.
    layer::SetBackend(nullptr);
  }

  // True once the procedure knows its window and that window's surface has been shown. Steps wait
  // for this, because a key or a click before it would reach no finished box.
  bool BoxShown() const {
    return dialogWindow != nullptr && shown_.count(layer::SurfaceOfWindow(dialogWindow)) != 0;
  }

  // Gives one step for each call and false when the box is not up yet or the steps have run out. A
  // script therefore needs a step that ends the box.
  bool NextStep(Event& event) {
    if (!BoxShown() || next_ >= steps_.size()) return false;
    // Kept for BoxPicture, which is asked after the box is destroyed and its window can no longer
    // be turned into a surface.
    boxSurface_ = layer::SurfaceOfWindow(dialogWindow);
    // Starts from an empty event, so that a step sets just the fields it needs and nothing is left
    // from the event before. The surface is filled in first because Button reads it.
    event = Event{};
    event.surface = boxSurface_;
    // The index moves on before the step runs, so a step that makes the layer ask for events again
    // gets the next step, not itself.
    return steps_[next_++](event);
  }

  INT_PTR RunAboutBox(HWND owner = nullptr, LPARAM initParam = 0) {
    return DialogBoxParam(layer::ProgramInstance(), MAKEINTRESOURCE(DLG_SCRNSAVECONFIGURE), owner,
                          RecordingProc, initParam);
  }

  // Steps.
  static Step Key(unsigned virtualKey) {
    return [virtualKey](Event& event) {
      event.kind = EventKind::KeyDown;
      event.virtualKey = virtualKey;
      return true;
    };
  }
  // A mouse event at the middle of a control, moved by dx and dy. The place is worked out when the
  // step runs, since the box has no position while the script is being written.
  static Step Button(EventKind kind, int id, int dx = 0, int dy = 0) {
    return [kind, id, dx, dy](Event& event) {
      RECT control{};
      EXPECT_TRUE(layer::DialogControlOnScreen(event.surface, id, control));
      event.kind = kind;
      event.button = 1;
      event.x = (control.left + control.right) / 2 + dx;
      event.y = (control.top + control.bottom) / 2 + dy;
      return true;
    };
  }
  // Runs code while the box is open. A step that returns true must hand over an event, so the
  // action comes with an Expose, which presses no key and no button.
  static Step Do(std::function<void()> action) {
    return [action](Event& event) {
      action();
      event.kind = EventKind::Expose;
      return true;
    };
  }
  Step NoteVisible() {
    return Do([this] { visibleAtSteps_.push_back(IsWindowVisible(dialogWindow) != FALSE); });
  }

  // Runs a box of one narrow static that holds `text` until Escape ends it, its exit code then
  // 5; the static's rectangle in the box in `label`.
  INT_PTR RunNarrowTextBox(const std::u16string& text, RECT& label);

  // What the box showed, known once a step was taken.
  const Shown& BoxPicture() {
    // Stands in when no step was taken or the surface has no picture. Its count of 0 lets a test
    // fail on the count instead of reading pixels that are not there.
    static const Shown none;
    auto found = shown_.find(boxSurface_);
    return found == shown_.end() ? none : found->second;
  }

  layer::HeadlessBackend backend_;
  // Keyed by surface, so that the picture of another window, an owner for example, is not taken
  // for the box's. An entry means that the surface was shown, so look-ups use count or find:
  // operator[] would make one.
  std::map<layer::SurfaceId, Shown> shown_;
  std::vector<Step> steps_;
  // The next step to take. When it equals the size of the script after the run, no step was left
  // over.
  std::size_t next_ = 0;
  layer::SurfaceId boxSurface_ = 0;
  std::vector<bool> visibleAtSteps_;
};

// ---------------------------------------------------------------------------------------------
// Messages and endings.

TEST_F(DialogFlow, InitDialogComesFirstWithTheInitialParameterAndIsAnsweredFalse) {
  // Return ends the box; without it the call would not come back.
  steps_ = {Key(VK_RETURN)};
  EXPECT_EQ(RunAboutBox(nullptr, 1234), 1);
  ASSERT_FALSE(seen.empty());
  // The recorder adds a message after its answer, so this fails as well if the procedure was sent
  // another message while it was still handling WM_INITDIALOG.
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_INITDIALOG));
  EXPECT_EQ(seen[0].lParam, 1234);
  // Under the dialog rules FALSE means that the default focus is not to be set on the procedure's
  // behalf. The case in which Space presses OK shows that OK has the focus all the same.
  EXPECT_EQ(seen[0].answer, FALSE);
}

// One way to end the About box. The steps are made by a function, called in the test body, so that
// nothing of the layer is touched while the table is built. The text becomes part of the test's
// name and so may hold just letters, digits and underscores.
struct Ending {
  const char* what;
  std::function<std::vector<Step>(DialogFlow&)> steps;
  INT_PTR result;
  std::vector<WPARAM> commands;  // the wParam of every WM_COMMAND, in order
};

// Found by GoogleTest through the argument's type. Without it a failure would print the
// structure's raw bytes.
void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.what;
}

// The step makers are protected in DialogFlow. Naming them here in a public section lets the
// lambdas of the table, which belong to no fixture, call them.
class DialogEndings : public DialogFlow, public ::testing::WithParamInterface<Ending> {
 public:
  using DialogFlow::Button;
  using DialogFlow::Do;
  using DialogFlow::Key;
};

TEST_P(DialogEndings, GiveTheirResultAfterTheirCommands) {
  steps_ = GetParam().steps(*this);
  EXPECT_EQ(RunAboutBox(), GetParam().result);
  std::vector<WPARAM> commands;
  for (const Seen& command : Commands()) {
    // The low word is the control's id and the high word the notification code. Comparing the low
    // word alone counts OK with a code as OK too.
    commands.push_back(command.wParam);
    // Only OK is answered TRUE.
    EXPECT_EQ(command.answer, LOWORD(command.wParam) == IDOK ? TRUE : FALSE);
  }
  EXPECT_EQ(commands, GetParam().commands);
  EXPECT_FALSE(IsWindow(dialogWindow)) << "the box is gone once DialogBoxParam returns";
  // Guards against a box that ends too early: its result could still be right while the rest of
  // the script was never tried.
  EXPECT_EQ(next_, steps_.size()) << "every step was taken";
}

INSTANTIATE_TEST_SUITE_P(
    About, DialogEndings,
    ::testing::Values(
        Ending{"return_presses_the_default_button",
               [](DialogFlow&) { return std::vector<Step>{DialogEndings::Key(VK_RETURN)}; },
               1,
               {MAKEWPARAM(IDOK, 0)}},
        Ending{"space_presses_the_focused_button",
               [](DialogFlow&) { return std::vector<Step>{DialogEndings::Key(VK_SPACE)}; },
               1,
               {MAKEWPARAM(IDOK, 0)}},
        Ending{"a_click_on_ok",
               [](DialogFlow&) {
                 // The press by itself gives no command: the pair of events yields the one
                 // WM_COMMAND listed below, sent on release over the button.
                 return std::vector<Step>{DialogEndings::Button(EventKind::ButtonDown, IDOK),
                                          DialogEndings::Button(EventKind::ButtonUp, IDOK)};
               },
               1,
               {MAKEWPARAM(IDOK, 0)}},
        Ending{"ok_with_a_notification_code",
               [](DialogFlow&) {
                 // Posted rather than sent, so it goes through the queue of the box's own loop.
                 // With code 0x0300 in the high word and IDOK, which is 1, in the low word, wParam
                 // is 0x03000001.
                 return std::vector<Step>{DialogEndings::Do(
                     [] { PostMessage(dialogWindow, WM_COMMAND, MAKEWPARAM(IDOK, 0x0300), 0); })};
               },
               1,
               {MAKEWPARAM(IDOK, 0x0300)}},
        Ending{"escape_is_refused_then_return",
               [](DialogFlow&) {
                 // Escape turns into an IDCANCEL command, which the About procedure answers with
                 // FALSE and does not act on. The box stays, and Return has to end it.
                 return std::vector<Step>{DialogEndings::Key(VK_ESCAPE),
                                          DialogEndings::Key(VK_RETURN)};
               },
               1,
               {MAKEWPARAM(IDCANCEL, 0), MAKEWPARAM(IDOK, 0)}},
        Ending{"a_click_on_the_text_does_nothing",
               [](DialogFlow&) {
                 // The text is a control with an id of its own, yet clicking it must send no
                 // WM_COMMAND. The list below therefore holds Return's command and nothing before
                 // it.
                 return std::vector<Step>{DialogEndings::Button(EventKind::ButtonDown, kAboutText),
                                          DialogEndings::Button(EventKind::ButtonUp, kAboutText),
                                          DialogEndings::Key(VK_RETURN)};
               },
               1,
               {MAKEWPARAM(IDOK, 0)}},
        Ending{"pressed_on_ok_but_released_beside_it",
               [](DialogFlow&) {
                 // OK is 50 units wide, 88 pixels with this font, so its edge lies 44 pixels from
                 // its middle. A release 60 pixels to the left is 16 pixels outside and takes the
                 // press back; the one command comes from Return.
                 return std::vector<Step>{DialogEndings::Button(EventKind::ButtonDown, IDOK),
                                          DialogEndings::Button(EventKind::ButtonUp, IDOK, -60, 0),
                                          DialogEndings::Key(VK_RETURN)};
               },
               1,
               {MAKEWPARAM(IDOK, 0)}},
        Ending{"other_keys_do_nothing",
               [](DialogFlow&) {
                 return std::vector<Step>{DialogEndings::Key('A'), DialogEndings::Key(VK_RETURN)};
               },
               1,
               {MAKEWPARAM(IDOK, 0)}},
        Ending{"the_end_of_the_session_cancels_and_quits",
               [](DialogFlow&) {
                 // The procedure refuses the IDCANCEL that this brings, so the command does not
                 // end the box. The result 0 is the one that a box ended by a quit message gives.
                 return std::vector<Step>{[](Event& event) {
                   event.kind = EventKind::Terminate;
                   return true;
                 }};
               },
               0,
               {MAKEWPARAM(IDCANCEL, 0)}}),
    [](const ::testing::TestParamInfo<Ending>& info) { return info.param.what; });

TEST_F(DialogFlow, EscapeLeavesTheBoxOpen) {
  // The middle step runs after Escape was delivered and before Return, the one moment that tells a
  // refused Escape from a box that Escape has closed.
  steps_ = {Key(VK_ESCAPE), NoteVisible(), Key(VK_RETURN)};
  EXPECT_EQ(RunAboutBox(), 1);
  EXPECT_EQ(visibleAtSteps_, std::vector<bool>{true});
}

TEST_F(DialogFlow, TheQuitMessageEndsTheBoxWithZeroAndIsPostedAgain) {
  // The loop inside DialogBoxParam takes WM_QUIT out of the queue. If it were not posted again,
  // the program's outer loop would never see it and would go on waiting.
  steps_ = {Do([] { PostQuitMessage(7); })};
  EXPECT_EQ(RunAboutBox(), 0);
  EXPECT_FALSE(IsWindow(dialogWindow));
  MSG message{};
  ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  // The exit code must survive the second posting: the box itself returns 0, so the 7 can be found
  // nowhere else.
  EXPECT_EQ(message.wParam, 7u);
}

INT_PTR CALLBACK EndAtOnce(HWND dialog, UINT message, WPARAM, LPARAM) {
  // Ends the box before its first showing. The result 42 must still come back from DialogBoxParam,
  // though no loop had to wait for it.
  if (message == WM_INITDIALOG) EndDialog(dialog, 42);
  return FALSE;
}

TEST_F(DialogFlow, EndedWhileBeingSetUpItIsNeverShown) {
  innerProc = EndAtOnce;
  // No steps are set: they would wait for a box that is never shown.
  EXPECT_EQ(RunAboutBox(), 42);
  EXPECT_TRUE(shown_.empty());
}

INT_PTR CALLBACK DestroyOnCancel(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  // Destroys the window without EndDialog, so no result is ever given and the caller gets 0. The
  // loop has to notice by itself that its window is gone.
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) DestroyWindow(dialog);
  return FALSE;
}

TEST_F(DialogFlow, DestroyedByItsProcedureTheLoopEnds) {
  innerProc = DestroyOnCancel;
  steps_ = {Key(VK_ESCAPE)};
  EXPECT_EQ(RunAboutBox(), 0);
  EXPECT_FALSE(IsWindow(dialogWindow));
}

TEST_F(DialogFlow, WithoutItsFontTheBoxFailsAndLeavesNothingBehind) {
  layer::testing::SetDialogFontPath("/nonexistent/DejaVuSans.ttf");
  ::testing::internal::CaptureStderr();
  // -1 is DialogBoxParam's answer for a box that could not be made, distinct from the 0 for an
  // owner that is no window.
  EXPECT_EQ(RunAboutBox(), -1);
  const std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("/nonexistent/DejaVuSans.ttf"), std::string::npos) << message;
  EXPECT_NE(message.find("fonts-dejavu-core"), std::string::npos) << message;
  // The procedure must hear nothing, not even WM_INITDIALOG, as it would then set up a box that
  // never appears.
  EXPECT_TRUE(seen.empty());
  // "#32770" is the window class that Windows gives to dialogs, so this finds a half-made box that
  // was left in the window list.
  EXPECT_EQ(FindWindow("#32770", nullptr), nullptr);
}

TEST_F(DialogFlow, AnUnknownTemplateFails) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(
      DialogBoxParam(layer::ProgramInstance(), MAKEINTRESOURCE(2004), nullptr, RecordingProc, 0),
      -1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("dialog 2004"), std::string::npos);
  // A template asked for by name instead of by number fails in the same way.
  EXPECT_EQ(DialogBoxParam(layer::ProgramInstance(), "ABOUT", nullptr, RecordingProc, 0), -1);
  EXPECT_TRUE(seen.empty());
}

// ---------------------------------------------------------------------------------------------
// Where the box stands and how large it is.

struct BaseUnits {
  // A horizontal dialog unit is x / 4 pixels and a vertical one y / 8. With 7 and 13, a width of
  // 145 units is 253.75 pixels, which MulDiv rounds to 254.
  int x = 0, y = 0;
};

// Opens the font afresh, so that the expected sizes do not come from the box under test. A failure
// is noted with EXPECT, since ASSERT returns without a value and cannot stand in a function that
// gives one.
BaseUnits DialogFontBaseUnits() {
  layer::TextFace face;
  std::string error;
  EXPECT_TRUE(face.Open(layer::kDialogFontPath, 8, layer::kDialogDpi, error)) << error;
  return BaseUnits{face.AverageCharWidth(), face.Height()};
}

TEST_F(DialogFlow, TheBoxIsItsTemplateSizeInBaseUnitsAndCentredOnTheScreen) {
  RECT rect{};
  // The rectangle is read while the box is open, as the window is gone by the time RunAboutBox
  // returns.
  steps_ = {Do([&rect] { GetWindowRect(dialogWindow, &rect); }), Key(VK_RETURN)};
  ASSERT_EQ(RunAboutBox(), 1);
  const BaseUnits units = DialogFontBaseUnits();
  // 145 units give 254 pixels and the frame adds 3 on both sides: 260. Below, 86 units give 140,
  // and with the frame's 6 and the caption's 19 the height is 165.
  const int width = MulDiv(145, units.x, 4) + 2 * layer::kDialogFrame;
  const int height = MulDiv(86, units.y, 8) + 2 * layer::kDialogFrame + layer::kDialogCaption;
  EXPECT_EQ(rect.right - rect.left, width);
  EXPECT_EQ(rect.bottom - rect.top, height);
  EXPECT_EQ(rect.left, (kScreenWidth - width) / 2);
  // Whole-number division drops the half pixel: (600 - 165) / 2 is 217. The left edge comes out
  // even at (800 - 260) / 2 = 270.
  EXPECT_EQ(rect.top, (kScreenHeight - height) / 2);
}

TEST_F(DialogFlow, TheBoxKeepsItsStylesButItsSurfaceHasNoWindowManagersFrame) {
  // Starts at -1 so that the 0 expected later can have come from GetWindowLong alone.
  LONG style = 0, exStyle = -1;
  char title[16] = {};
  steps_ = {Do([&] {
              style = GetWindowLong(dialogWindow, GWL_STYLE);
              exStyle = GetWindowLong(dialogWindow, GWL_EXSTYLE);
              GetWindowText(dialogWindow, title, sizeof title);
            }),
            Key(VK_RETURN)};
  ASSERT_EQ(RunAboutBox(), 1);
  // LONG is signed and this style has its top bit set, so it is compared as a DWORD; as a LONG it
  // would be negative.
  EXPECT_EQ(static_cast<DWORD>(style), 0x90C008C0u);
  EXPECT_EQ(exStyle, 0);
  EXPECT_STREQ(title, "About");
  // The backend keeps a destroyed surface in its list with its alive flag cleared, which is why
  // the specification can still be read here.
  const auto& surfaces = backend_.Surfaces();
  auto found = surfaces.find(boxSurface_);
  ASSERT_NE(found, surfaces.end());
  const layer::SurfaceSpec& surfaceSpec = found->second.surfaceSpec;
  EXPECT_FALSE(surfaceSpec.decorated) << "the caption is drawn in the box's own pixels";
  EXPECT_FALSE(surfaceSpec.topmost);
  EXPECT_EQ(surfaceSpec.parent, 0u);
  EXPECT_EQ(surfaceSpec.title, "About");
  EXPECT_FALSE(found->second.alive) << "destroyed when the box ended";
}

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// Makes a visible pop-up window to own a box. The class structure starts zeroed, so the fields not
// named here hold no chance values.
HWND MakeOwner(int x, int y, int width, int height) {
  WNDCLASS ownerClass{};
  ownerClass.lpfnWndProc = OwnerProc;
  ownerClass.lpszClassName = "DialogTestOwner";
  RegisterClass(&ownerClass);
  return CreateWindowEx(0, "DialogTestOwner", "Owner", WS_POPUP | WS_VISIBLE, x, y, width, height,
                        nullptr, nullptr, layer::ProgramInstance(), nullptr);
}

// DS_CENTER centres in the work area of the owner's monitor: with one screen, the screen.
TEST_F(DialogFlow, WithAnOwnerTheBoxIsStillCentredOnTheScreen) {
  // The owner's middle is at 90,70. A box of 260 pixels centred on it would start at 90 - 130 =
  // -40, far from the 270 expected, so the two rules cannot be confused.
  HWND owner = MakeOwner(40, 30, 100, 80);
  ASSERT_NE(owner, nullptr);
  RECT rect{};
  steps_ = {Do([&rect] { GetWindowRect(dialogWindow, &rect); }), Key(VK_RETURN)};
  ASSERT_EQ(RunAboutBox(owner), 1);
  EXPECT_EQ(rect.left, (kScreenWidth - (rect.right - rect.left)) / 2);
  EXPECT_EQ(rect.top, (kScreenHeight - (rect.bottom - rect.top)) / 2);
}

TEST_F(DialogFlow, AStaleOwnerFailsTheCallWithZeroAndShowsNothing) {
  HWND owner = MakeOwner(0, 0, 100, 100);
  DestroyWindow(owner);
  // Not expected to be used. If a box did appear, Return would end it and the test would fail
  // instead of waiting.
  steps_ = {Key(VK_RETURN)};
  // DialogBoxParam gives 0 for an owner that is not a window and -1 for its other failures, so a
  // caller can tell them apart.
  EXPECT_EQ(RunAboutBox(owner), 0);
  EXPECT_EQ(dialogWindow, nullptr) << "no box was made";
  EXPECT_TRUE(shown_.empty()) << "nothing was shown";
}

// ---------------------------------------------------------------------------------------------
// What the box looks like.

bool IsTextPixel(std::uint32_t pixel) {
  // Black text anti-aliased over the grey face: clearly darker than the face in every channel.
  return (pixel >> 16 & 0xFF) < 0x90 && (pixel >> 8 & 0xFF) < 0x90 && (pixel & 0xFF) < 0x90;
}

// The right and bottom edges lie outside, as for any RECT: one from 10 to 20 holds the columns 10
// to 19.
bool Inside(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Runs the About box to its end in SetUp and keeps its picture, so these tests only measure
// pixels. The rectangles count from the picture's top left corner, not from the screen's.
class AboutBoxPicture : public DialogFlow {
 protected:
  void SetUp() override {
    DialogFlow::SetUp();
    steps_ = {Do([this] {
                // The controls can be asked for only while the box exists. A failed ASSERT leaves
                // just this lambda: the script goes on, and Return still ends the box.
                ASSERT_TRUE(layer::DialogControlRect(dialogWindow, IDOK, button_));
                ASSERT_TRUE(layer::DialogControlRect(dialogWindow, kAboutText, text_));
              }),
              Key(VK_RETURN)};
    ASSERT_EQ(RunAboutBox(), 1);
    const Shown& shown = BoxPicture();
    ASSERT_EQ(shown.times, 1) << "shown once, and not again after OK";
    picture_ = shown;
    client_ = RECT{layer::kDialogFrame, layer::kDialogFrame + layer::kDialogCaption,
                   picture_.width - layer::kDialogFrame, picture_.height - layer::kDialogFrame};
  }

  // Does not check its range, so callers keep x and y inside the picture.
  std::uint32_t At(int x, int y) const {
    return picture_.pixels[static_cast<std::size_t>(y) * picture_.width + x];
  }
  int CountIn(const RECT& r, const std::function<bool(std::uint32_t)>& match) const {
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) count += match(At(x, y)) ? 1 : 0;
    }
    return count;
  }

  Shown picture_;
  RECT button_{}, text_{}, client_{};
};

TEST_F(AboutBoxPicture, HasADarkCaptionBarWithItsTitleInWhite) {
  // The caption takes 19 rows, but its last one is not part of the bar, hence the -1. The bar
  // covers rows 3 to 20 and is 254 by 18 pixels, an area of 4572.
  const RECT bar{layer::kDialogFrame, layer::kDialogFrame, picture_.width - layer::kDialogFrame,
                 layer::kDialogFrame + layer::kDialogCaption - 1};
  const int area = (bar.right - bar.left) * (bar.bottom - bar.top);
  const int dark = CountIn(bar, [](std::uint32_t p) { return p == layer::kCaptionColour; });
  const int white = CountIn(bar, [](std::uint32_t p) { return p == 0xFFFFFF; });
  // A share, not an exact count, because the title and its softened edges take pixels away from
  // the bar.
  EXPECT_GT(dark, area * 3 / 4);
  EXPECT_GT(white, 20) << "the caption's text";
  // The title sits at the left, as there is no icon and no close box.
  const RECT rightHalf{picture_.width / 2, bar.top, bar.right, bar.bottom};
  // Any other colour counts, so the faint edge of a letter that reached past the middle would fail
  // this too.
  EXPECT_EQ(CountIn(rightHalf, [](std::uint32_t p) { return p != layer::kCaptionColour; }), 0);
}

TEST_F(AboutBoxPicture, HasARaisedFrame) {
  // One pixel in from the corner, as the highlight is the frame's second line at the top left. At
  // the bottom right the outermost line is the dark shadow, with the lighter shadow inside it.
  EXPECT_EQ(At(1, 1), layer::kHighlightColour);
  EXPECT_EQ(At(picture_.width - 1, picture_.height - 1), layer::kDarkShadowColour);
  EXPECT_EQ(At(picture_.width - 2, picture_.height - 2), layer::kShadowColour);
}

TEST_F(AboutBoxPicture, DrawsNothingOnTheFaceOutsideItsControls) {
  for (int y = client_.top; y < client_.bottom; ++y) {
    for (int x = client_.left; x < client_.right; ++x) {
      // A control's whole rectangle is left out, including the places where its text leaves the
      // face bare.
      if (Inside(button_, x, y) || Inside(text_, x, y)) continue;
      // ASSERT stops at the first wrong pixel; the client area has 254 by 140 of them, and a
      // shifted control would otherwise flood the log.
      ASSERT_EQ(At(x, y), layer::kFaceColour) << "at " << x << "," << y;
    }
  }
}

TEST_F(AboutBoxPicture, TheTextHasItsEmptyLineAndItsNotice) {
  const int lineHeight = DialogFontBaseUnits().y;
  // The rows of one text line. At 13 pixels a line, the text's 91 rows have room for seven lines,
  // so the indexes 0 to 3 stay inside it.
  auto line = [&](int index) {
    return RECT{text_.left, text_.top + index * lineHeight, text_.right,
                text_.top + (index + 1) * lineHeight};
  };
  EXPECT_GT(CountIn(line(0), IsTextPixel), 0) << "name and version";
  EXPECT_EQ(CountIn(line(1), IsTextPixel), 0) << "the empty line";
  EXPECT_GT(CountIn(line(2), IsTextPixel), 0) << "the notice";
  EXPECT_GT(CountIn(line(3), IsTextPixel), 0) << "the notice's second line";
}

TEST_F(AboutBoxPicture, TheDefaultButtonHasABlackBorderAndItsText) {
  for (int x = button_.left; x < button_.right; ++x) {
    EXPECT_EQ(At(x, button_.top), layer::kDarkShadowColour);
    EXPECT_EQ(At(x, button_.bottom - 1), layer::kDarkShadowColour);
  }
  for (int y = button_.top; y < button_.bottom; ++y) {
    EXPECT_EQ(At(button_.left, y), layer::kDarkShadowColour);
    EXPECT_EQ(At(button_.right - 1, y), layer::kDarkShadowColour);
  }
  // Inside the border: the ordinary raised edge.
  EXPECT_EQ(At(button_.left + 1, button_.top + 1), layer::kHighlightColour);
  // The default button's border takes the outermost pixel, so its raised edge starts one further
  // in. That edge ends in a dark line of its own, and the bottom right is dark two pixels deep.
  EXPECT_EQ(At(button_.right - 2, button_.bottom - 2), layer::kDarkShadowColour);
  // Five pixels in on every side leaves the border and the edge out, since their dark lines would
  // count as text. Of the button's 88 by 23 pixels, 78 by 13 remain.
  const RECT inside{button_.left + 5, button_.top + 5, button_.right - 5, button_.bottom - 5};
  EXPECT_GT(CountIn(inside, IsTextPixel), 10) << "OK";
}

TEST_F(AboutBoxPicture, ControlsLieWhereTheTemplatePutsThem) {
  const BaseUnits units = DialogFontBaseUnits();
  const int left = layer::kDialogFrame, top = layer::kDialogFrame + layer::kDialogCaption;
  // In pixels with this font: 88 units are 154, so OK starts at 3 + 154 = 157; 65 units are
  // 105.625, rounded to 106, so its top is at 22 + 106 = 128.
  EXPECT_EQ(button_.left, left + MulDiv(88, units.x, 4));
  EXPECT_EQ(button_.top, top + MulDiv(65, units.y, 8));
  EXPECT_EQ(button_.right - button_.left, MulDiv(50, units.x, 4));
  EXPECT_EQ(button_.bottom - button_.top, MulDiv(14, units.y, 8));
  EXPECT_EQ(text_.left, left + MulDiv(7, units.x, 4));
  EXPECT_EQ(text_.top, top + MulDiv(7, units.y, 8));
  EXPECT_EQ(text_.right - text_.left, MulDiv(131, units.x, 4));
  EXPECT_EQ(text_.bottom - text_.top, MulDiv(56, units.y, 8));
}

// The geometry of a picture of the About box, measured the same way in ours and in the one
// taken under Wine, whatever their colours and fonts.
struct BoxGeometry {
  int width = 0, height = 0;
  int captionTop = 0, captionBottom = 0;  // the rows of the caption bar
  RECT button{};  // what is not face in the lowest third, right of the middle
};

// Takes the bar's and the face's colours from the picture itself, so the two pictures need not
// share a palette. It relies on a title that stops short of the middle column, and on text that
// ends above the lowest third. In ours the text's four lines end at row 85 and the search starts
// at row 110.
BoxGeometry MeasureBox(const std::vector<std::uint32_t>& pixels, int width, int height) {
  auto at = [&](int x, int y) {
    // Drops the top byte, so that a picture that carries an alpha value compares equal to one that
    // does not.
    return pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF;
  };
  BoxGeometry geometry;
  geometry.width = width;
  geometry.height = height;
  // Down the middle: the frame's rows, then the bar's colour, then the face.
  const int middle = width / 2;
  geometry.captionTop = layer::kDialogFrame;
  const std::uint32_t bar = at(middle, geometry.captionTop);
  geometry.captionBottom = geometry.captionTop;
  // Goes down while the bar's colour lasts and so stops on the first row below it, which already
  // has the face's colour. In ours that is row 21.
  while (geometry.captionBottom < height && at(middle, geometry.captionBottom) == bar) {
    ++geometry.captionBottom;
  }
  const std::uint32_t face = at(middle, geometry.captionBottom);
  RECT& button = geometry.button;
  // An inside-out rectangle, so that the first pixel found sets all four edges. If none is found
  // it stays like this and cannot match a real button.
  button = RECT{width, height, 0, 0};
  for (int y = height * 2 / 3; y < height - layer::kDialogFrame; ++y) {
    for (int x = width / 2; x < width - layer::kDialogFrame; ++x) {
      if (at(x, y) == face) continue;
      button.left = std::min<LONG>(button.left, x);
      button.top = std::min<LONG>(button.top, y);
      // One past the pixel, as right and bottom are exclusive in a RECT.
      button.right = std::max<LONG>(button.right, x + 1);
      button.bottom = std::max<LONG>(button.bottom, y + 1);
    }
  }
  return geometry;
}

// Turned into text so that one comparison shows all the numbers of both boxes when it fails. Ours
// reads "260x165, caption rows 3-21, button 157,128-245,151".
std::string Describe(const BoxGeometry& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + ", caption rows " +
         std::to_string(g.captionTop) + "-" + std::to_string(g.captionBottom) + ", button " +
         std::to_string(g.button.left) + "," + std::to_string(g.button.top) + "-" +
         std::to_string(g.button.right) + "," + std::to_string(g.button.bottom);
}

TEST_F(AboutBoxPicture, HasTheGeometryOfTheBoxUnderWindows) {
  Picture windows;
  std::string error;
  ASSERT_TRUE(ReadPictureFile(ZORVAN_SOURCE_DIR "/docs/windows-about-box.png", windows, error))
      << error;
  const BoxGeometry expected = MeasureBox(windows.pixels, windows.width, windows.height);
  const BoxGeometry ours = MeasureBox(picture_.pixels, picture_.width, picture_.height);
  EXPECT_EQ(Describe(ours), Describe(expected));
  // The measure itself finds what the dialog manager reports.
  EXPECT_EQ(ours.captionBottom, layer::kDialogFrame + layer::kDialogCaption - 1);
  // The button found in the pixels must be the one that the layout reports. Otherwise two wrong
  // measurements could agree with each other.
  EXPECT_EQ(ours.button.left, button_.left);
  EXPECT_EQ(ours.button.top, button_.top);
  EXPECT_EQ(ours.button.right, button_.right);
  EXPECT_EQ(ours.button.bottom, button_.bottom);
}

// The text's lines stand one character height apart: drawn again with the dialog font at that
// pitch, they are the very pixels of the box.
TEST_F(AboutBoxPicture, TheTextLinesAreOneCharacterHeightApart) {
  layer::TextFace face;
  std::string error;
  ASSERT_TRUE(face.Open(layer::kDialogFontPath, 8, layer::kDialogDpi, error)) << error;
  // The whole picture is filled with the face's colour, but just the text's rectangle is drawn and
  // compared, so the frame and the button need not be reproduced.
  std::vector<std::uint32_t> expected(picture_.pixels.size(), layer::kFaceColour);
  const layer::PixelView target{expected.data(), picture_.width, picture_.height};
  // The text must match the template's word for word. The empty string draws nothing but still
  // moves the next line down by one height.
  const std::u32string lines[] = {U"Zorvan Screen Saver v2.0", U"",
                                  U"(c) 2026 The Zorvan developers.",
                                  U"Your screen, badly received."};
  int y = text_.top;
  for (const std::u32string& line : lines) {
    face.Draw(target, text_.left, y, line, layer::kTextColour,
              RECT{text_.left, text_.top, text_.right, text_.bottom});
    y += face.Height();
  }
  // Counted first and checked once, so that a wrong pitch gives one message with the extent of the
  // damage.
  int differ = 0;
  for (int row = text_.top; row < text_.bottom; ++row) {
    for (int x = text_.left; x < text_.right; ++x) {
      const std::size_t index = static_cast<std::size_t>(row) * picture_.width + x;
      differ += picture_.pixels[index] != expected[index] ? 1 : 0;
    }
  }
  EXPECT_EQ(differ, 0) << "pixels of the text that lie elsewhere at a pitch of " << face.Height();
}

// The stand-in font's metrics, in which Windows' rule gives its box of 260x165.
TEST(DialogFont, MetricsFollowWindowsRule) {
  layer::TextFace face;
  std::string error;
  ASSERT_TRUE(face.Open(layer::kDialogFontPath, 8, layer::kDialogDpi, error)) << error;
  EXPECT_EQ(face.Height(), 13) << "ascent 10 and descent 3 at 11 pixels per em";
  EXPECT_EQ(face.AverageCharWidth(), 7) << "A to Z and a to z are 359 pixels: (359 / 26 + 1) / 2";
  // The tab is built on the font's declared average of 6, not on the 7 of the base units, which
  // would make it 56.
  EXPECT_EQ(face.TabWidth(), 48) << "eight of the 6 pixels that the font declares as its average";
  EXPECT_EQ(MulDiv(145, face.AverageCharWidth(), 4) + 2 * layer::kDialogFrame, 260);
  EXPECT_EQ(MulDiv(86, face.Height(), 8) + 2 * layer::kDialogFrame + layer::kDialogCaption, 165);
}

// A box made for the test: a narrow static with more text than one line holds.
layer::resources::DialogTemplate NarrowTextTemplate(const std::u16string& text) {
  layer::resources::DialogTemplate dialog;
  dialog.style = 0x90C008C0;
  dialog.cx = 120;
  dialog.cy = 90;
  dialog.title = u"Narrow";
  dialog.hasFont = true;
  dialog.pointSize = 8;
  dialog.faceName = u"MS Shell Dlg";
  layer::resources::DialogItem label;
  label.style = 0x50020000;
  // In dialog units, like the sizes below. The label's 40 by 50 units become 70 by 81 pixels, room
  // for six lines of 13.
  label.x = 10;
  label.y = 10;
  label.cx = 40;
  label.cy = 50;
  // RunNarrowTextBox asks for the label by this id, so the two must change together.
  label.id = 100;
  label.windowClass.isOrdinal = true;
  label.windowClass.ordinal = layer::resources::kClassStatic;
  label.title.name = text;
  dialog.items.push_back(label);
  return dialog;
}

// Gives the template straight to RunDialogBox, past the look-up of the program's resources. The
// caller's `label` is filled in while the box runs and can be used once this returns.
INT_PTR DialogFlow::RunNarrowTextBox(const std::u16string& text, RECT& label) {
  steps_ = {Do([&label] { ASSERT_TRUE(layer::DialogControlRect(dialogWindow, 100, label)); }),
            Key(VK_ESCAPE)};
  // Captures nothing, so it can be kept as a plain function pointer. Unlike the About procedure it
  // accepts Escape, and its 5 cannot be mistaken for the 0 or -1 of a box that failed.
  innerProc = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 5);
    return FALSE;
  };
  return layer::RunDialogBox(NarrowTextTemplate(text), layer::ProgramInstance(), nullptr,
                             RecordingProc, 0);
}

class NarrowText : public DialogFlow, public ::testing::WithParamInterface<const char16_t*> {};

// Checks both sides of wrapping: text must reach the third line, which shows that it was broken,
// and no pixel outside the label may change, which shows that it was clipped.
TEST_P(NarrowText, WrapsAndIsClippedInsideItsRectangle) {
  RECT label{};
  ASSERT_EQ(RunNarrowTextBox(GetParam(), label), 5);
  const Shown& shown = BoxPicture();
  ASSERT_GT(shown.times, 0);
  const RECT client{layer::kDialogFrame, layer::kDialogFrame + layer::kDialogCaption,
                    shown.width - layer::kDialogFrame, shown.height - layer::kDialogFrame};
  int below = 0;
  const int lineHeight = DialogFontBaseUnits().y;
  for (int y = client.top; y < client.bottom; ++y) {
    for (int x = client.left; x < client.right; ++x) {
      const std::uint32_t pixel = shown.pixels[static_cast<std::size_t>(y) * shown.width + x];
      if (!Inside(label, x, y)) {
        ASSERT_EQ(pixel, layer::kFaceColour) << "at " << x << "," << y;
      } else if (IsTextPixel(pixel) && y >= label.top + 2 * lineHeight) {
        ++below;
      }
    }
  }
  EXPECT_GT(below, 0) << "the text went on below its second line";
}

// The texts overrun one line in different ways: words parted at blanks, a word too long for any
// line, and line breaks written in the text.
INSTANTIATE_TEST_SUITE_P(
    Texts, NarrowText,
    ::testing::Values(u"Zorvan shows a picture of your screen, badly received, in many words",
                      u"Averyveryverylongwordthatnolinecanhold and more",
                      u"Line one\r\nline two\r\nline three\r\nline four\r\nline five\r\nline six"));

// SS_LEFT expands tabs: the text after a tab starts at the first tab stop.
TEST_F(DialogFlow, AStaticDrawsItsTabsExpanded) {
  RECT label{};
  // Both lines put their Z at the same tab stop, one after nothing and one after "ab", so a tab
  // drawn as a fixed gap would shift the second.
  ASSERT_EQ(RunNarrowTextBox(u"\tZ\r\nab\tZ", label), 5);
  const Shown& shown = BoxPicture();
  ASSERT_GT(shown.times, 0);
  layer::TextFace face;
  std::string error;
  ASSERT_TRUE(face.Open(layer::kDialogFontPath, 8, layer::kDialogDpi, error)) << error;
  // The tab's 48 pixels and the Z must fit in the label's 70. Otherwise the line would wrap before
  // the Z and the picture expected below would be the wrong one.
  ASSERT_LE(face.TabWidth() + face.Measure(U"Z"), label.right - label.left);
  std::vector<std::uint32_t> expected(shown.pixels.size(), layer::kFaceColour);
  const layer::PixelView target{expected.data(), shown.width, shown.height};
  const RECT clip{label.left, label.top, label.right, label.bottom};
  face.Draw(target, label.left + face.TabWidth(), label.top, U"Z", layer::kTextColour, clip);
  face.Draw(target, label.left, label.top + face.Height(), U"ab", layer::kTextColour, clip);
  face.Draw(target, label.left + face.TabWidth(), label.top + face.Height(), U"Z",
            layer::kTextColour, clip);
  int differ = 0;
  for (int y = label.top; y < label.bottom; ++y) {
    for (int x = label.left; x < label.right; ++x) {
      const std::size_t index = static_cast<std::size_t>(y) * shown.width + x;
      differ += shown.pixels[index] != expected[index] ? 1 : 0;
    }
  }
  EXPECT_EQ(differ, 0);
}

// ---------------------------------------------------------------------------------------------
// Wrapping, measured with the dialog font itself.

class Wrapping : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(face_.Open(layer::kDialogFontPath, 8, layer::kDialogDpi, error)) << error;
  }
  // Measured without tab stops, so a tab in the text would count as a glyph of its own.
  int Width(const std::u32string& text) const { return face_.Measure(text); }
  layer::TextFace face_;
};

TEST_F(Wrapping, BreaksAtBlanksBetweenWordsThatDoNotFit) {
  struct Case {
    std::u32string text;
    // Giving the width as a text keeps the cases free of pixel numbers and tests the limit itself:
    // a line exactly as wide as the space still fits. The "a  b" cases show that blanks inside a
    // line are kept and that all those at a break are dropped.
    std::u32string widest;  // the line width is exactly this line's width
    std::vector<std::u32string> lines;
  } cases[] = {
      {U"Zorvan Screen Saver", U"Zorvan Screen", {U"Zorvan Screen", U"Saver"}},
      {U"Zorvan Screen Saver", U"Zorvan Screen Saver", {U"Zorvan Screen Saver"}},
      {U"Zorvan Screen Saver", U"Zorvan", {U"Zorvan", U"Screen", U"Saver"}},
      {U"a  b", U"a  b", {U"a  b"}},
      {U"a  b", U"a", {U"a", U"b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layer::WrapText(face_, c.text, Width(c.widest)), c.lines);
  }
}

TEST_F(Wrapping, LineBreaksAreHonouredAndEmptyLinesKept) {
  // Wide enough that no line wraps, so the breaks come from the text alone. "\r\n" is one break, a
  // lone '\r' or '\n' is one too, and a break at the end leaves an empty last line.
  const int wide = 1000;
  struct Case {
    std::u32string text;
    std::vector<std::u32string> lines;
  } cases[] = {
      {U"one\r\n\r\ntwo", {U"one", U"", U"two"}},
      {U"one\ntwo\rthree", {U"one", U"two", U"three"}},
      {U"one\r\n", {U"one", U""}},
      {U"", {U""}},
  };
  for (const Case& c : cases) EXPECT_EQ(layer::WrapText(face_, c.text, wide), c.lines);
}

TEST_F(Wrapping, AWordWiderThanTheLineIsBrokenBetweenCharacters) {
  const std::vector<std::u32string> lines =
      layer::WrapText(face_, U"Zorvanzorvanzorvan saver", Width(U"Zorvan"));
  // How many letters fit depends on their widths, so the cuts are not fixed here. The pieces must
  // each fit and together give back the text without the blank at which it was broken.
  ASSERT_GE(lines.size(), 3u);
  std::u32string joined;
  for (const std::u32string& line : lines) {
    EXPECT_LE(Width(line), Width(U"Zorvan")) << std::string(line.begin(), line.end());
    joined += line;
  }
  EXPECT_EQ(joined, U"Zorvanzorvanzorvansaver");
}

TEST_F(Wrapping, NoWidthHoldsNoLine) {
  EXPECT_TRUE(layer::WrapText(face_, U"Zorvan", 0).empty());
  // No letter fits in one pixel, yet each line takes one. If a line could stay empty, the wrapping
  // would never get to the end of the word.
  EXPECT_EQ(layer::WrapText(face_, U"Zo", 1), (std::vector<std::u32string>{U"Z", U"o"}));
}

TEST_F(Wrapping, TabsMoveOnToTheNextTabStop) {
  const int tab = face_.TabWidth();
  // These three hold up the table below: "Zorvan" ends before the first stop at 48, and the
  // doubled word ends between it and the second at 96. A font with other widths would fail here,
  // before the cases mislead.
  ASSERT_GT(tab, Width(U"Zorvan"));
  ASSERT_LT(tab, Width(U"ZorvanZorvan"));
  ASSERT_GT(2 * tab, Width(U"ZorvanZorvan"));
  struct Case {
    std::u32string text;
    int width;
  } cases[] = {
      {U"\t", tab},
      {U"a\tb", tab + Width(U"b")},
      {U"\t\tb", 2 * tab + Width(U"b")},
      {U"Zorvan\tb", tab + Width(U"b")},
      {U"ZorvanZorvan\tb", 2 * tab + Width(U"b")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(face_.Measure(c.text, tab), c.width) << std::string(c.text.begin(), c.text.end());
  }
  // Without a tab width there are no stops, and the tab is measured like any other character.
  EXPECT_EQ(face_.Measure(U"a\tb"), Width(U"a") + Width(U"\t") + Width(U"b"))
      << "no stops: a glyph";
}

TEST_F(Wrapping, TabsStayInTheLinesAndCountAtTheirStops) {
  // The widths below are built on this stop. "one\ttwo" fits in exactly 48 pixels plus "two"; with
  // one pixel less it breaks at the tab, which is dropped as a blank would be.
  const int tab = face_.TabWidth();
  struct Case {
    std::u32string text;
    int width;
    std::vector<std::u32string> lines;
  } cases[] = {
      {U"a\tb", 1000, {U"a\tb"}},
      {U"\tindented", 1000, {U"\tindented"}},
      {U"one\ttwo", tab + Width(U"two"), {U"one\ttwo"}},
      {U"one\ttwo", tab + Width(U"two") - 1, {U"one", U"two"}},
      {U"one two\tthree", tab + Width(U"three"), {U"one two\tthree"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layer::WrapText(face_, c.text, c.width), c.lines)
        << std::string(c.text.begin(), c.text.end());
  }
}

// One '&' marks the letter after it and is taken out, a doubled one stands for a real '&', and one
// at the end has nothing to mark and goes too.
TEST(Mnemonics, AmpersandsMarkOrEscape) {
  EXPECT_EQ(layer::WithoutMnemonics(U"&OK"), U"OK");
  EXPECT_EQ(layer::WithoutMnemonics(U"Save && go"), U"Save & go");
  EXPECT_EQ(layer::WithoutMnemonics(U"end&"), U"end");
}

// ---------------------------------------------------------------------------------------------
// Resource strings.

TEST(LoadString, CopiesWhatFitsFromTheProgramsStringTable) {
  // The size counts the closing zero. The six letters of "Zorvan" need 7, a size of 4 leaves
  // "Zor", and a size of 1 has room for the zero alone. The ids without a string give an empty
  // text and the length 0.
  struct Case {
    UINT id;
    int size;
    const char* text;
  } cases[] = {
      {1, 64, "Zorvan"}, {1, 7, "Zorvan"}, {1, 4, "Zor"}, {1, 1, ""},
      {0, 64, ""},       {2, 64, ""},      {17, 64, ""},
  };
  for (const Case& c : cases) {
    // One more than the largest size tried, so that buffer[c.size] is still inside the array when
    // the size is 64.
    char buffer[65];
    // Filled with a letter that no string here contains, so a zero or a character written past the
    // given size shows up.
    std::memset(buffer, 'x', sizeof buffer);
    const int copied = LoadString(layer::ProgramInstance(), c.id, buffer, c.size);
    EXPECT_STREQ(buffer, c.text) << "string " << c.id << " into " << c.size;
    EXPECT_EQ(copied, static_cast<int>(std::strlen(c.text)));
    EXPECT_EQ(buffer[c.size], 'x') << "nothing written past the buffer";
  }
  // A null buffer must be refused with 0 even though its size says that there is room.
  EXPECT_EQ(LoadString(layer::ProgramInstance(), 1, nullptr, 10), 0);
}

}  // namespace
