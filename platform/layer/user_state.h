// The USER half's state that its windows, messages and paint files share, and the walks over the
// windows that all three make.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/layer/window_object.h"

namespace layer {

struct RegisteredClass {
  WNDCLASSA info{};
  std::string name;
};

// Everything USER keeps beside the windows themselves; a fresh start is a fresh value of this.
struct UserState {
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

extern UserState userState;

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

// `visit(handle, window)` for every window, in handle order; it creates and destroys none.
template <typename Visit>
void ForEachWindow(Visit visit) {
  FirstWindowWhere([&visit](HWND handle, Window& window) {
    visit(handle, window);
    return false;
  });
}

HWND WindowOfSurface(SurfaceId surface);
// The window's top-level ancestor among our own windows.
HWND TopLevelOf(HWND window);
// The pointer's place on the screen, read from the backend the first time it is needed.
POINT& Cursor();

}  // namespace layer
