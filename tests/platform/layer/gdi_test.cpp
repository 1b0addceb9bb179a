// The layer's GDI where it must answer as Windows does: MulDiv's rounding and overflow, the pen
// styles and face names that creation takes, what GetObject tells of pens and brushes.
#include <gtest/gtest.h>

#include <climits>
#include <string>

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
  for (const auto& c : cases) {
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result)
        << c.number << " * " << c.numerator << " / " << c.denominator;
  }
}

class LayerGdi : public HeadlessTest {};

TEST_F(LayerGdi, CreatePenTakesEveryStyleUpToInsideFrame) {
  const struct {
    int style;
    bool made;
  } cases[] = {
      {PS_SOLID, true}, {PS_DASH, true},        {2, true},  {3, true},   {4, true},
      {PS_NULL, true},  {PS_INSIDEFRAME, true}, {7, false}, {-1, false}, {99, false},
  };
  for (const auto& c : cases) {
    HPEN pen = CreatePen(c.style, 3, RGB(1, 2, 3));
    EXPECT_EQ(pen != nullptr, c.made) << "style " << c.style;
    if (pen == nullptr) continue;
    EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));
    EXPECT_TRUE(DeleteObject(pen));
  }
}

TEST_F(LayerGdi, CreateFontCutsALongFaceNameToWhatLogfontHolds) {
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
    EXPECT_EQ(std::string(logFont.lfFaceName), c.kept);
    EXPECT_TRUE(DeleteObject(font));
  }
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
  EXPECT_EQ(GetObjectA(pen, 0, nullptr), static_cast<int>(sizeof logPen));
  EXPECT_EQ(GetObjectA(pen, sizeof logPen - 1, &logPen), 0);
  ASSERT_EQ(GetObjectA(pen, sizeof logPen, &logPen), static_cast<int>(sizeof logPen));
  EXPECT_EQ(logPen.lopnStyle, static_cast<UINT>(PS_INSIDEFRAME));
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
    DeleteObject(c.brush);
  }
}

}  // namespace
