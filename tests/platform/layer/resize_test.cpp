// Windows resized by someone else: the new size taken, WM_SIZE to the window (ours, or another
// program's through the procedure that its host gave it), children left as they are; and
// FindWindowEx among a window's children.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/headless_fixture.h"

namespace {

// Global because a window procedure is a plain function that cannot reach the test object. Each
// test clears it just before its resize, so that a WM_SIZE sent while windows are made does not
// count.
std::vector<LPARAM> sizes;  // the lParam of each WM_SIZE heard

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE) sizes.push_back(lParam);
  return DefWindowProc(window, message, wParam, lParam);
}

class ResizeTest : public HeadlessTest {
 protected:
  // Calls StartScreen itself instead of the base's SetUp, so these tests run on a 64 by 48 screen.
  void SetUp() override {
    StartScreen(64, 48);
    sizes.clear();
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.lpszClassName = "Resized";
    RegisterClass(&windowClass);
    // The child class keeps the same procedure, so a WM_SIZE that wrongly reached a child would
    // land in sizes too and break the one-element lists expected below.
    WNDCLASS childClass = windowClass;
    childClass.lpszClassName = "ResizedChild";
    RegisterClass(&childClass);
  }

  // With a parent the window is a WS_CHILD and x and y count from the parent's client area;
  // without one it is a popup placed on the screen.
  HWND Make(HWND parent, int x, int y, int width, int height, const char* className = "Resized") {
    return CreateWindowEx(0, className, "", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, x, y,
                          width, height, parent, nullptr, nullptr, nullptr);
  }

  // Delivers the event as the backend would, and lets the layer take it.
  void Resized(layer::SurfaceId surface, int width, int height) {
    layer::Event event;
    event.kind = layer::EventKind::SurfaceResized;
    event.surface = surface;
    event.width = width;
    event.height = height;
    backend->QueueEvent(event);
    // The queued event takes effect only when the layer reads it, so the queue is drained until
    // PeekMessage finds nothing. After that the new size and its messages can be checked.
    MSG message{};
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);
  }

  // A client rectangle starts at (0, 0), so right and bottom are the width and the height.
  static RECT Client(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    return rect;
  }
  static RECT OnScreen(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
  }
};

TEST_F(ResizeTest, OurWindowTakesTheNewSizeInItsPlaceAndHearsWmSize) {
  HWND window = Make(nullptr, 5, 6, 20, 10);
  HWND child = Make(window, 2, 3, 8, 4, "ResizedChild");
  ASSERT_NE(child, nullptr);
  sizes.clear();
  Resized(layer::SurfaceOfWindow(window), 30, 12);
  // MAKELPARAM puts the width in the low word and the height in the high word.
  EXPECT_EQ(sizes, std::vector<LPARAM>{MAKELPARAM(30, 12)});
  const RECT rect = OnScreen(window);
  EXPECT_EQ(rect.left, 5);
  EXPECT_EQ(rect.top, 6);
  // The corner stays at (5, 6), so the edges become 5 + 30 = 35 and 6 + 12 = 18.
  EXPECT_EQ(rect.right, 35);
  EXPECT_EQ(rect.bottom, 18);
  EXPECT_EQ(layer::testing::WindowPixels(window).size(), 30u * 12u);
  const RECT childRect = Client(child);
  EXPECT_EQ(childRect.right, 8) << "a child keeps its size, as on Windows";
  EXPECT_EQ(childRect.bottom, 4);
}

TEST_F(ResizeTest, TheSameSizeAgainIsNoNews) {
  HWND window = Make(nullptr, 0, 0, 20, 10);
  sizes.clear();
  // The event repeats the 20 by 10 that the window already has, so no WM_SIZE may follow.
  Resized(layer::SurfaceOfWindow(window), 20, 10);
  EXPECT_TRUE(sizes.empty());
}

TEST_F(ResizeTest, AnotherProgramsWindowHearsItThroughItsHostsProcedureOnly) {
  for (const bool withProcedure : {true, false}) {
    layer::SurfaceSpec surfaceSpec;
    surfaceSpec.width = 40;
    surfaceSpec.height = 30;
    const layer::SurfaceId surface = backend->CreateSurface(surfaceSpec);
    // The rectangle matches the 40 by 30 surface, placed at (4, 4). Without a procedure there is
    // nobody to tell, yet the edges must still move, to 4 + 50 = 54 and 4 + 20 = 24.
    HWND foreign =
        layer::AdoptSurface(surface, RECT{4, 4, 44, 34}, withProcedure ? RecordingProc : nullptr);
    HWND child = Make(foreign, 0, 0, 40, 30, "ResizedChild");
    sizes.clear();
    Resized(surface, 50, 20);
    if (withProcedure) {
      // The child hears nothing: only the resized window does.
      EXPECT_EQ(sizes, std::vector<LPARAM>{MAKELPARAM(50, 20)});
    } else {
      EXPECT_TRUE(sizes.empty());
    }
    const RECT rect = OnScreen(foreign);
    EXPECT_EQ(rect.left, 4) << withProcedure;
    EXPECT_EQ(rect.right, 54) << withProcedure;
    EXPECT_EQ(rect.bottom, 24) << withProcedure;
    EXPECT_EQ(Client(child).right, 40) << withProcedure;
    DestroyWindow(child);
  }
}

// The second argument is the child after which the search goes on, and null starts at the first.
// The children here come in the order they were made.
TEST_F(ResizeTest, FindWindowExWalksAWindowsChildrenByClassInOrder) {
  HWND parent = Make(nullptr, 0, 0, 40, 30);
  HWND first = Make(parent, 0, 0, 4, 4, "ResizedChild");
  HWND other = Make(parent, 0, 0, 4, 4);
  HWND second = Make(parent, 0, 0, 4, 4, "ResizedChild");
  EXPECT_EQ(FindWindowEx(parent, nullptr, "resizedchild", nullptr), first) << "either case";
  EXPECT_EQ(FindWindowEx(parent, first, "ResizedChild", nullptr), second);
  EXPECT_EQ(FindWindowEx(parent, second, "ResizedChild", nullptr), nullptr);
  // The whole class name has to match: "Resized" passes over first, whose class merely begins with
  // it.
  EXPECT_EQ(FindWindowEx(parent, nullptr, "Resized", nullptr), other);
  EXPECT_EQ(FindWindowEx(parent, nullptr, nullptr, nullptr), first);
  EXPECT_EQ(FindWindowEx(first, nullptr, nullptr, nullptr), nullptr) << "no children";
  EXPECT_EQ(FindWindowEx(parent, parent, nullptr, nullptr), nullptr) << "not a child of it";
  EXPECT_EQ(FindWindowEx(nullptr, nullptr, "Resized", nullptr), parent) << "top level";
  // A destroyed child must drop out of the search, so nothing is left after first.
  DestroyWindow(second);
  EXPECT_EQ(FindWindowEx(parent, first, "ResizedChild", nullptr), nullptr);
}

}  // namespace
