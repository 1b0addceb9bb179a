// The layer's painting: invalidation, the BeginPaint/EndPaint cycle, windows' device contexts,
// and handing what was drawn to the backend.
#include "platform/layer/allocation_policy.h"
#include "platform/layer/gdi_user_bridge.h"
#include "platform/layer/user_state.h"

namespace layer {

// Returns early with `drawn` still set, so what was drawn while the window was hidden or had no
// surface goes out at a later call.
void ShowWindowPixels(Window& window) {
  if (!window.drawn || window.surface == 0 || !window.visible) return;
  window.drawn = false;
  // The row range covers only changes since the last showing, so it is dropped once used.
  if (window.rowsKnown) {
    window.rowsKnown = false;
    CurrentBackend().ShowSurfaceRows(window.surface, window.pixels.data(), Width(window),
                                     Height(window), window.changedTop, window.changedBottom);
    return;
  }
  CurrentBackend().ShowSurface(window.surface, window.pixels.data(), Width(window), Height(window));
}

}  // namespace layer

using namespace layer;

// The rectangle is ignored and the whole window is marked. `needsErase` is only raised here, so a
// later call with `erase` FALSE doesn't cancel an erase already asked for.
BOOL InvalidateRect(HWND handle, const RECT*, BOOL erase) {
  if (handle == nullptr) {
    ForEachWindow([erase](HWND, Window& window) {
      window.needsPaint = true;
      if (erase) window.needsErase = true;
    });
    return TRUE;
  }
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return FALSE;
  window->needsPaint = true;
  if (erase) window->needsErase = true;
  return TRUE;
}

// NextMessage makes WM_PAINT from `needsPaint` and leaves the flag set, so the message keeps
// coming until this call or BeginPaint clears it.
BOOL ValidateRect(HWND handle, const RECT*) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return FALSE;
  window->needsPaint = window->needsErase = false;
  return TRUE;
}

HDC BeginPaint(HWND handle, LPPAINTSTRUCT paint) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr || paint == nullptr) return nullptr;
  const RECT whole{0, 0, Width(*window), Height(*window)};
  HDC dc = CreateWindowDc(handle, &whole);
  const bool erase = window->needsErase;
  // Cleared before WM_ERASEBKGND goes out, so an invalidation made by its handler survives and
  // brings another paint. `erase` holds the old value for the test below.
  window->needsPaint = window->needsErase = false;
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  paint->rcPaint = whole;
  // An answer of 0 means that nobody erased the background, so `fErase` tells the painter to do
  // it.
  if (erase)
    paint->fErase = SendMessageA(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
  return dc;
}

BOOL EndPaint(HWND handle, const PAINTSTRUCT* paint) {
  if (paint == nullptr) return FALSE;
  // The window may be gone by now; the context is still destroyed.
  if (Window* window = FindWindowObject(handle)) ShowWindowPixels(*window);
  DestroyDc(paint->hdc);
  return TRUE;
}

HDC GetDC(HWND handle) {
  if (handle != nullptr && FindWindowObject(handle) == nullptr) return nullptr;
  return CreateWindowDc(handle, nullptr);
}

int ReleaseDC(HWND handle, HDC dc) {
  Dc* context = FindDc(dc);
  // Memory contexts are refused here and stay alive.
  if (context == nullptr || context->kind == DcKind::Memory) return 0;
  if (Window* window = FindWindowObject(handle)) ShowWindowPixels(*window);
  DestroyDc(dc);
  return 1;
}
