// The X11 backend under our layer, in this process: a captioned window is shown and reachable
// by keys and clicks without a window manager, as the About box needs; a surface is not cleared
// when it is mapped; a window that the saver shows in tells when someone else resizes it.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/layer/layer.h"
#include "platform/layer/testing.h"
#include "platform/layer/x11/x11_backend.h"

// Xlib after GoogleTest and the layer: its macros (None, Expose) would break their headers.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/support/x11_test_support.h"

namespace {

struct Seen {
  UINT message;
  WPARAM wParam;
};
std::vector<Seen> seen;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_LBUTTONDOWN) seen.push_back(Seen{message, wParam});
  return DefWindowProc(window, message, wParam, lParam);
}

class CaptionedWindowOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (x11test::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(server_.Start(400, 300, error)) << error;
    backend_ = layer::X11Backend::Open(server_.name(), {"zorvan-test", "ZorvanTest"}, error);
    ASSERT_NE(backend_, nullptr) << error;
    layer::testing::Reset();
    layer::SetBackend(backend_.get());
    seen.clear();
  }
  void TearDown() override {
    layer::testing::Reset();
    layer::SetBackend(nullptr);
  }

  // Runs the layer's queue until `done` or a few seconds have passed.
  bool Pump(const std::function<bool()>& done) {
    return x11test::Eventually(10000, [&] {
      MSG message;
      while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);
      return done();
    });
  }

  x11test::XServer server_;
  std::unique_ptr<layer::X11Backend> backend_;
};

TEST_F(CaptionedWindowOnX, IsShownWhereAskedAndGetsKeysAndClicksWithoutAWindowManager) {
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = RecordingProc;
  windowClass.hInstance = layer::ProgramInstance();
  windowClass.lpszClassName = "CaptionedTest";
  windowClass.hbrBackground = CreateSolidBrush(RGB(0, 128, 255));
  ASSERT_NE(RegisterClass(&windowClass), 0);
  HWND window = CreateWindowEx(0, "CaptionedTest", "About", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100,
                               100, 200, 100, nullptr, nullptr, layer::ProgramInstance(), nullptr);
  ASSERT_NE(window, nullptr);
  Display* display = server_.display();
  Window shown = 0;
  ASSERT_TRUE(Pump([&] {
    const std::vector<Window> windows = x11test::WindowsOfClass(display, "CaptionedTest");
    if (!windows.empty()) shown = windows.front();
    return shown != 0;
  }));
  EXPECT_EQ(x11test::WindowName(display, shown), "About");
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, shown, &attributes);
  EXPECT_EQ(attributes.x, 100);
  EXPECT_EQ(attributes.y, 100);
  EXPECT_FALSE(attributes.override_redirect);
  ASSERT_TRUE(Pump([&] {
    const Picture picture = x11test::Screenshot(display, shown);
    return !picture.pixels.empty() && picture.pixels[0] == 0x0080FF;
  }));
  // The keyboard comes to it: nobody else gives a new window the focus here.
  ASSERT_TRUE(Pump([&] {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == shown;
  }));

  for (KeySym key : {XK_Escape, XK_Return}) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
  }
  XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, 150, 150);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  ASSERT_TRUE(Pump([] { return seen.size() >= 3; }));
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(seen[0].wParam, static_cast<WPARAM>(VK_ESCAPE));
  EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(seen[1].wParam, static_cast<WPARAM>(VK_RETURN));
  EXPECT_EQ(seen[2].message, static_cast<UINT>(WM_LBUTTONDOWN));
  DestroyWindow(window);
}

// The saver erases nothing before its first frame, so the server must not either: what was on
// the screen stays there until the first frame replaces it.
TEST(SurfaceOnX, IsNotClearedWhenItAppears) {
  if (x11test::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
  constexpr int kWidth = 320, kHeight = 240;
  x11test::XServer server;
  std::string error;
  ASSERT_TRUE(server.Start(kWidth, kHeight, error)) << error;
  Display* display = server.display();
  const Picture picture = x11test::MakePicture(kWidth, kHeight, 1);
  x11test::PaintRoot(display, picture);
  std::unique_ptr<layer::X11Backend> backend =
      layer::X11Backend::Open(server.name(), {"zorvan-test", "ZorvanTest"}, error);
  ASSERT_NE(backend, nullptr) << error;

  layer::SurfaceSpec surfaceSpec;
  surfaceSpec.width = kWidth;
  surfaceSpec.height = kHeight;
  surfaceSpec.className = "Uncleared";
  surfaceSpec.title = "Uncleared";
  ASSERT_NE(backend->CreateSurface(surfaceSpec), 0u);
  Window shown = 0;
  ASSERT_TRUE(x11test::Eventually(10000, [&] {
    const std::vector<Window> windows = x11test::WindowsOfClass(display, "Uncleared");
    if (!windows.empty()) shown = windows.front();
    return shown != 0;
  }));
  EXPECT_EQ(Digest(x11test::Screenshot(display, shown)), Digest(picture));
}

enum class Shown { AdoptedWindow, HostWindow };

class ResizedByOthers : public ::testing::TestWithParam<Shown> {};

// A move alone is no resize; a resize arrives with the new size (steps that come together, as
// the latest one).
TEST_P(ResizedByOthers, ReportsTheNewSize) {
  if (x11test::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
  x11test::XServer server;
  std::string error;
  ASSERT_TRUE(server.Start(640, 480, error)) << error;
  Display* display = server.display();
  std::unique_ptr<layer::X11Backend> backend =
      layer::X11Backend::Open(server.name(), {"zorvan-test", "ZorvanTest"}, error);
  ASSERT_NE(backend, nullptr) << error;

  Window window = 0;
  layer::SurfaceId surface = 0;
  if (GetParam() == Shown::AdoptedWindow) {
    window = x11test::MakeWindow(display, 10, 10, 200, 150);
    int x = 0, y = 0, width = 0, height = 0;
    surface = backend->AdoptWindow(window, x, y, width, height, error);
    ASSERT_NE(surface, 0u) << error;
  } else {
    surface = backend->CreateHostWindow(0, 0, 200, 150, false, "Host");
    ASSERT_NE(surface, 0u);
    ASSERT_TRUE(x11test::Eventually(10000, [&] {
      const std::vector<Window> windows = x11test::WindowsOfClass(display, "ZorvanTest");
      if (!windows.empty()) window = windows.front();
      return window != 0;
    }));
  }
  XMoveWindow(display, window, 30, 40);
  XResizeWindow(display, window, 260, 170);
  XResizeWindow(display, window, 300, 180);
  XSync(display, False);

  std::vector<layer::Event> resizes;
  const std::int64_t giveUp = backend->NowMilliseconds() + 10000;
  while (backend->NowMilliseconds() < giveUp &&
         (resizes.empty() || resizes.back().width != 300 || resizes.back().height != 180)) {
    layer::Event event;
    if (!backend->WaitEvent(backend->NowMilliseconds() + 50, event)) continue;
    if (event.kind == layer::EventKind::SurfaceResized) resizes.push_back(event);
  }
  ASSERT_FALSE(resizes.empty());
  EXPECT_EQ(resizes.back().width, 300);
  EXPECT_EQ(resizes.back().height, 180);
  for (const layer::Event& resize : resizes) {
    EXPECT_EQ(resize.surface, surface);
    // Each report is a new size: the move alone reported nothing.
    EXPECT_TRUE((resize.width == 260 && resize.height == 170) ||
                (resize.width == 300 && resize.height == 180))
        << resize.width << "x" << resize.height;
  }
  EXPECT_LE(resizes.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Windows, ResizedByOthers,
                         ::testing::Values(Shown::AdoptedWindow, Shown::HostWindow),
                         [](const auto& info) {
                           return info.param == Shown::AdoptedWindow ? "adopted" : "host_window";
                         });

}  // namespace
