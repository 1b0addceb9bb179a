// A window drawn straight into memory that its backend lends: the window's pixels live there,
// the backend is told before anything draws into them, and a frame copied in whole rows goes out
// with the band of rows that differ from the last one, anything else drawn as a whole picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/layer/headless/headless_backend.h"
#include "platform/layer/layer.h"
#include "platform/layer/testing.h"
#include "tests/support/dib_info.h"

namespace {

constexpr int kWidth = 8, kHeight = 6;

struct Shown {
  const std::uint32_t* pixels;
  bool rowsKnown;
  int first, end;
};

class LendingBackend : public layer::HeadlessBackend {
 public:
  LendingBackend() : HeadlessBackend(64, 48, std::vector<std::uint32_t>(64 * 48, 0)) {}

  std::uint32_t* LendSurfaceMemory(layer::SurfaceId, int width, int height) override {
    memory.assign(static_cast<std::size_t>(width) * height, 0xDEADBEEF);
    return memory.data();
  }
  void BeginDrawing(layer::SurfaceId) override { ++drawingsBegun; }
  void ShowSurfaceRows(layer::SurfaceId, const std::uint32_t* pixels, int, int, int first,
                       int end) override {
    shown.push_back(Shown{pixels, true, first, end});
  }
  void ShowSurface(layer::SurfaceId, const std::uint32_t* pixels, int, int height) override {
    shown.push_back(Shown{pixels, false, 0, height});
  }

  std::vector<std::uint32_t> memory;
  int drawingsBegun = 0;
  std::vector<Shown> shown;
};

class LentWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    layer::testing::Reset();
    layer::SetBackend(&backend_);
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = DefWindowProc;
    windowClass.hInstance = layer::ProgramInstance();
    windowClass.lpszClassName = "Lent";
    ASSERT_NE(RegisterClass(&windowClass), 0);
    window_ = CreateWindowEx(0, "Lent", "Lent", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                             nullptr, nullptr, layer::ProgramInstance(), nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    layer::testing::Reset();
    layer::SetBackend(nullptr);
  }

  // Copies `frame` (top row first) onto the window and shows it, as the saver paints a frame;
  // with `blitFirst`, after a BitBlt onto it in the same paint.
  void Present(const std::vector<std::uint32_t>& frame, bool blitFirst = false) {
    const BITMAPINFO info = DibInfo(kWidth, -kHeight);
    HDC dc = GetDC(window_);
    if (blitFirst) {
      HDC memoryDc = CreateCompatibleDC(dc);
      HBITMAP bitmap = CreateCompatibleBitmap(dc, 1, 1);
      HGDIOBJ old = SelectObject(memoryDc, bitmap);
      ASSERT_TRUE(BitBlt(dc, 0, 0, 1, 1, memoryDc, 0, 0, SRCCOPY));
      SelectObject(memoryDc, old);
      DeleteObject(bitmap);
      DeleteDC(memoryDc);
    }
    ASSERT_EQ(SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, frame.data(), &info,
                                DIB_RGB_COLORS),
              kHeight);
    ReleaseDC(window_, dc);
  }

  LendingBackend backend_;
  HWND window_ = nullptr;
};

TEST_F(LentWindow, KeepsItsPixelsInTheLentMemory) {
  ASSERT_EQ(backend_.memory.size(), static_cast<std::size_t>(kWidth * kHeight));
  // The window's pixels so far (black) moved into the lent memory.
  EXPECT_EQ(backend_.memory, std::vector<std::uint32_t>(kWidth * kHeight, 0));
  std::vector<std::uint32_t> frame(kWidth * kHeight);
  for (std::size_t index = 0; index < frame.size(); ++index) {
    frame[index] = static_cast<std::uint32_t>(index * 0x010203);
  }
  const int begunBefore = backend_.drawingsBegun;
  Present(frame);
  EXPECT_GT(backend_.drawingsBegun, begunBefore) << "drawn without the backend knowing";
  EXPECT_EQ(backend_.memory, frame);
  EXPECT_EQ(layer::testing::WindowPixels(window_), frame);
  ASSERT_FALSE(backend_.shown.empty());
  EXPECT_EQ(backend_.shown.back().pixels, backend_.memory.data());
}

TEST_F(LentWindow, FramesGoOutWithTheBandOfRowsThatChanged) {
  std::vector<std::uint32_t> frame(kWidth * kHeight, 0x123456);
  struct Step {
    const char* what;
    int changedRow;  // -1: none; kHeight: every row
    bool blitFirst;  // something other than a whole-row copy drawn in the same paint
    bool rowsKnown;
    int first, end;
  };
  const Step steps[] = {
      {"first_frame", kHeight, false, true, 0, kHeight},
      {"same_frame", -1, false, true, 0, 0},
      {"one_row", 3, false, true, 3, 4},
      {"same_again", -1, false, true, 0, 0},
      {"last_row", kHeight - 1, false, true, kHeight - 1, kHeight},
      {"after_a_blit", -1, true, false, 0, kHeight},
  };
  for (const Step& step : steps) {
    if (step.changedRow == kHeight) {
      for (std::uint32_t& pixel : frame) pixel ^= 0x010101;
    } else if (step.changedRow >= 0) {
      frame[static_cast<std::size_t>(step.changedRow) * kWidth + 2] ^= 0xFF;
    }
    const std::size_t before = backend_.shown.size();
    Present(frame, step.blitFirst);
    ASSERT_EQ(backend_.shown.size(), before + 1) << step.what;
    const Shown& shown = backend_.shown.back();
    EXPECT_EQ(shown.rowsKnown, step.rowsKnown) << step.what;
    if (step.first < step.end) {
      EXPECT_EQ(shown.first, step.first) << step.what;
      EXPECT_EQ(shown.end, step.end) << step.what;
    } else {
      EXPECT_GE(shown.first, shown.end) << step.what << ": nothing changed";
    }
    EXPECT_EQ(backend_.memory, frame) << step.what;
  }
}

}  // namespace
