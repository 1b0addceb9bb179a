// The layer's window manager (and its dialog boxes) when memory is short: a call whose allocation
// fails fails (null, FALSE or 0) instead of throwing, leaves nothing half made and works once
// memory is back; the ways out (destroying windows, a request to end) allocate nothing at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "platform/layer/allocation_policy.h"
#include "platform/layer/gdi_user_bridge.h"
#include "tests/support/replacement_allocator.h"
#include "tests/support/headless_fixture.h"

namespace {

// Runs window calls while a replacement allocator refuses memory, and compares the counts of live
// objects and surfaces before and after. Calls that make something are repeated with the first,
// second, third allocation failing and so on, until a run gets through with none refused. Calls
// that end windows run with the very first allocation set to fail and must ask for none. The
// allocator's state outlasts a call, so a test that arms it disarms it again before it goes on.
int Live(layer::ObjectType type) {
  int count = 0;
  layer::ForEachObject(
      type, [](void*, layer::Object*, void* context) { ++*static_cast<int*>(context); }, &count);
  return count;
}

std::size_t LiveSurfaces(const layer::HeadlessBackend& backend) {
  std::size_t alive = 0;
  for (const auto& [id, state] : backend.Surfaces()) alive += state.alive ? 1 : 0;
  return alive;
}

// Long enough that storing it takes an allocation of its own, which gives the failure loop one
// more point to fail.
constexpr char kLongTitle[] = "a title too long for a string's own small buffer";

class WindowsShortOfMemory : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = DefWindowProc;
    windowClass.lpszClassName = "Plain";
    ASSERT_NE(RegisterClass(&windowClass), 0);
    parent = CreateWindowEx(0, "Plain", "", WS_POPUP | WS_VISIBLE, 2, 2, 10, 8, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // Painted already: a modal loop under test serves no other window's paint.
    ASSERT_TRUE(ValidateRect(parent, nullptr));
  }
  void TearDown() override {
    // Comes first, so that a test left early by a failed ASSERT does not leave the teardown short
    // of memory.
    replacement_allocator::Disarm();
    HeadlessTest::TearDown();
  }

  HWND parent = nullptr;
};

// Each call makes something and, when it succeeds, gives it back; true when it succeeded.
struct Call {
  const char* name;
  std::function<bool()> run;
};

TEST_F(WindowsShortOfMemory, EveryFailedAllocationIsAFailedCallAndNothingIsLeftHalfMade) {
  int classes = 0;
  char className[32] = {};
  HWND timed =
      CreateWindowEx(0, "Plain", "", WS_POPUP, 0, 0, 4, 4, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(timed, nullptr);
  const Call calls[] = {
      {"RegisterClassA",
       [&] {
         std::snprintf(className, sizeof className, "Class%d", ++classes);
         WNDCLASS windowClass{};
         windowClass.lpfnWndProc = DefWindowProc;
         windowClass.lpszClassName = className;
         // Half-registered, it would refuse the name next time.
         return RegisterClass(&windowClass) != 0;
       }},
      {"CreateWindowExA of a visible top-level window",
       [] {
         HWND made = CreateWindowEx(0, "Plain", kLongTitle, WS_POPUP | WS_VISIBLE, 0, 0, 6, 5,
                                    nullptr, nullptr, nullptr, nullptr);
         return made != nullptr && DestroyWindow(made) != FALSE;
       }},
      {"CreateWindowExA of a visible child",
       [this] {
         HWND made = CreateWindowEx(0, "Plain", kLongTitle, WS_CHILD | WS_VISIBLE, 1, 1, 4, 3,
                                    parent, nullptr, nullptr, nullptr);
         return made != nullptr && DestroyWindow(made) != FALSE;
       }},
      {"SetTimer", [&] { return SetTimer(timed, 5, 30, nullptr) != 0 && KillTimer(timed, 5); }},
      {"WM_SETTEXT",
       [this] {
         return SendMessage(parent, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kLongTitle)) != FALSE;
       }},
      {"LoadIconA",
       [] { return LoadIcon(layer::ProgramInstance(), MAKEINTRESOURCE(101)) != nullptr; }},
      {"DialogBoxParamA",
       [] {
         // Ends the dialog from WM_INITDIALOG, so the modal loop returns without any input.
         // Getting 42 back shows that the dialog really opened and ended this way.
         const DLGPROC endAtOnce = [](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
           if (message == WM_INITDIALOG) EndDialog(dialog, 42);
           return FALSE;
         };
         return DialogBoxParam(layer::ProgramInstance(), MAKEINTRESOURCE(2003), nullptr, endAtOnce,
                               0) == 42;
       }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    const int windows = Live(layer::ObjectType::Window);
    const int icons = Live(layer::ObjectType::Icon);
    const std::size_t surfaces = LiveSurfaces(*backend);
    // A call that makes 3 allocations fails in rounds 1 to 3 and gets through in round 4, where
    // nothing is hit and the loop ends. The counts to compare with were taken once, before round
    // 1, so a leftover from one round is not taken for the normal state in the next.
    for (std::size_t failing = 1;; ++failing) {
      const auto [succeeded, threw, hit] = replacement_allocator::RunWithFailure(failing, call.run);
      ASSERT_FALSE(threw) << "allocation " << failing << " failed and the call threw";
      EXPECT_EQ(Live(layer::ObjectType::Window), windows) << "allocation " << failing;
      EXPECT_EQ(LiveSurfaces(*backend), surfaces) << "allocation " << failing;
      if (!hit) {
        EXPECT_TRUE(succeeded) << "with memory enough";
        EXPECT_GT(failing, 1u) << "the call allocated nothing: the test would show nothing";
        break;
      }
      EXPECT_FALSE(succeeded) << "allocation " << failing << " failed, yet the call succeeded";
      // Checked only after a failure: the LoadIconA run that succeeds does not destroy its icon.
      EXPECT_EQ(Live(layer::ObjectType::Icon), icons) << "allocation " << failing;
    }
  }
}

// A window whose pixels are within the largest but more than memory holds fails as a call.
TEST_F(WindowsShortOfMemory, AWindowLargerThanMemoryIsAFailedCall) {
  constexpr std::size_t kLimit = std::size_t{64} << 20;  // the machine has 64 MiB to give
  const int windows = Live(layer::ObjectType::Window);
  // At 4 bytes a pixel these need 2 GiB and 256 MiB, both above the 64 MiB limit.
  for (const auto& [width, height] : {std::pair{32768, 16384}, std::pair{8192, 8192}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    // Clears an older code, so that the one checked below cannot be left from an earlier call.
    SetLastError(0);
    replacement_allocator::Arm(0, kLimit);
    HWND window = CreateWindowEx(0, "Plain", "", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                                 nullptr, nullptr, nullptr, nullptr);
    const std::size_t largest = replacement_allocator::LargestRequest();
    replacement_allocator::Disarm();
    EXPECT_EQ(window, nullptr);
    // A request at least this large shows that the call got as far as asking for the pixels and
    // was not turned down by a size check before that.
    EXPECT_GE(largest, static_cast<std::size_t>(width) * height * 4) << "it tried";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(Live(layer::ObjectType::Window), windows);
  }
}

// What ends windows and the program must work when memory has run out.
TEST_F(WindowsShortOfMemory, TheWaysOutAllocateNothing) {
  const struct {
    const char* name;
    std::function<void(HWND top)> run;
  } ways[] = {
      {"DestroyWindow", [](HWND top) { EXPECT_TRUE(DestroyWindow(top)); }},
      {"a request to end",
       [this](HWND) {
         layer::Event end;
         end.kind = layer::EventKind::Terminate;
         // Queued while the allocator is armed, so handing over the request has to work without
         // memory too, as does the loop that handles it. That loop ends when GetMessage returns 0.
         backend->QueueEvent(end);
         MSG message{};
         while (GetMessage(&message, nullptr, 0, 0)) DispatchMessage(&message);
         EXPECT_EQ(Live(layer::ObjectType::Window), 0) << "every window was closed";
       }},
      {"InvalidateRect of every window",
       [](HWND) { EXPECT_TRUE(InvalidateRect(nullptr, nullptr, TRUE)); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    // Made anew in each round and before arming, since the first two ways destroy it. Its three
    // children give the ways more than a single window to go through.
    HWND top = CreateWindowEx(0, "Plain", "", WS_POPUP | WS_VISIBLE, 0, 0, 8, 8, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(CreateWindowEx(0, "Plain", "", WS_CHILD | WS_VISIBLE, i, i, 2, 2, top, nullptr,
                               nullptr, nullptr),
                nullptr);
    }
    replacement_allocator::Arm(1);
    way.run(top);
    const std::size_t requests = replacement_allocator::Requests();
    replacement_allocator::Disarm();
    EXPECT_EQ(requests, 0u);
  }
}

// The queue grows by blocks; a post that needs one when memory is out fails, and what was posted
// before it stays, in order.
TEST_F(WindowsShortOfMemory, APostThatFindsNoRoomFailsAndTheQueueStaysWhole) {
  // WM_PAINT comes again as long as a window has an invalid area, and PM_REMOVE does not clear
  // that, so without ValidateRect this loop would not end.
  MSG message{};
  while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) ValidateRect(message.hwnd, nullptr);
  replacement_allocator::Arm(1);
  WPARAM posted = 0;
  bool refused = false, threw = false;
  try {
    // Posts carry their own number in wParam. If there were room for 64, numbers 0 to 63 would be
    // accepted and the next refused; 1000 ends the loop should no post be refused.
    while (posted < 1000 && !refused) {
      if (PostMessage(parent, WM_NULL, posted, 0)) {
        ++posted;
      } else {
        refused = true;
      }
    }
  } catch (...) {
    // Kept as a flag, so that the allocator is disarmed before the test can stop.
    threw = true;
  }
  replacement_allocator::Disarm();
  ASSERT_FALSE(threw);
  ASSERT_TRUE(refused) << "the queue never grew";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  for (WPARAM expected = 0; expected < posted; ++expected) {
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.wParam, expected);
  }
  // The refused post must leave nothing behind, so the queue is empty after the accepted ones.
  EXPECT_FALSE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(PostMessage(parent, WM_NULL, 0, 0)) << "with memory back";
}

}  // namespace
