// The wrapper's commonest calls with a literal 0 for black, written as callers write them: built
// here against our layer (the tests check what they make) and, in a test of its own, by MinGW
// against <windows.h>.
#include "tests/gdi/literal_zero_calls.h"

HGDIOBJ MakeBlackPenWithLiteralZero(HDC dc) {
  GdiObject pen(dc, PS_SOLID, 1, 0);
  return pen.Detach();
}

HGDIOBJ MakeBlackBrushWithLiteralZero(HDC dc) {
  GdiObject brush(dc, 0);
  return brush.Detach();
}

HGDIOBJ MakeBrushWithColourVariable(HDC dc, COLORREF colour) {
  GdiObject brush(dc, colour);
  return brush.Detach();
}

HGDIOBJ MakeBrushWithRgb(HDC dc) {
  GdiObject brush(dc, RGB(1, 2, 3));
  return brush.Detach();
}

HGDIOBJ MakeBitmapOfContext(HDC dc, HDC compatible) {
  GdiObject bitmap(dc, compatible, 4, 3);
  return bitmap.Detach();
}

HGDIOBJ AttachBrush(HDC dc, HBRUSH handle) {
  GdiObject brush(dc, handle);
  return brush.Detach();
}
