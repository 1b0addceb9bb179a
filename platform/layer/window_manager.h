// Inside the layer's window manager: the state that its windows, messages and paint files share,
// and the walks over the window tree that all three make.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/layer/objects.h"

namespace layer {

struct RegisteredClass {
  WNDCLASSA info{};
  std::string name;
};

// Everything the window manager keeps beside the windows themselves; a fresh start is a fresh
// value of this.
struct WindowManagerState {
  std::vector<RegisteredClass> classes;
  std::deque<MSG> posted;
  bool quitPosted = false;
  int quitCode = 0;
  int cursorCount = 0;  // ShowCursor's count: hidden below 0
  HCURSOR currentCursor = nullptr;
  bool cursorKnown = false;  // whether `cursor` has been read from the backend or set by input
  POINT cursor{};
  HWND activeWindow = nullptr;
  HWND focusWindow = nullptr;
  bool failSetTimer = false;
  UINT_PTR nextTimerId = 0x7000;
};

extern WindowManagerState windowManager;

inline int Width(const Window& window) {
  return window.rect.right - window.rect.left;
}
inline int Height(const Window& window) {
  return window.rect.bottom - window.rect.top;
}

// The first window, in handle order, for which `test(handle, window)` holds.
template <typename Test>
HWND FirstWindowWhere(Test test) {
  return static_cast<HWND>(FirstObjectWhere<Window>(
      ObjectType::Window,
      [&test](void* handle, Window& window) { return test(static_cast<HWND>(handle), window); }));
}

HWND WindowOfSurface(SurfaceId surface);
// The window's top-level ancestor among our own windows.
HWND TopLevelOf(HWND window);
// The pointer's place on the screen, read from the backend the first time it is needed.
POINT& Cursor();

}  // namespace layer
