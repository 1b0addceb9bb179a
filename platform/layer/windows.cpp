// The layer's windows: classes, the window tree and its geometry, showing and destroying, and
// what DefWindowProc does with a message.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>

#include "platform/layer/layer.h"
#include "platform/layer/program_resources.h"
#include "platform/layer/testing.h"
#include "platform/layer/allocation_policy.h"
#include "platform/layer/gdi_user_bridge.h"
#include "platform/layer/user_state.h"

namespace layer {

// Keeps the layer's windows as objects behind handles: classes go into the state declared here,
// CreateWindowExA turns a class into a window, and showing one asks the backend for a surface.
// Window rectangles are in screen coordinates, for children too, and become relative to the parent
// only when a surface is made. A window procedure can destroy windows while it handles a message,
// so code that goes on after SendMessageA looks its handle up again. Destruction runs through
// DestroyTree, which takes the children along.
UserState userState;

namespace {

// Compares names without regard to case. Integer names find nothing, so the atom from
// RegisterClassA cannot stand in for a name. The result points into the class list, which a later
// registration may move, so use it before any message is sent.
RegisteredClass* FindClass(LPCSTR name) {
  if (name == nullptr || IS_INTRESOURCE(name)) return nullptr;
  for (RegisteredClass& entry : userState.classes) {
    if (strcasecmp(entry.name.c_str(), name) == 0) return &entry;
  }
  return nullptr;
}

// False when the window needs a surface and the backend could not make one.
bool MakeSurface(Window& window) {
  // Nothing to make counts as success: a surface already there, another program's window, or an
  // empty area.
  if (window.surface != 0 || window.foreign || Width(window) <= 0 || Height(window) <= 0) {
    return true;
  }
  SurfaceSpec surfaceSpec;
  surfaceSpec.width = Width(window);
  surfaceSpec.height = Height(window);
  surfaceSpec.x = window.rect.left;
  surfaceSpec.y = window.rect.top;
  if ((window.style & WS_CHILD) != 0) {
    Window* parent = FindWindowObject(window.parent);
    if (parent == nullptr || parent->surface == 0) return true;  // it shows in its parent's
    surfaceSpec.parent = parent->surface;
    // A child's surface is placed relative to its parent's: a child at screen x 130 in a parent at
    // 100 gets 30.
    surfaceSpec.x -= parent->rect.left;
    surfaceSpec.y -= parent->rect.top;
  }
  surfaceSpec.topmost = (window.exStyle & WS_EX_TOPMOST) != 0;
  // We draw captions ourselves; a window manager's frame would only add a close box, which a
  // window without a system menu (the About box) must not have.
  surfaceSpec.decorated =
      (window.style & WS_CAPTION) == WS_CAPTION && (window.style & WS_SYSMENU) != 0;
  surfaceSpec.className = window.className;
  surfaceSpec.title = window.title;
  window.surface = CurrentBackend().CreateSurface(surfaceSpec);
  if (window.surface == 0) return false;
  // Drawn straight into what the backend sends, where it can take our pixels as they are.
  if (window.pixels.size() ==
      static_cast<std::size_t>(surfaceSpec.width) * static_cast<std::size_t>(surfaceSpec.height)) {
    // Null is no failure here: the window then goes on drawing into its own pixels.
    if (std::uint32_t* memory = CurrentBackend().LendSurfaceMemory(
            window.surface, surfaceSpec.width, surfaceSpec.height)) {
      window.pixels.Lend(memory, surfaceSpec.width);
    }
  }
  return true;
}

// False when the window could not be shown: its surface could not be made.
bool ShowInternal(HWND handle) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr || window->visible) return true;
  // These flags are set before the surface is tried and stay set if that fails; CreateWindowExA
  // then destroys the window, while ShowWindow lets it be.
  window->visible = true;
  window->style |= WS_VISIBLE;
  window->needsPaint = true;
  window->needsErase = true;
  // Only a window without WS_CHILD takes activation and focus; showing a child leaves both where
  // they were.
  if ((window->style & WS_CHILD) == 0) {
    userState.activeWindow = handle;
    userState.focusWindow = handle;
  }
  return FailingWhenShortOfMemory(false, [window] { return MakeSurface(*window); });
}

// For a parent P with a child C the messages run: WM_DESTROY to P, WM_DESTROY and WM_NCDESTROY to
// C, then WM_NCDESTROY to P. P therefore still has its children during its WM_DESTROY and none of
// them at its WM_NCDESTROY.
void DestroyTree(HWND handle) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return;
  // Set before the first message, so that a handler which calls DestroyWindow on this window gets
  // FALSE instead of starting a second destruction.
  window->destroying = true;
  window->visible = false;
  SendMessageA(handle, WM_DESTROY, 0, 0);
  // The handler may have removed the object, so the old pointer must not be used again.
  window = FindWindowObject(handle);
  if (window == nullptr) return;
  // First to last; each leaves the list before it goes, so nothing is copied (or allocated).
  while (window != nullptr && !window->children.empty()) {
    const HWND child = window->children.front();
    // Taking the child out first also guarantees that the loop ends, even when the child's handle
    // no longer names a window.
    window->children.erase(window->children.begin());
    DestroyTree(child);
    window = FindWindowObject(handle);
  }
  if (window == nullptr) return;
  SendMessageA(handle, WM_NCDESTROY, 0, 0);
  window = FindWindowObject(handle);
  if (window == nullptr) return;
  // Matters for the window the destruction started at; those below it were taken from the list by
  // the loop above.
  if (Window* parent = FindWindowObject(window->parent)) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), handle), siblings.end());
  }
  // An adopted surface belongs to another program and outlives its window object here.
  if (window->surface != 0 && !window->foreign) CurrentBackend().DestroySurface(window->surface);
  // No other window is activated or focused in its place.
  if (userState.activeWindow == handle) userState.activeWindow = nullptr;
  if (userState.focusWindow == handle) userState.focusWindow = nullptr;
  RemoveObject(handle);
}

}  // namespace

HWND WindowOfSurface(SurfaceId surface) {
  // Zero means no surface; without this check a window not yet shown would match.
  if (surface == 0) return nullptr;
  return FirstWindowWhere([surface](HWND, Window& window) { return window.surface == surface; });
}

// Climbs from child to parent until a window without WS_CHILD. A child inside an adopted window
// counts as top itself, since the climb stops below a foreign parent. An unknown handle comes back
// unchanged.
HWND TopLevelOf(HWND handle) {
  Window* window = FindWindowObject(handle);
  while (window != nullptr && (window->style & WS_CHILD) != 0 && window->parent != nullptr) {
    Window* parent = FindWindowObject(window->parent);
    if (parent == nullptr || parent->foreign) break;
    handle = window->parent;
    window = parent;
  }
  return handle;
}

// Adopting the same surface twice gives the first handle again; the rectangle and procedure of the
// later call are then ignored.
HWND AdoptSurface(SurfaceId surface, const RECT& rectOnScreen, WNDPROC procedure) {
  if (HWND known = WindowOfSurface(surface)) return known;
  void* handle = nullptr;
  Window* window = MakeObject<Window>(ObjectType::Window, &handle);
  if (window == nullptr) return nullptr;
  window->foreign = true;
  window->visible = true;
  window->surface = surface;
  window->rect = rectOnScreen;
  window->className = "#foreign";
  window->proc = procedure;
  return static_cast<HWND>(handle);
}

// Zero stands both for an unknown handle and for a window that has no surface yet.
SurfaceId SurfaceOfWindow(HWND handle) {
  Window* window = FindWindowObject(handle);
  return window == nullptr ? 0 : window->surface;
}

// Forgets the registered classes as well as the active and focus windows, so classes must be
// registered again before CreateWindowExA can find them.
void ResetUser() {
  userState = UserState{};
}

}  // namespace layer

using namespace layer;

// Returns 0 for a missing or integer name, a missing procedure, or a name already taken in any
// case: "Main" blocks "MAIN".
ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
      IS_INTRESOURCE(windowClass->lpszClassName) || windowClass->lpfnWndProc == nullptr ||
      FindClass(windowClass->lpszClassName) != nullptr) {
    return 0;
  }
  return FailingWhenShortOfMemory(ATOM{0}, [windowClass] {
    RegisteredClass entry;
    entry.info = *windowClass;
    entry.name = windowClass->lpszClassName;
    // The caller's strings may not outlive the call, so the name is kept in the entry itself and
    // these pointers are dropped.
    entry.info.lpszClassName = nullptr;
    entry.info.lpszMenuName = nullptr;
    userState.classes.push_back(std::move(entry));
    // Counted after the entry is added, so the first class gets 0xC001.
    return static_cast<ATOM>(0xC000 + userState.classes.size());
  });
}

// A window and its client pixels; fails, leaving nothing behind, when its place does not fit
// the screen's coordinates, its pixels would pass the largest, memory is short, or a window made
// visible cannot be shown.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  RegisteredClass* registered = FindClass(className);
  if (registered == nullptr) return nullptr;
  Window* parentWindow = FindWindowObject(parent);
  const bool child = (style & WS_CHILD) != 0;
  if (child && parentWindow == nullptr) return nullptr;
  // A default x decides for both coordinates, whatever y holds; likewise a default width replaces
  // the height.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = 640;
    height = 480;
  }
  // A negative size becomes zero, which makes a valid window that has no pixels and gets no
  // surface.
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Summed in 64 bits so that the range check sees the true value. With a 32-bit LONG, x
  // 2147483000 and width 1000 end at 2147484000, past 2147483647, and the window is refused.
  const std::int64_t left = std::int64_t{x} + (child ? parentWindow->rect.left : 0);
  const std::int64_t top = std::int64_t{y} + (child ? parentWindow->rect.top : 0);
  const auto fitsLong = [](std::int64_t value) {
    return value >= std::numeric_limits<LONG>::min() && value <= std::numeric_limits<LONG>::max();
  };
  if (!fitsLong(left) || !fitsLong(top) || !fitsLong(left + width) || !fitsLong(top + height)) {
    return nullptr;
  }
  const auto columns = static_cast<std::size_t>(width), rows = static_cast<std::size_t>(height);
  // Must come before columns * rows is computed for the pixel buffer below.
  if (columns > 0 && rows > 0 && !PixelsFit(columns, rows)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }

  void* made = nullptr;
  Window* window = MakeObject<Window>(ObjectType::Window, &made);
  if (window == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HWND handle = static_cast<HWND>(made);
  // The steps that may run out of memory are gathered here, before the parent knows the window or
  // any message is sent, so undoing them takes no more than RemoveObject.
  const bool complete = FailingWhenShortOfMemory(false, [&] {
    window->className = registered->name;
    window->title = windowName != nullptr ? windowName : "";
    window->pixels.assign(columns * rows, 0);
    if (child) parentWindow->children.reserve(parentWindow->children.size() + 1);
    return true;
  });
  if (!complete) {
    RemoveObject(handle);
    return nullptr;
  }
  window->proc = registered->info.lpfnWndProc;
  window->style = style;
  window->exStyle = exStyle;
  window->background = registered->info.hbrBackground;
  window->rect = RECT{static_cast<LONG>(left), static_cast<LONG>(top),
                      static_cast<LONG>(left + width), static_cast<LONG>(top + height)};
  if (child) {
    // Kept for children only: a parent passed for a window without WS_CHILD is not recorded, and
    // GetParent gives null for it.
    window->parent = parent;
    parentWindow->children.push_back(handle);  // room was made above
  }

  CREATESTRUCTA create{
      param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
      windowName, className, exStyle};
  // Zero from WM_NCCREATE stops creation before WM_CREATE is sent; from WM_CREATE only -1 does.
  // The refused window still receives the destroy messages.
  if (!SendMessageA(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) ||
      SendMessageA(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  // A handler may have destroyed the window during creation and still have reported success.
  if (FindWindowObject(handle) == nullptr) return nullptr;
  if ((style & WS_VISIBLE) != 0 && !ShowInternal(handle)) {
    DestroyWindow(handle);
    return nullptr;
  }
  return handle;
}

BOOL DestroyWindow(HWND handle) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr || window->destroying) return FALSE;
  DestroyTree(handle);
  return TRUE;
}

// Turns false as soon as destruction begins, though the window still receives its last messages.
BOOL IsWindow(HWND handle) {
  Window* window = FindWindowObject(handle);
  return window != nullptr && !window->destroying;
}

// Tells the window's own flag only; a child can be visible while its parent is hidden.
BOOL IsWindowVisible(HWND handle) {
  Window* window = FindWindowObject(handle);
  return window != nullptr && window->visible;
}

HWND GetParent(HWND handle) {
  Window* window = FindWindowObject(handle);
  return window == nullptr ? nullptr : window->parent;
}

// A null class or title matches anything; classes compare without case, titles exactly. The
// layer's own top-level windows come first, and the backend is asked only when a class name is
// given.
HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  HWND ours = FirstWindowWhere([className, windowName](HWND, Window& window) {
    if (window.foreign || window.destroying || (window.style & WS_CHILD) != 0) return false;
    if (className != nullptr && strcasecmp(window.className.c_str(), className) != 0) return false;
    return windowName == nullptr || window.title == windowName;
  });
  if (ours != nullptr || className == nullptr) return ours;
  const SurfaceId other = FailingWhenShortOfMemory(SurfaceId{0}, [className, windowName] {
    return CurrentBackend().FindSurface(className, windowName != nullptr ? windowName : "");
  });
  return other == 0 ? nullptr : AdoptSurface(other, RECT{});
}

HWND FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR windowName) {
  // Top-level windows cannot be stepped through: with no parent, a non-null `after` finds nothing.
  if (parent == nullptr) return after == nullptr ? FindWindowA(className, windowName) : nullptr;
  Window* window = FindWindowObject(parent);
  if (window == nullptr) return nullptr;
  const std::vector<HWND>& children = window->children;
  auto next = children.begin();
  if (after != nullptr) {
    // The search resumes behind `after`: among A, B, C with `after` A it starts at B. A window
    // that is not a direct child of this parent ends it.
    next = std::find(children.begin(), children.end(), after);
    if (next == children.end()) return nullptr;
    ++next;
  }
  for (; next != children.end(); ++next) {
    Window* child = FindWindowObject(*next);
    if (child == nullptr || child->destroying) continue;
    if (className != nullptr && strcasecmp(child->className.c_str(), className) != 0) continue;
    if (windowName != nullptr && child->title != windowName) continue;
    return *next;
  }
  return nullptr;
}

HWND GetForegroundWindow() {
  return userState.activeWindow;
}

BOOL SetForegroundWindow(HWND handle) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return FALSE;
  if (window->foreign) {
    CurrentBackend().RaiseSurface(window->surface);
  } else {
    // A child's handle activates its top-level window; the focus window is left alone.
    userState.activeWindow = TopLevelOf(handle);
  }
  return TRUE;
}

// Every command but SW_HIDE simply shows. The result is the earlier visibility, not whether
// showing worked.
BOOL ShowWindow(HWND handle, int command) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return FALSE;
  const BOOL wasVisible = window->visible;
  if (command == SW_HIDE) {
    // The surface is kept, so the next show uses it again instead of making a new one.
    window->visible = false;
    window->style &= ~static_cast<DWORD>(WS_VISIBLE);
  } else {
    ShowInternal(handle);  // without a surface it shows nothing, as a window off the screen
  }
  return wasVisible;
}

BOOL GetWindowRect(HWND handle, LPRECT rect) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr || rect == nullptr) return FALSE;
  *rect = window->rect;
  return TRUE;
}

// The client area is the whole window moved to the origin: (100, 50, 740, 530) gives (0, 0, 640,
// 480).
BOOL GetClientRect(HWND handle, LPRECT rect) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr || rect == nullptr) return FALSE;
  *rect = RECT{0, 0, Width(*window), Height(*window)};
  return TRUE;
}

LONG GetWindowLongA(HWND handle, int index) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return 0;
  if (index == GWL_STYLE) return static_cast<LONG>(window->style);
  if (index == GWL_EXSTYLE) return static_cast<LONG>(window->exStyle);
  return 0;
}

// Asks by message, so a window procedure can supply its own text; DefWindowProcA answers with the
// title.
int GetWindowTextA(HWND handle, LPSTR text, int size) {
  return static_cast<int>(
      SendMessageA(handle, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return 0;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(handle);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before comparing, so 0xF063 still counts as SC_CLOSE
      // (0xF060). Going through WM_CLOSE lets the window's procedure refuse.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(handle, WM_CLOSE, 0, 0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(handle, &paint);
      EndPaint(handle, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      bool hollow = true;
      const COLORREF colour = BrushColour(window->background, &hollow);
      // Zero reports that the background was not erased; 1 below reports that it was.
      if (hollow) return 0;
      RECT area{};
      GetClipBox(reinterpret_cast<HDC>(wParam), &area);
      FillWindow(*window, colour, area);
      return 1;
    }
    case WM_SETTEXT:
      return FailingWhenShortOfMemory(LRESULT{FALSE}, [window, lParam] {
        window->title = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        return LRESULT{TRUE};
      });
    case WM_GETTEXT: {
      if (wParam == 0 || lParam == 0) return 0;
      char* out = reinterpret_cast<char*>(lParam);
      // Cuts the title to fit its terminator: "Settings" into 5 bytes gives "Sett". The length is
      // measured from the buffer, as snprintf would return the uncut 8.
      std::snprintf(out, wParam, "%s", window->title.c_str());
      return static_cast<LRESULT>(std::strlen(out));
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      // Passed to the parent's procedure, and so upwards level by level until one handles it or a
      // top-level window is reached.
      if ((window->style & WS_CHILD) != 0 && window->parent != nullptr) {
        return SendMessageA(window->parent, message, wParam, lParam);
      }
      return 0;
    default:
      return 0;
  }
}

// Icons of the program's resources; there are no system icons here.
HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  return FailingWhenShortOfMemory(HICON{nullptr},
                                  [instance, name] { return LoadProgramIcon(instance, name); });
}
