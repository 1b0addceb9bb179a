// The layer's windows: sizes and places that no window can have, and what LoadIcon finds among
// the program's resources.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/layer/allocation_policy.h"
#include "platform/layer/gdi_user_bridge.h"
#include "platform/scrnsave/screen_saver.h"
#include "tests/support/headless_fixture.h"

namespace {

using WindowsTest = HeadlessTest;

int LiveWindows() {
  int count = 0;
  layer::ForEachObject(
      layer::ObjectType::Window,
      [](void*, layer::Object*, void* context) { ++*static_cast<int*>(context); }, &count);
  return count;
}

int creations = 0;  // WM_CREATE messages that the test class got

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) ++creations;
  return DefWindowProc(window, message, wParam, lParam);
}

struct ImpossibleWindow {
  const char* name;
  int x, y, width, height;
  bool child;         // inside a parent at (1000, 1000)
  bool tooManyBytes;  // refused for its pixels' size (the last error says memory)
};

void PrintTo(const ImpossibleWindow& c, std::ostream* out) {
  *out << c.name;
}

class ImpossibleWindowTest : public WindowsTest,
                             public ::testing::WithParamInterface<ImpossibleWindow> {};

// Refused before anything is allocated or any message is sent: no window, no surface, no throw.
TEST_P(ImpossibleWindowTest, FailsCleanlyBeforeItIsMade) {
  const ImpossibleWindow& c = GetParam();
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = CountingProc;
  windowClass.lpszClassName = "Counting";
  ASSERT_NE(RegisterClass(&windowClass), 0);
  HWND parent = nullptr;
  if (c.child) {
    parent = CreateWindowEx(0, "Counting", "", WS_POPUP, 1000, 1000, 10, 10, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }
  creations = 0;
  const int windowsBefore = LiveWindows();
  const std::size_t surfacesBefore = backend->Surfaces().size();
  SetLastError(0);
  const DWORD style = (c.child ? WS_CHILD : WS_POPUP) | WS_VISIBLE;
  HWND window = CreateWindowEx(0, "Counting", "huge", style, c.x, c.y, c.width, c.height, parent,
                               nullptr, nullptr, nullptr);
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(creations, 0);
  EXPECT_EQ(LiveWindows(), windowsBefore);
  EXPECT_EQ(backend->Surfaces().size(), surfacesBefore);
  EXPECT_EQ(GetLastError() == ERROR_NOT_ENOUGH_MEMORY, c.tooManyBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ImpossibleWindowTest,
    ::testing::Values(
        ImpossibleWindow{"HundredThousandSquare", 0, 0, 100000, 100000, false, true},
        ImpossibleWindow{"LargestInts", 0, 0, INT_MAX, INT_MAX, false, true},
        // 2^32 pixels: the product is 0 in 32 bits; four bytes each wrap a 32-bit size.
        ImpossibleWindow{"ProductWrapsToZero", 0, 0, 65536, 65536, false, true},
        ImpossibleWindow{"BytesWrap", 0, 0, 46341, 46341, false, true},
        ImpossibleWindow{"OneRowPastTwoGibibytes", 0, 0, 32768, 16385, false, true},
        ImpossibleWindow{"RightEdgePastTheCoordinates", INT_MAX - 5, 0, 100, 10, false, false},
        ImpossibleWindow{"BottomEdgePastTheCoordinates", 0, INT_MAX, 10, 1, false, false},
        ImpossibleWindow{"ChildPushedPastTheCoordinates", INT_MAX - 500, 0, 10, 10, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsTest, AWindowAsLargeAsTheLargestScreenIsMade) {
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = CountingProc;
  windowClass.lpszClassName = "Counting";
  ASSERT_NE(RegisterClass(&windowClass), 0);
  // 7680 x 4320 (8K UHD): 133 MB of pixels.
  HWND window = CreateWindowEx(0, "Counting", "", WS_POPUP | WS_VISIBLE, 0, 0, 7680, 4320, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  RECT client{};
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.right, 7680);
  EXPECT_EQ(client.bottom, 4320);
  EXPECT_TRUE(DestroyWindow(window));
}

constexpr WORD kProgramIconGroup = 101;  // the program's one icon

TEST_F(WindowsTest, LoadIconFindsTheProgramsIconGroupAndSharesItsHandle) {
  HICON icon = LoadIcon(layer::ProgramInstance(), MAKEINTRESOURCE(kProgramIconGroup));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LoadIcon(layer::ProgramInstance(), MAKEINTRESOURCE(kProgramIconGroup)), icon);
}

TEST_F(WindowsTest, LoadIconAnswersNullForWhatTheProgramLacks) {
  struct Case {
    const char* what;
    HINSTANCE instance;
    LPCSTR name;
  };
  const Case cases[] = {
      // The library asks for ID_APP for its window class; the program carries no icon 100.
      {"the library's icon", layer::ProgramInstance(), MAKEINTRESOURCE(ID_APP)},
      {"an icon by a name", layer::ProgramInstance(), "ZORVAN"},
      {"the icon image, not its group", layer::ProgramInstance(), MAKEINTRESOURCE(1)},
      {"a system icon", nullptr, MAKEINTRESOURCE(kProgramIconGroup)},
      {"no name", layer::ProgramInstance(), nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoadIcon(c.instance, c.name), nullptr) << c.what;
  }
}

TEST_F(WindowsTest, AnIconHandleDoesNotOutliveAFreshStart) {
  HICON before = LoadIcon(layer::ProgramInstance(), MAKEINTRESOURCE(kProgramIconGroup));
  ASSERT_NE(before, nullptr);
  layer::testing::Reset();
  HICON after = LoadIcon(layer::ProgramInstance(), MAKEINTRESOURCE(kProgramIconGroup));
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
}

// A backend that can show no dialog box.
class NoDialogSurfaces : public layer::HeadlessBackend {
 public:
  NoDialogSurfaces() : HeadlessBackend(16, 12, std::vector<std::uint32_t>(16 * 12)) {}
  layer::SurfaceId CreateSurface(const layer::SurfaceSpec& surfaceSpec) override {
    if (surfaceSpec.className == "#32770") return 0;
    return HeadlessBackend::CreateSurface(surfaceSpec);
  }
};

// A modal box that nobody could see could not be closed either: the call fails instead.
TEST_F(WindowsTest, ADialogBoxThatCannotBeShownFails) {
  NoDialogSurfaces unseen;
  layer::SetBackend(&unseen);
  const DLGPROC endWhenPainted = [](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
    if (message == WM_PAINT) EndDialog(dialog, 43);
    return FALSE;
  };
  EXPECT_EQ(
      DialogBoxParam(layer::ProgramInstance(), MAKEINTRESOURCE(2003), nullptr, endWhenPainted, 0),
      -1);
  EXPECT_EQ(LiveWindows(), 0);
  layer::SetBackend(backend.get());
}

}  // namespace
