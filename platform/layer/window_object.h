// A window behind its handle: its class, tree, geometry, surface, pixels and timers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/layer/backend.h"
#include "platform/layer/handle_table.h"
#include "platform/layer/pixel_store.h"
#include "platform/layer/win32.h"

namespace layer {

struct Timer {
  UINT_PTR id = 0;
  std::int64_t period = 0;
  std::int64_t due = 0;
};

struct Window : Object {
  std::string className;
  std::string title;
  WNDPROC proc = nullptr;
  DWORD style = 0, exStyle = 0;
  HBRUSH background = nullptr;
  HWND parent = nullptr;
  std::vector<HWND> children;
  RECT rect{};  // on the screen
  bool visible = false;
  bool destroying = false;
  bool foreign = false;  // a window of another program, known by its surface only
  SurfaceId surface = 0;
  PixelStore pixels;   // the client area
  bool drawn = false;  // pixels changed since they were last shown
  // With `drawn`: only whole rows were copied in since then, and of them only [changedTop,
  // changedBottom) differ from what was shown (empty: none), so only those need to go out.
  bool rowsKnown = false;
  int changedTop = 0, changedBottom = 0;
  bool needsPaint = false;
  bool needsErase = false;
  std::vector<Timer> timers;
};

// Anything drawn into the window: every row may have changed.
inline void MarkWholeDrawn(Window& window) {
  window.drawn = true;
  window.rowsKnown = false;
}

inline Window* FindWindowObject(HWND window) {
  return static_cast<Window*>(FindObject(window, ObjectType::Window));
}

}  // namespace layer
