// The layer's GDI where it must answer as Windows does: MulDiv's rounding and overflow, the pen
// styles and face names that creation takes, what GetObject tells of pens and brushes, and
// BitBlt between pictures of either row order and from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/dib_info.h"
#include "tests/support/headless_fixture.h"

namespace {

TEST(MulDiv, RoundsHalfAwayFromZeroAndGivesMinusOneWhenTheResultDoesNotFit) {
  const struct {
    int number, numerator, denominator, result;
  } cases[] = {
      {10, 3, 4, 8},                   // 7.5 rounds up
      {-10, 3, 4, -8},                 // -7.5 rounds down
      {10, -3, -4, 8},                 // both signs turned
      {7, 13, 8, 11},                  // 11.375
      {12, 96, 72, 16},                // 12 points at 96 dots per inch
      {5, 1, 0, -1},                   // no divisor
      {INT_MAX, 2, 2, INT_MAX},        // the product is wide: no overflow on the way
      {INT_MAX, 2, 1, -1},             // too large
      {INT_MIN, 2, 1, -1},             // too small
      {-INT_MAX, 1, 1, -INT_MAX},      // the smallest result
      {INT_MIN, 1, 1, -1},             // INT_MIN is out of range, as on Windows
      {INT_MIN, 1, -1, -1},            // and so is its negation
      {-1610612736, 96, 72, -1},       // exactly INT_MIN on the way to a font height
      {1610612736, 96, 72, -1},        // exactly one past INT_MAX
      {INT_MIN, 72, 96, -1610612736},  // in range
  };
  // The products need 64 bits on the way: -1610612736 * 96 / 72 is exactly -2147483648, which fits
  // an int and is still expected to give -1, while INT_MIN * 72 / 96 gives -1610612736.
  for (const auto& c : cases) {
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result)
        << c.number << " * " << c.numerator << " / " << c.denominator;
  }
}

// The tests that create GDI objects run on the headless fixture; MulDiv above is plain arithmetic
// and does without it.
class LayerGdi : public HeadlessTest {};

TEST_F(LayerGdi, CreatePenTakesEveryStyleUpToInsideFrame) {
  const struct {
    int style;
    bool made;
  } cases[] = {
      {PS_SOLID, true}, {PS_DASH, true},        {2, true},  {3, true},   {4, true},
      {PS_NULL, true},  {PS_INSIDEFRAME, true}, {7, false}, {-1, false}, {99, false},
  };
  // The accepted styles are the run from PS_SOLID (0) to PS_INSIDEFRAME (6), the literals 2 to 4
  // being the dotted ones between; 7 is the first value past the end and -1 the last before the
  // start.
  for (const auto& c : cases) {
    HPEN pen = CreatePen(c.style, 3, RGB(1, 2, 3));
    EXPECT_EQ(pen != nullptr, c.made) << "style " << c.style;
    // A refused style leaves no pen to inspect or delete.
    if (pen == nullptr) continue;
    EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));
    EXPECT_TRUE(DeleteObject(pen));
  }
}

TEST_F(LayerGdi, CreateFontCutsALongFaceNameToWhatLogfontHolds) {
  // lfFaceName has room for 32 characters with the terminator, so 31 is the longest name kept
  // whole and name31 + "x" the shortest one cut.
  const std::string name31(31, 'n');
  const struct {
    std::string given;
    std::string kept;
  } cases[] = {
      {"Arial", "Arial"},
      {"", ""},
      {name31, name31},
      {name31 + "x", name31},
      {name31 + "xyz and more words", name31},
      {std::string(300, 'w'), std::string(31, 'w')},
  };
  for (const auto& c : cases) {
    HFONT font =
        CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, c.given.c_str());
    ASSERT_NE(font, nullptr) << c.given;
    LOGFONTA logFont{};
    ASSERT_EQ(GetObjectA(font, sizeof logFont, &logFont), static_cast<int>(sizeof logFont));
    // Building the string reads up to the terminator, so this also depends on a cut name still
    // ending in a null within the array.
    EXPECT_EQ(std::string(logFont.lfFaceName), c.kept);
    EXPECT_TRUE(DeleteObject(font));
  }
  // A null face name is accepted and reads back as the empty name, just as "" does.
  HFONT unnamed = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, nullptr);
  ASSERT_NE(unnamed, nullptr);
  LOGFONTA logFont{};
  ASSERT_EQ(GetObjectA(unnamed, sizeof logFont, &logFont), static_cast<int>(sizeof logFont));
  EXPECT_STREQ(logFont.lfFaceName, "");
  EXPECT_TRUE(DeleteObject(unnamed));
}

TEST_F(LayerGdi, GetObjectDescribesPensAndBrushes) {
  HPEN pen = CreatePen(PS_INSIDEFRAME, 4, RGB(10, 20, 30));
  LOGPEN logPen{};
  // A null buffer asks for the size needed, and nothing is written.
  EXPECT_EQ(GetObjectA(pen, 0, nullptr), static_cast<int>(sizeof logPen));
  // A buffer one byte short is refused with 0 instead of being filled in part.
  EXPECT_EQ(GetObjectA(pen, sizeof logPen - 1, &logPen), 0);
  ASSERT_EQ(GetObjectA(pen, sizeof logPen, &logPen), static_cast<int>(sizeof logPen));
  EXPECT_EQ(logPen.lopnStyle, static_cast<UINT>(PS_INSIDEFRAME));
  // lopnWidth is a POINT of which only x carries the pen's width.
  EXPECT_EQ(logPen.lopnWidth.x, 4);
  EXPECT_EQ(logPen.lopnColor, RGB(10, 20, 30));
  EXPECT_TRUE(DeleteObject(pen));

  const struct {
    HBRUSH brush;
    UINT style;
    COLORREF colour;
  } cases[] = {
      {CreateSolidBrush(RGB(1, 2, 3)), BS_SOLID, RGB(1, 2, 3)},
      {static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), BS_SOLID, RGB(0, 0, 0)},
      {static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), BS_NULL, 0},
  };
  for (const auto& c : cases) {
    LOGBRUSH logBrush{};
    ASSERT_EQ(GetObjectA(c.brush, sizeof logBrush, &logBrush), static_cast<int>(sizeof logBrush));
    EXPECT_EQ(logBrush.lbStyle, c.style);
    EXPECT_EQ(logBrush.lbColor, c.colour);
    // The answer goes unchecked because the list mixes a brush made here with stock brushes, which
    // the program does not own.
    DeleteObject(c.brush);
  }
}

// A 32-bit DIB section of the given row order selected into a memory context, each pixel
// distinct.
struct Picture {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  // The bitmap the context came with, kept so that the destructor can put it back.
  HGDIOBJ previous = nullptr;
  // Points into the section's own memory, so it is valid only until the bitmap is deleted.
  std::uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  bool topDown = true;

  Picture(int w, int h, bool top, std::uint32_t seed) : width(w), height(h), topDown(top) {
    const BITMAPINFO info = DibInfo(w, top ? -h : h);
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels = static_cast<std::uint32_t*>(bits);
    dc = CreateCompatibleDC(nullptr);
    previous = SelectObject(dc, bitmap);
    for (int i = 0; i < w * h; ++i) pixels[i] = seed + static_cast<std::uint32_t>(i) * 0x01010101u;
  }
  ~Picture() {
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  // Row y counted from the top.
  std::uint32_t& At(int x, int y) {
    return pixels[static_cast<std::size_t>(topDown ? y : height - 1 - y) * width + x];
  }
};

// What a BitBlt of SRCCOPY leaves in the destination, pixel by pixel: the covered pixels take
// the source pixel at the same offset, black where that lies outside the source; the rest keep
// theirs.
std::vector<std::uint32_t> BlitByPixel(Picture& to, std::vector<std::uint32_t> before,
                                       const std::vector<std::uint32_t>& from, int fromWidth,
                                       int fromHeight, int x, int y, int w, int h, int sx, int sy) {
  // The loops visit just the part of the rectangle inside the destination: x = -2 with w = 14 on a
  // width of 9 gives dx from 0 to 8. `to` is asked only for its size; the changes go into
  // `before`, this function's own copy.
  for (int dy = std::max(y, 0); dy < std::min(y + h, to.height); ++dy) {
    for (int dx = std::max(x, 0); dx < std::min(x + w, to.width); ++dx) {
      // Offsets count from the unclipped corner, so cutting the destination also skips source
      // pixels: with x = -2, y = -1 and sx = sy = 0, destination pixel (0, 0) takes source pixel
      // (2, 1).
      const int fx = sx + dx - x, fy = sy + dy - y;
      const bool inside = fx >= 0 && fx < fromWidth && fy >= 0 && fy < fromHeight;
      // Both vectors are top-down but each has its own row length: to.width for the destination,
      // fromWidth for the source.
      before[static_cast<std::size_t>(dy) * to.width + dx] =
          inside ? from[static_cast<std::size_t>(fy) * fromWidth + fx] : 0;
    }
  }
  return before;
}

// A picture's pixels with row 0 the top one.
std::vector<std::uint32_t> TopDownPixels(Picture& picture) {
  std::vector<std::uint32_t> pixels;
  // Reading through At hides the row order, so pictures stored either way can be compared
  // directly.
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) pixels.push_back(picture.At(x, y));
  }
  return pixels;
}

TEST_F(LayerGdi, BitBltCopiesEveryShapeAsPixelByPixel) {
  const struct {
    const char* what;
    int x, y, w, h, sx, sy;
  } shapes[] = {
      {"the whole picture", 0, 0, 9, 7, 0, 0},
      {"inside, shifted", 2, 1, 4, 3, 3, 2},
      {"one pixel", 5, 6, 1, 1, 0, 0},
      {"one column", 3, 0, 1, 7, 8, 0},
      {"source left of the picture", 1, 1, 6, 4, -3, 0},
      {"source right of the picture", 0, 2, 8, 3, 5, 1},
      {"source above and below", 0, 0, 9, 7, 1, -2},
      {"source wholly outside", 0, 0, 5, 5, 20, 0},
      {"destination cut at its edges", -2, -1, 14, 10, 0, 0},
      {"destination wholly outside", 9, 0, 3, 3, 0, 0},
      {"wider than both", -3, 2, 20, 2, -1, 0},
  };
  // Each shape runs for all four pairings of row order, since a copy between unlike orders must
  // reverse the rows in memory.
  for (const bool fromTop : {true, false}) {
    for (const bool toTop : {true, false}) {
      for (const auto& s : shapes) {
        SCOPED_TRACE(std::string(s.what) + (fromTop ? ", from top-down" : ", from bottom-up") +
                     (toTop ? " to top-down" : " to bottom-up"));
        // Both pictures are made anew for each shape, so no blit shows through in the next. The
        // seeds keep the top bytes apart, 0x10 to 0x37 here and 0xA0 to 0xDE in the destination,
        // so a copied pixel, an untouched one and black (0) cannot be mistaken for one another.
        Picture from(8, 5, fromTop, 0x10203040u);
        Picture to(9, 7, toTop, 0xA0000000u);
        // Worked out before the blit, because it reads the destination's present pixels.
        const std::vector<std::uint32_t> expected =
            BlitByPixel(to, TopDownPixels(to), TopDownPixels(from), from.width, from.height, s.x,
                        s.y, s.w, s.h, s.sx, s.sy);
        // Success is expected even when the source or the destination lies wholly outside; such a
        // call paints black or nothing.
        ASSERT_TRUE(BitBlt(to.dc, s.x, s.y, s.w, s.h, from.dc, s.sx, s.sy, SRCCOPY));
        EXPECT_EQ(TopDownPixels(to), expected);
      }
    }
  }
}

TEST_F(LayerGdi, BitBltWithinOnePictureCopiesAsFromItsFormerPixels) {
  const struct {
    const char* what;
    int x, y, w, h, sx, sy;
  } shapes[] = {
      {"down and right", 1, 2, 6, 4, 0, 0}, {"up and left", 0, 0, 6, 4, 2, 3},
      {"along its row", 2, 1, 6, 3, 0, 1},  {"back along its row", 0, 1, 6, 3, 3, 1},
      {"onto itself", 0, 0, 9, 7, 0, 0},    {"partly outside", 3, 3, 9, 7, -1, -1},
  };
  // Both row orders are tried because moving down the picture means moving forward in memory for
  // one and backward for the other, so the order in which overlapping rows can be copied turns
  // round.
  for (const bool topDown : {true, false}) {
    for (const auto& s : shapes) {
      SCOPED_TRACE(std::string(s.what) + (topDown ? ", top-down" : ", bottom-up"));
      Picture picture(9, 7, topDown, 0x01020304u);
      const std::vector<std::uint32_t> former = TopDownPixels(picture);
      // `former` serves as both the old destination and the source, so the expected pixels never
      // come from one already overwritten. In "down and right", (2, 4) must take the old (1, 2),
      // which a plain copy from the top left would have replaced by then.
      const std::vector<std::uint32_t> expected = BlitByPixel(
          picture, former, former, picture.width, picture.height, s.x, s.y, s.w, s.h, s.sx, s.sy);
      ASSERT_TRUE(BitBlt(picture.dc, s.x, s.y, s.w, s.h, picture.dc, s.sx, s.sy, SRCCOPY));
      EXPECT_EQ(TopDownPixels(picture), expected);
    }
  }
}

// From the screen into bitmaps of either row order, whole rows and part of them, partly off the
// screen: each pixel lands where it belongs, off-screen ones black, the rest untouched.
TEST_F(LayerGdi, BitBltFromTheScreenPutsEveryPixelInItsPlaceInEitherRowOrder) {
  constexpr int kWidth = 10, kHeight = 7;
  constexpr std::uint32_t kUntouched = 0x123456;
  const struct {
    const char* what;
    int x, y, width, height, sourceX, sourceY;
  } cases[] = {
      {"whole rows", 0, 1, kWidth, 5, 3, 2},
      {"part of the rows", 2, 0, 5, kHeight, 1, 4},
      {"whole rows, partly below the screen", 0, 0, kWidth, kHeight, 9, 8},
      {"whole rows, left of the screen", 0, 2, kWidth, 3, -4, 0},
  };
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  for (const bool topDown : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (topDown ? ", top-down" : ", bottom-up"));
      const BITMAPINFO info = DibInfo(kWidth, topDown ? -kHeight : kHeight);
      void* bits = nullptr;
      HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      ASSERT_NE(bitmap, nullptr);
      auto* pixels = static_cast<std::uint32_t*>(bits);
      std::fill(pixels, pixels + kWidth * kHeight, kUntouched);
      HGDIOBJ old = SelectObject(memory, bitmap);
      ASSERT_TRUE(BitBlt(memory, c.x, c.y, c.width, c.height, screen, c.sourceX, c.sourceY,
                         SRCCOPY));
      int wrong = 0;
      for (int y = 0; y < kHeight; ++y) {
        const std::uint32_t* row = pixels + (topDown ? y : kHeight - 1 - y) * kWidth;
        for (int x = 0; x < kWidth; ++x) {
          const bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
          const int sx = c.sourceX + x - c.x, sy = c.sourceY + y - c.y;
          const bool onScreen = sx >= 0 && sx < 16 && sy >= 0 && sy < 12;
          const std::uint32_t expected =
              !inside ? kUntouched : onScreen ? ScreenPixel(sx, sy) & 0xFFFFFF : 0;
          wrong += row[x] != expected;
        }
      }
      EXPECT_EQ(wrong, 0);
      SelectObject(memory, old);
      DeleteObject(bitmap);
    }
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

// A run that reads the screen once lets go of its picture after the whole of it was read: a
// part read first leaves it, a later read finds the screen black.
TEST_F(LayerGdi, AHeadlessScreenForgottenOnceReadWholeReadsBlackAfterwards) {
  backend->ForgetScreenOnceRead();
  std::vector<std::uint32_t> part(4 * 3), whole(16 * 12), again(16 * 12, 1u);
  backend->ReadScreen(2, 1, 4, 3, part.data());
  EXPECT_EQ(part[0], ScreenPixel(2, 1) & 0xFFFFFF) << "a part leaves the picture";
  backend->ReadScreen(0, 0, 16, 12, whole.data());
  EXPECT_EQ(whole[5 * 16 + 7], ScreenPixel(7, 5) & 0xFFFFFF);
  backend->ReadScreen(0, 0, 16, 12, again.data());
  EXPECT_EQ(std::count(again.begin(), again.end(), 0u), 16 * 12) << "forgotten";
}

}  // namespace
