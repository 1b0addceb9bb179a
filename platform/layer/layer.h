// What a host program uses of our layer, besides the Windows names and the backend interface.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/layer/backend.h"
#include "platform/layer/win32.h"

namespace layer {

// A window of another program, known to us by its backend surface: the parent of a preview.
// With a `procedure`, the host hears what happens to it (WM_SIZE when someone resizes it).
HWND AdoptSurface(SurfaceId surface, const RECT& rectOnScreen, WNDPROC procedure = nullptr);
// The backend surface that shows a window; 0 when it has none.
SurfaceId SurfaceOfWindow(HWND window);
// The calendar time that the program's time() answers; without it, the real time.
void SetCalendarTime(std::optional<std::int64_t> seconds);
// The instance handle of the program.
HINSTANCE ProgramInstance();

}  // namespace layer
