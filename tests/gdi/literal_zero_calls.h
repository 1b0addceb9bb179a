// Functions that make GDI objects through the wrapper's constructors exactly as callers write
// them, and hand the objects over.
#pragma once

#include "gdi/gdi_object.h"

HGDIOBJ MakeBlackPenWithLiteralZero(HDC dc);    // GdiObject pen(dc, PS_SOLID, 1, 0)
HGDIOBJ MakeBlackBrushWithLiteralZero(HDC dc);  // GdiObject brush(dc, 0)
HGDIOBJ MakeBrushWithColourVariable(HDC dc, COLORREF colour);
HGDIOBJ MakeBrushWithRgb(HDC dc);                     // RGB(1, 2, 3)
HGDIOBJ MakeBitmapOfContext(HDC dc, HDC compatible);  // 4x3
HGDIOBJ AttachBrush(HDC dc, HBRUSH handle);
