// The saver procedure's five messages, its creation with the capture and its failure paths.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "engine/frame_set.h"
#include "engine/random_source.h"
#include "platform/scrnsave/screen_saver.h"
#include "tests/support/headless_fixture.h"

namespace {

// Creation seeds the generator from the calendar time, so pinning the time makes the resulting
// state predictable.
constexpr std::int64_t kPinnedTime = 1234567890;
// Differs from the pinned time, so finding it unchanged proves that no seeding took place.
constexpr std::uint32_t kUnseeded = 0xDEADBEEF;

// Drives ScreenSaverProc through real window messages: creating a window of the registered class
// runs its creation code, and the tests then send messages and look at the queue, the global frame
// set and the window's pixels.
class SaverProcedureTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    layer::SetCalendarTime(kPinnedTime);
    randomSource.state = kUnseeded;
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = ScreenSaverProc;
    // With a black class brush, default background erasing would paint, which the procedure has to
    // prevent.
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = "SaverUnderTest";
    ASSERT_NE(RegisterClass(&windowClass), 0);
  }

  // A popup away from the screen's origin: the capture still starts at (0, 0).
  HWND MakeSaverWindow(int width, int height) {
    // The procedure handles WM_CREATE before this returns. If it answers -1, the window is
    // destroyed and the result is null.
    return CreateWindowEx(0, "SaverUnderTest", "saver", WS_POPUP | WS_VISIBLE, 5, 3, width, height,
                          nullptr, nullptr, nullptr, nullptr);
  }

  // Removes messages until it finds the wanted one and discards those before it, so asking for a
  // message that is not queued empties the queue.
  static bool TakePosted(UINT message, MSG* out) {
    MSG found{};
    while (PeekMessage(&found, nullptr, 0, 0, PM_REMOVE)) {
      if (found.message == message) {
        if (out != nullptr) *out = found;
        return true;
      }
      // Removing WM_PAINT does not clear the update region. Without validating, the same paint
      // would come back forever and the loop would not end.
      if (found.message == WM_PAINT) ValidateRect(found.hwnd, nullptr);
    }
    return false;
  }
};

// The pinned time seeds the saver's draws and nothing else: the C library's own clock, which
// the other libraries in the process read, still tells the system's time.
TEST_F(SaverProcedureTest, ThePinnedTimeReachesTheSeedAloneNotTheCLibrarysClock) {
  std::time_t (*const libraryTime)(std::time_t*) = &::time;  // not the program's time()
  const std::time_t before = libraryTime(nullptr);
  HWND window = MakeSaverWindow(4, 3);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(randomSource.state, static_cast<std::uint32_t>(kPinnedTime));
  std::time_t pinned = 0;
  EXPECT_EQ(time(&pinned), kPinnedTime) << "the program's clock is pinned";
  EXPECT_EQ(pinned, kPinnedTime);
  const std::time_t after = libraryTime(nullptr);
  EXPECT_NE(after, kPinnedTime);
  EXPECT_GE(after, before) << "the system's calendar time, not the pinned one";
  EXPECT_GT(after, std::time_t{1600000000}) << "a time of this century, as the system tells it";
  DestroyWindow(window);
}

TEST_F(SaverProcedureTest, CreationCapturesTheScreenFromItsOriginIntoABottomUpSnapshot) {
  HWND window = MakeSaverWindow(4, 3);
  ASSERT_NE(window, nullptr);

  EXPECT_EQ(frameSet.width, 4);
  EXPECT_EQ(frameSet.height, 3);
  const BITMAPINFOHEADER& header = frameSet.header.bmiHeader;
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 4);
  // A positive height means a bottom-up bitmap, whose row 0 is the lowest. Compression 0 is
  // BI_RGB, for which the image size may stay 0.
  EXPECT_EQ(header.biHeight, 3);
  EXPECT_EQ(header.biPlanes, 1);
  EXPECT_EQ(header.biBitCount, 32);
  EXPECT_EQ(header.biCompression, 0u);
  EXPECT_EQ(header.biSizeImage, 0u);
  EXPECT_EQ(header.biClrUsed, 0u);

  // Row 0 is the bottom row of the window: screen row 2. The fourth byte comes back 0.
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      // The expected pixel is counted from the screen's origin, not from the window's position at
      // (5, 3).
      EXPECT_EQ(frameSet.snapshot.pixels[row * 4 + column], ScreenPixel(column, 2 - row) & 0xFFFFFF)
          << "row " << row << " column " << column;
    }
  }
  // Fresh buffers are zero.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(frameSet.work.pixels[i], 0u);
    EXPECT_EQ(frameSet.display.pixels[i], 0u);
  }

  // The capture left the memory context and the registry as it found them, and the snapshot's
  // wrapper still owns its bitmap, bound to nothing.
  EXPECT_EQ(TheSelectionRegistry().Size(), 0u);
  EXPECT_EQ(GetObjectType(frameSet.snapshot.bitmap.Handle()), static_cast<DWORD>(OBJ_BITMAP));
  EXPECT_EQ(frameSet.snapshot.bitmap.DeviceContext(), nullptr);
  EXPECT_EQ(GetObjectType(currentDc), 0u) << "the window's context was given back";

  EXPECT_EQ(timerId, 1u);
  EXPECT_EQ(randomSource.state, static_cast<std::uint32_t>(kPinnedTime));
  MSG first{};
  // Posted messages are retrieved before paint and timer messages that the system generates. A
  // WM_TIMER in first place with id 0, while the running timer has id 1, must therefore have been
  // posted by the creation.
  ASSERT_TRUE(PeekMessage(&first, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(first.message, static_cast<UINT>(WM_TIMER)) << "the first tick does not wait";
  EXPECT_EQ(first.wParam, 0u);
  EXPECT_EQ(first.hwnd, window);
}

// One way for creation to fail. The failing section is counted from 1 in the order snapshot, work,
// display. Two sections are expected whichever one fails, so a failure must not stop the remaining
// ones from being made.
struct CreationFailure {
  const char* name;
  int width, height;
  int failingDibSection;  // 0: none
  int dibSectionsMade;
};

class CreationFailureTest : public SaverProcedureTest,
                            public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(CreationFailureTest, AnswersMinusOneAndNeitherSeedsNorPostsATick) {
  const CreationFailure& failure = GetParam();
  layer::testing::FailDibSection(failure.failingDibSection);
  // The counter is not assumed to start at 0, so only the difference is compared.
  const int before = layer::testing::DibSectionsMade();

  EXPECT_EQ(MakeSaverWindow(failure.width, failure.height), nullptr);

  EXPECT_EQ(layer::testing::DibSectionsMade() - before, failure.dibSectionsMade);
  EXPECT_EQ(randomSource.state, kUnseeded);
  EXPECT_FALSE(TakePosted(WM_TIMER, nullptr));
  // With a zero width or height no section is made, and the snapshot's handle is not checked.
  // Otherwise it must be valid unless the snapshot was the one that failed.
  if (failure.dibSectionsMade > 0) {
    // What was made stays with its wrapper.
    EXPECT_EQ(GetObjectType(frameSet.snapshot.bitmap.Handle()) != 0,
              failure.failingDibSection != 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, CreationFailureTest,
                         ::testing::Values(CreationFailure{"ZeroHeight", 4, 0, 0, 0},
                                           CreationFailure{"ZeroWidth", 0, 3, 0, 0},
                                           CreationFailure{"SnapshotWithoutMemory", 4, 3, 1, 2},
                                           CreationFailure{"WorkWithoutMemory", 4, 3, 2, 2},
                                           CreationFailure{"DisplayWithoutMemory", 4, 3, 3, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first tick is posted independently of the timer, so it arrives even when the timer could not
// be started. Destruction must likewise post the quit message without a timer to stop.
TEST_F(SaverProcedureTest, AFailedTimerStillCreatesAndDestroyStillPostsQuit) {
  layer::testing::FailSetTimer(true);
  HWND window = MakeSaverWindow(4, 3);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(timerId, 0u);
  EXPECT_TRUE(TakePosted(WM_TIMER, nullptr)) << "the posted first tick still comes";

  EXPECT_EQ(SendMessage(window, WM_DESTROY, 0, 0), 0);
  MSG quit{};
  ASSERT_TRUE(TakePosted(WM_QUIT, &quit));
  EXPECT_EQ(quit.wParam, 0u);
}

TEST_F(SaverProcedureTest, DestroyStopsTheTimerAndPostsQuit) {
  HWND window = MakeSaverWindow(4, 3);
  ASSERT_NE(window, nullptr);
  // Sending WM_DESTROY only runs the procedure's handling and leaves the window in place.
  // KillTimer's failure on the next line therefore means that the timer is gone, not the window.
  EXPECT_EQ(SendMessage(window, WM_DESTROY, 0, 0), 0);
  EXPECT_FALSE(KillTimer(window, 1)) << "the timer was already stopped";
  MSG quit{};
  ASSERT_TRUE(TakePosted(WM_QUIT, &quit));
  EXPECT_EQ(quit.wParam, 0u);
}

TEST_F(SaverProcedureTest, PaintPresentsTheWholeDisplayWithItsLastRowAtTheTop) {
  HWND window = MakeSaverWindow(4, 3);
  ASSERT_NE(window, nullptr);
  // Gives every pixel a different value, so a swapped row or column shows.
  for (int i = 0; i < 12; ++i) frameSet.display.pixels[i] = 0x100u * static_cast<Pixel>(i + 1);
  // Even a paint of a small part draws the whole buffer (the system clips it).
  RECT small{0, 0, 1, 1};
  // Clears the update region left from creation, so that only the one-pixel rectangle is pending.
  ValidateRect(window, nullptr);
  InvalidateRect(window, &small, FALSE);
  EXPECT_EQ(SendMessage(window, WM_PAINT, 0, 0), 0);

  const std::vector<std::uint32_t> shown = layer::testing::WindowPixels(window);
  ASSERT_EQ(shown.size(), 12u);
  // Screen rows top first: the window's bottom row is display row 0.
  EXPECT_EQ(shown[2 * 4 + 0], frameSet.display.pixels[0]) << "index 0 is the bottom-left pixel";
  EXPECT_EQ(shown[2 * 4 + 3], frameSet.display.pixels[3]) << "index W-1 is the bottom-right";
  EXPECT_EQ(shown[0], frameSet.display.pixels[8]) << "index W*(H-1) is the top-left";
  for (int row = 0; row < 3; ++row) {
    // Compares 16 bytes, one row of four pixels. Display row r must appear on screen row 2 - r.
    EXPECT_EQ(std::memcmp(&shown[(2 - row) * 4], &frameSet.display.pixels[row * 4], 16), 0);
  }
}

TEST_F(SaverProcedureTest, EveryTimerMessageInvalidatesTheWindowAndDrawsNothing) {
  HWND window = MakeSaverWindow(4, 3);
  ASSERT_NE(window, nullptr);
  // Id 0 is the posted first tick and id 1 the running timer; 77 belongs to neither, and all three
  // must act alike.
  for (WPARAM id : {WPARAM{0}, WPARAM{1}, WPARAM{77}}) {
    // Validating and draining first means that a paint found afterwards can only come from this
    // timer message.
    ValidateRect(window, nullptr);
    TakePosted(WM_NULL, nullptr);  // drains what is queued
    const std::vector<std::uint32_t> before = layer::testing::WindowPixels(window);
    EXPECT_EQ(SendMessage(window, WM_TIMER, id, 0), 0);
    // The timer message must leave the window's pixels alone; showing the new picture is left to
    // the paint it requests.
    EXPECT_EQ(layer::testing::WindowPixels(window), before);
    MSG next{};
    ASSERT_TRUE(PeekMessage(&next, window, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(next.message, static_cast<UINT>(WM_PAINT)) << "timer id " << id;
  }
}

// A non-zero answer tells the system that the background is already erased. Passing the message on
// to the default procedure would fill the window with the class's black brush.
TEST_F(SaverProcedureTest, EraseBackgroundAnswersNonZeroAndDrawsNothing) {
  HWND window = MakeSaverWindow(4, 3);
  ASSERT_NE(window, nullptr);
  const std::vector<std::uint32_t> before = layer::testing::WindowPixels(window);
  HDC dc = GetDC(window);
  const LRESULT answer = SendMessage(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ReleaseDC(window, dc);
  EXPECT_NE(answer, 0);
  EXPECT_EQ(answer, reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH)));
  EXPECT_EQ(layer::testing::WindowPixels(window), before);
}

TEST_F(SaverProcedureTest, OtherMessagesGoToTheDefaultProcedureWithTheirArguments) {
  HWND window = MakeSaverWindow(4, 3);
  ASSERT_NE(window, nullptr);
  char text[16] = {};
  // WM_GETTEXT returns the characters copied without the terminator: 5 for "saver", and 2 when a
  // buffer of 3 must also hold the terminator. Both results depend on the size and the pointer
  // being passed on unchanged.
  EXPECT_EQ(SendMessage(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 5);
  EXPECT_STREQ(text, "saver");
  char shortText[3] = {};
  EXPECT_EQ(SendMessage(window, WM_GETTEXT, sizeof shortText, reinterpret_cast<LPARAM>(shortText)),
            2);
  EXPECT_STREQ(shortText, "sa");
  SendMessage(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window)) << "WM_CLOSE reached the default handling, which destroys";
}

}  // namespace
