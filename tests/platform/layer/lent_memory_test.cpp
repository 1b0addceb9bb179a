// A window drawn straight into memory that its backend lends: the window's pixels live there,
// the backend is told before anything draws into them, and a frame copied in whole rows goes out
// with the band of rows that differ from the last one, anything else drawn as a whole picture.
#include <gtest/gtest.h>

#include <algorithm>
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

// A frame went out as a band of rows [first, end) when `rowsKnown` (none when the band is empty),
// else as a whole picture.
void ExpectBand(const Shown& shown, bool rowsKnown, int first, int end, const char* what) {
  EXPECT_EQ(shown.rowsKnown, rowsKnown) << what;
  if (first < end) {
    EXPECT_EQ(shown.first, first) << what;
    EXPECT_EQ(shown.end, end) << what;
  } else {
    EXPECT_GE(shown.first, shown.end) << what << ": nothing changed";
  }
}

class LendingBackend : public layer::HeadlessBackend {
 public:
  LendingBackend() : HeadlessBackend(64, 48, std::vector<std::uint32_t>(64 * 48, 0)) {}

  std::uint32_t* LendSurfaceMemory(layer::SurfaceId, int width, int height) override {
    memory.assign(static_cast<std::size_t>(width) * height, 0u);
    return memory.data();
  }
  layer::DrawingMemory BeginDrawing(layer::SurfaceId) override {
    ++drawingsBegun;
    return {};
  }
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
  LentWindow() : backend_(own_) {}
  explicit LentWindow(LendingBackend& backend) : backend_(backend) {}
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
    if (blitFirst) BlitBlack(dc, 0, 0, 1, 1);
    ASSERT_EQ(SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, frame.data(), &info,
                                DIB_RGB_COLORS),
              kHeight);
    ReleaseDC(window_, dc);
  }

  // A black bitmap of `width` x `height` blitted onto the window at (`x`, `y`).
  static void BlitBlack(HDC dc, int x, int y, int width, int height) {
    HDC memoryDc = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ old = SelectObject(memoryDc, bitmap);
    EXPECT_TRUE(BitBlt(dc, x, y, width, height, memoryDc, 0, 0, SRCCOPY));
    SelectObject(memoryDc, old);
    DeleteObject(bitmap);
    DeleteDC(memoryDc);
  }

  LendingBackend own_;
  LendingBackend& backend_;
  HWND window_ = nullptr;
};

TEST_F(LentWindow, KeepsItsPixelsInTheLentMemory) {
  ASSERT_EQ(backend_.memory.size(), static_cast<std::size_t>(kWidth * kHeight));
  // Lent memory is black at first, as the window's pixels so far are.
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
    ExpectBand(shown, step.rowsKnown, step.first, step.end, step.what);
    EXPECT_EQ(backend_.memory, frame) << step.what;
  }
}

// A backend that lends the other of two buffers for each frame, as one does whose compositor
// holds the buffer shown: the rows in which the new buffer differs from the picture are stale.
class MovingBackend : public LendingBackend {
 public:
  layer::DrawingMemory BeginDrawing(layer::SurfaceId) override {
    ++drawingsBegun;
    std::vector<std::uint32_t>& from = drawing == 0 ? memory : other;
    std::vector<std::uint32_t>& to = drawing == 0 ? other : memory;
    to.resize(from.size(), 0xDEADBEEF);
    layer::DrawingMemory moved;
    moved.pixels = to.data();
    moved.current = from.data();
    for (int row = 0; row < kHeight; ++row) {
      if (!std::equal(from.begin() + row * kWidth, from.begin() + (row + 1) * kWidth,
                      to.begin() + row * kWidth)) {
        moved.stale[0] = moved.stale[0].With(layer::RowBand{row, row + 1});
      }
    }
    drawing = 1 - drawing;
    return moved;
  }
  const std::vector<std::uint32_t>& Drawn() const { return drawing == 0 ? memory : other; }

  std::vector<std::uint32_t> other;
  int drawing = 0;  // 0: `memory`, 1: `other`
};

class MovingWindow : public LentWindow {
 protected:
  MovingWindow() : LentWindow(moving_) {}
  MovingBackend moving_;
};

// Memory that moves each frame: the window's picture goes along whole, rows copied whole are
// not brought up to date first, and a frame's band is what differs from the picture before.
TEST_F(MovingWindow, ThePictureGoesAlongAndOnlyWhatChangedGoesOut) {
  std::vector<std::uint32_t> frame(kWidth * kHeight, 0x123456);
  for (std::size_t index = 0; index < frame.size(); ++index) frame[index] ^= index;
  enum class Part { None, Blit, Columns };  // drawn over part of some rows instead of a frame
  struct Step {
    const char* what;
    int changedRow;  // -1: none; kHeight: every row
    Part part;
    bool rowsKnown;
    int first, end;
  };
  const Step steps[] = {
      {"first_frame", kHeight, Part::None, true, 0, kHeight},
      {"same_frame", -1, Part::None, true, 0, 0},
      {"one_row", 3, Part::None, true, 3, 4},
      {"same_again", -1, Part::None, true, 0, 0},
      {"a_blit", -1, Part::Blit, false, 0, kHeight},
      {"some_columns", -1, Part::Columns, true, 2, 4},
      {"after_them", 1, Part::None, true, 1, 2},
      {"last_row", kHeight - 1, Part::None, true, kHeight - 1, kHeight},
  };
  for (const Step& step : steps) {
    if (step.changedRow == kHeight) {
      for (std::uint32_t& pixel : frame) pixel ^= 0x010101;
    } else if (step.changedRow >= 0) {
      frame[static_cast<std::size_t>(step.changedRow) * kWidth + 2] ^= 0xFF;
    }
    HDC dc = GetDC(window_);
    if (step.part == Part::Blit) {
      // A black bitmap over columns 1-3 of rows 1 and 2: the rest of those rows comes along.
      BlitBlack(dc, 1, 1, 3, 2);
      for (int row = 1; row < 3; ++row) std::fill_n(frame.begin() + row * kWidth + 1, 3, 0u);
    } else if (step.part == Part::Columns) {
      // Whole rows 2 and 3 but columns 4-6 only.
      const std::vector<std::uint32_t> bits(3 * 2, 0xABCDEF);
      const BITMAPINFO info = DibInfo(3, -2);
      ASSERT_EQ(SetDIBitsToDevice(dc, 4, 2, 3, 2, 0, 0, 0, 2, bits.data(), &info, DIB_RGB_COLORS),
                2);
      for (int row = 2; row < 4; ++row) std::fill_n(frame.begin() + row * kWidth + 4, 3, 0xABCDEFu);
    }
    ReleaseDC(window_, dc);
    if (step.part == Part::None) Present(frame);
    const Shown& shown = moving_.shown.back();
    EXPECT_EQ(shown.pixels, moving_.Drawn().data()) << step.what << ": sent where it was drawn";
    EXPECT_EQ(moving_.Drawn(), frame) << step.what;
    ExpectBand(shown, step.rowsKnown, step.first, step.end, step.what);
    EXPECT_EQ(layer::testing::WindowPixels(window_), frame) << step.what;
  }
}

}  // namespace
