// Controls of the layer for tests, all in one place: a fresh start, injected failures, and what
// the layer did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/layer/win32.h"

namespace layer {
namespace testing {

// Every window, context, object, class, posted message and timer gone; the cursor shown again.
void Reset();
// SetTimer answers 0 while this is set.
void FailSetTimer(bool fail);
// The n-th CreateDIBSection from now (counting from 1) fails as when memory runs out; 0: none.
void FailDibSection(int n);
// DIB sections made so far.
int DibSectionsMade();
// The window's client pixels as they were last drawn, top row first, 0x00RRGGBB.
std::vector<std::uint32_t> WindowPixels(HWND window);
// The window whose pixels a backend surface shows.
HWND WindowShownOn(std::uint64_t surface);
// Whether the cursor is hidden (ShowCursor's count below 0).
bool CursorHidden();
// Dialog boxes take their font from here from now on; empty: kDialogFontPath again.
void SetDialogFontPath(const std::string& path);

}  // namespace testing
}  // namespace layer
