// Between the GDI and USER halves of the layer: what each asks of the other.
#pragma once

#include "platform/layer/gdi_objects.h"
#include "platform/layer/window_object.h"
#include "platform/layer/win32.h"

namespace layer {

// Between the GDI and USER halves of the layer.
HDC CreateWindowDc(HWND window, const RECT* clip);
void DestroyDc(HDC dc);
void ShowWindowPixels(Window& window);  // hands drawn pixels to the backend
void FillWindow(Window& window, COLORREF colour, const RECT& area);
COLORREF BrushColour(HBRUSH brush, bool* hollow);
// Fresh starts of each half, for tests.
void ResetUser();
void ResetGdi();

// CreateDIBSection's count of sections made, and the one that is to fail (0: none), for tests.
struct DibSectionCount {
  int made = 0;
  int untilFailure = 0;
};
extern DibSectionCount dibSectionCount;

}  // namespace layer
