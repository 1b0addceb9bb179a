// ScreenSaverProc: the saver window's five messages of its own; all others go to the library.
#include <ctime>

#include "engine/episode.h"
#include "engine/frame_set.h"
#include "engine/random_source.h"
#include "engine/tick.h"
#include "platform/scrnsave/screen_saver.h"

namespace {

PAINTSTRUCT paintStruct;

// Needs currentDc and the filled frameSet.header. If the section can't be created, bits stays
// null, and OnCreate tests the pixels for that.
void MakeBuffer(FrameBuffer& buffer) {
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(currentDc, &frameSet.header, DIB_RGB_COLORS, &bits, nullptr, 0);
  buffer.pixels = static_cast<Pixel*>(bits);
  buffer.bitmap.Attach(nullptr, bitmap);
}

LRESULT OnCreate(HWND window) {
  timerId = SetTimer(window, 1, kTickMilliseconds, nullptr);
  currentDc = GetDC(window);
  HDC screenDc = GetDC(nullptr);
  HDC memoryDc = CreateCompatibleDC(screenDc);

  RECT rect{};
  GetWindowRect(window, &rect);
  frameSet.width = rect.right - rect.left;
  frameSet.height = rect.bottom - rect.top;

  bool made = frameSet.width != 0 && frameSet.height != 0;
  if (made) {
    BITMAPINFOHEADER& header = frameSet.header.bmiHeader;
    header.biSize = 40;
    header.biWidth = frameSet.width;
    // A positive height makes the bitmap bottom-up: row 0 in memory is the lowest on screen, and
    // row y starts at pixel y × width, since 32-bit rows have no padding.
    header.biHeight = frameSet.height;
    header.biClrUsed = 0;
    header.biPlanes = 1;
    header.biBitCount = 32;

    MakeBuffer(frameSet.snapshot);
    MakeBuffer(frameSet.work);
    MakeBuffer(frameSet.display);
    made = frameSet.snapshot.pixels != nullptr && frameSet.work.pixels != nullptr &&
           frameSet.display.pixels != nullptr;
  }
  if (made) {
    GdiObject& capture = frameSet.snapshot.bitmap;
    capture.Rebind(memoryDc);
    capture.Select();
    BitBlt(memoryDc, 0, 0, frameSet.width, frameSet.height, screenDc, 0, 0, SRCCOPY);
    capture.Rebind(nullptr);
  }

  ReleaseDC(window, currentDc);
  ReleaseDC(nullptr, screenDc);
  DeleteDC(memoryDc);
  // Reached only after all three DCs are given back, so failure keeps none. Returning -1 makes
  // window creation fail.
  if (!made) return -1;

  // A new saver window starts from the first episode, as in a process of its own: a host may
  // start the saver anew in the same process (a preview whose parent changed size).
  episode = Episode{};
  RandomSeed(static_cast<std::uint32_t>(time(nullptr)));
  // The first tick comes from the queue once creation is done, without waiting a timer period.
  // WM_TIMER's wParam is not looked at, so 0 serves.
  PostMessage(window, WM_TIMER, 0, 0);
  return 0;
}

LRESULT OnDestroy(HWND window) {
  // timerId is 0 when SetTimer failed.
  if (timerId != 0) KillTimer(window, timerId);
  PostQuitMessage(0);
  return 0;
}

LRESULT OnPaint(HWND window) {
  // Present takes no arguments: it relies on currentDc, valid only until EndPaint. BeginPaint also
  // validates the window, or WM_PAINT would keep coming.
  currentDc = BeginPaint(window, &paintStruct);
  Present();
  EndPaint(window, &paintStruct);
  return 0;
}

LRESULT OnTimer(HWND window) {
  Tick();
  InvalidateRect(window, nullptr, TRUE);
  return 0;
}

}  // namespace

LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(window);
    case WM_DESTROY:
      return OnDestroy(window);
    case WM_PAINT:
      return OnPaint(window);
    case WM_ERASEBKGND:
      // The nonzero handle reports the background as erased though nothing was drawn, so the old
      // frame stays until Present and doesn't flicker.
      return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    case WM_TIMER:
      return OnTimer(window);
    default:
      return DefScreenSaverProc(window, message, wParam, lParam);
  }
}
