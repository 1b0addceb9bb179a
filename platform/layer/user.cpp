// The layer's USER: window classes and windows, the message queue with posted and sent messages,
// timers, invalidation and the paint cycle, the cursor, and input from the backend.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/layer/layer.h"
#include "platform/layer/objects.h"
#include "platform/layer/testing.h"

namespace layer {
namespace {

// Holds its own copy of the name, since the string pointers inside `info` belong to the caller and
// are cleared on registration.
struct RegisteredClass {
  WNDCLASSA info{};
  std::string name;
};

std::vector<RegisteredClass> classes;
// Filled by PostMessageA and emptied by NextMessage, which makes up quit, paint and timer messages
// on the spot instead of queueing them here.
std::deque<MSG> posted;
bool quitPosted = false;
int quitCode = 0;
int cursorCount = 0;
HCURSOR currentCursor = nullptr;
// False until Cursor() has first asked the backend for the position.
bool cursorKnown = false;
POINT cursor{};
HWND activeWindow = nullptr;
HWND focusWindow = nullptr;
bool failSetTimer = false;
// Counted up before use, so the first timer set with id 0 gets 0x7001.
UINT_PTR nextTimerId = 0x7000;

// Names match without regard to case. Integer names are turned away first because they are not
// pointers to text. The result points into `classes` and holds only until a class is registered or
// removed.
RegisteredClass* FindClass(LPCSTR name) {
  if (name == nullptr || IS_INTRESOURCE(name)) return nullptr;
  for (RegisteredClass& entry : classes) {
    if (strcasecmp(entry.name.c_str(), name) == 0) return &entry;
  }
  return nullptr;
}

int Width(const Window& window) {
  return window.rect.right - window.rect.left;
}
int Height(const Window& window) {
  return window.rect.bottom - window.rect.top;
}

// Asks the backend once and falls back on the middle of the screen. After that the position
// changes only through the returned reference, which pointer events and SetCursorPos write to.
POINT& Cursor() {
  if (!cursorKnown) {
    int x = 0, y = 0;
    if (CurrentBackend().PointerPosition(x, y)) {
      cursor = POINT{x, y};
    } else {
      cursor = POINT{CurrentBackend().ScreenWidth() / 2, CurrentBackend().ScreenHeight() / 2};
    }
    cursorKnown = true;
  }
  return cursor;
}

struct WindowList {
  std::vector<HWND> windows;
};

// A snapshot of the handles, so a caller can destroy windows while walking it. If its loop runs
// window procedures, it must look each handle up again before use.
std::vector<HWND> AllWindows() {
  WindowList list;
  ForEachObject(
      ObjectType::Window,
      [](void* handle, Object*, void* context) {
        static_cast<WindowList*>(context)->windows.push_back(static_cast<HWND>(handle));
      },
      &list);
  return list.windows;
}

// The first window, in handle order, for which `test(handle, window)` holds; no list is made, so
// the searches of every message cost nothing but the walk. `test` creates and destroys nothing.
template <typename Test>
HWND FirstWindowWhere(Test test) {
  // Carries the test and its result through the plain callback's context pointer. Once a window is
  // found the test is no longer called, which matters to TakeDueTimer, whose test moves a timer
  // on.
  struct Search {
    Test* test;
    HWND found;
  } search{&test, nullptr};
  ForEachObject(
      ObjectType::Window,
      [](void* handle, Object* object, void* context) {
        auto* state = static_cast<Search*>(context);
        if (state->found == nullptr &&
            (*state->test)(static_cast<HWND>(handle), *static_cast<Window*>(object))) {
          state->found = static_cast<HWND>(handle);
        }
      },
      &search);
  return search.found;
}

HWND WindowOfSurface(SurfaceId surface) {
  // 0 means no surface; without this check the search would match the first window that has none
  // yet.
  if (surface == 0) return nullptr;
  return FirstWindowWhere([surface](HWND, Window& window) { return window.surface == surface; });
}

// Climbs only while the window is a child of one of our own windows, so a child placed inside an
// adopted foreign window counts as top level itself. An unknown handle comes back unchanged.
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

// Does nothing for a window that already has a surface, is foreign or has an empty area. Window
// rectangles are kept in screen coordinates, but a child's surface is placed relative to its
// parent: a child at (110, 60) in a parent at (100, 50) goes to (10, 10). The parent must have its
// surface first.
void MakeSurface(HWND handle, Window& window) {
  if (window.surface != 0 || window.foreign || Width(window) <= 0 || Height(window) <= 0) return;
  SurfaceSpec surfaceSpec;
  surfaceSpec.width = Width(window);
  surfaceSpec.height = Height(window);
  surfaceSpec.x = window.rect.left;
  surfaceSpec.y = window.rect.top;
  if ((window.style & WS_CHILD) != 0) {
    Window* parent = FindWindowObject(window.parent);
    if (parent == nullptr || parent->surface == 0) return;
    surfaceSpec.parent = parent->surface;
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
  (void)handle;
}

// Showing a visible window again changes nothing, not even activation or focus. Otherwise both
// paint flags are set, so the next message search finds a WM_PAINT to deliver, and a top-level
// window also becomes active and takes the focus.
void ShowInternal(HWND handle) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr || window->visible) return;
  window->visible = true;
  window->style |= WS_VISIBLE;
  window->needsPaint = true;
  window->needsErase = true;
  MakeSurface(handle, *window);
  if ((window->style & WS_CHILD) == 0) {
    activeWindow = handle;
    focusWindow = handle;
  }
}

// Takes screen coordinates. No frame is set aside, so the client area starts at the window's own
// corner: x 130 in a window whose left edge is at 100 becomes 30.
LPARAM ClientPoint(const Window& window, int x, int y) {
  return MAKELPARAM(x - window.rect.left, y - window.rect.top);
}

// Keys and pointer input are posted and wait their turn in the queue. Focus loss, closing and
// destruction call window procedures directly, so these can run while GetMessageA or PeekMessageA
// is still searching.
void HandleEvent(const Event& event) {
  HWND target = WindowOfSurface(event.surface);
  switch (event.kind) {
    case EventKind::KeyDown:
      // A key from a surface that belongs to no known window goes to the focus window instead.
      if (target == nullptr) target = focusWindow;
      if (target != nullptr) PostMessageA(target, WM_KEYDOWN, event.virtualKey, 1);
      break;
    case EventKind::ButtonDown:
    case EventKind::ButtonUp: {
      // Recorded before the window is looked up, so GetCursorPos also follows events that hit none
      // of our windows.
      Cursor() = POINT{event.x, event.y};
      Window* window = FindWindowObject(target);
      if (window == nullptr) break;
      const bool down = event.kind == EventKind::ButtonDown;
      UINT message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      if (event.button == 2) message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      if (event.button == 3) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      if (event.button > 3) message = down ? WM_XBUTTONDOWN : WM_LBUTTONUP;
      // Buttons above 3 report only their press; a release stops here and nothing is posted for
      // it.
      if (!down && event.button > 3) break;
      PostMessageA(target, message, 0, ClientPoint(*window, event.x, event.y));
      break;
    }
    case EventKind::Motion: {
      Cursor() = POINT{event.x, event.y};
      if (Window* window = FindWindowObject(target)) {
        PostMessageA(target, WM_MOUSEMOVE, 0, ClientPoint(*window, event.x, event.y));
      }
      break;
    }
    case EventKind::FocusLost: {
      // An event without a known window is taken to mean the active one.
      HWND top = TopLevelOf(target != nullptr ? target : activeWindow);
      if (top == nullptr) break;
      // Cleared before the messages go out, so a window procedure that asks during them no longer
      // finds itself active. The focus may lie in a child, hence the comparison by top-level
      // window.
      if (activeWindow == top) activeWindow = nullptr;
      if (focusWindow != nullptr && TopLevelOf(focusWindow) == top) focusWindow = nullptr;
      SendMessageA(top, WM_ACTIVATEAPP, FALSE, 0);
      SendMessageA(top, WM_ACTIVATE, WA_INACTIVE, 0);
      break;
    }
    case EventKind::Expose:
      // FALSE adds no erase request; one that is already pending stays.
      if (target != nullptr) InvalidateRect(target, nullptr, FALSE);
      break;
    case EventKind::SurfaceDestroyed:
      if (Window* window = FindWindowObject(target)) {
        if (window->foreign) window->surface = 0;  // nothing of it is left to destroy
        DestroyWindow(target);
      }
      break;
    case EventKind::SurfaceResized:
      break;  // nothing here follows another program's window yet
    case EventKind::Terminate:
      // WM_CLOSE can destroy this window and others, so the walk uses a snapshot and looks up each
      // handle afresh. Children are passed over, since they go when their parent is destroyed.
      for (HWND handle : AllWindows()) {
        Window* window = FindWindowObject(handle);
        if (window == nullptr || window->foreign || window->destroying) continue;
        Window* parent = FindWindowObject(window->parent);
        const bool topLevel =
            (window->style & WS_CHILD) == 0 || parent == nullptr || parent->foreign;
        if (topLevel) SendMessageA(handle, WM_CLOSE, 0, 0);
      }
      // Asked for whether or not the windows agreed to close.
      PostQuitMessage(0);
      break;
  }
}

// Takes one event if one is waiting (or, with a deadline, arrives before it).
bool TakeEvent(std::int64_t deadline) {
  Event event;
  // A deadline of the present moment makes this a poll. True means that an event was handled, not
  // that it posted a message.
  if (!CurrentBackend().WaitEvent(deadline, event)) return false;
  HandleEvent(event);
  return true;
}

HWND WindowNeedingPaint() {
  return FirstWindowWhere([](HWND, Window& window) {
    return window.needsPaint && window.visible && !window.destroying;
  });
}

bool TakeDueTimer(std::int64_t now, MSG* message) {
  const POINT cursorNow = Cursor();
  return FirstWindowWhere([now, message, cursorNow](HWND handle, Window& window) {
           // At most one timer fires per call. With period 100, due at 1000 and now 1250, the due
           // time moves to 1300 and a single message comes out. The loop ends only because
           // SetTimer keeps periods at 10 or more.
           for (Timer& timer : window.timers) {
             if (timer.due > now) continue;
             // Keep to the timer's own schedule; periods that were missed are skipped, not queued.
             do timer.due += timer.period;
             while (timer.due <= now);
             *message = MSG{handle, WM_TIMER, timer.id, 0, static_cast<DWORD>(now), cursorNow};
             return true;
           }
           return false;
         }) != nullptr;
}

std::int64_t EarliestTimer() {
  std::int64_t earliest = kNoDeadline;
  // The test always answers false, so the search visits every window. With no timers the result
  // stays kNoDeadline.
  FirstWindowWhere([&earliest](HWND, Window& window) {
    for (const Timer& timer : window.timers) {
      if (earliest == kNoDeadline || timer.due < earliest) earliest = timer.due;
    }
    return false;
  });
  return earliest;
}

// A filter accepts only that exact window: neither its children nor messages posted to a null
// window pass.
bool Matches(HWND window, HWND filter) {
  return filter == nullptr || window == filter;
}

// GetMessage's and PeekMessage's search, in the system's order: posted messages and input,
// the quit message, paint, timers.
bool NextMessage(MSG* message, HWND filter, bool wait, bool remove) {
  Backend& backend = CurrentBackend();
  for (;;) {
    // The first match in posting order wins, and messages for other windows keep their places.
    auto found = std::find_if(posted.begin(), posted.end(), [filter](const MSG& candidate) {
      return Matches(candidate.hwnd, filter);
    });
    if (found != posted.end()) {
      *message = *found;
      if (remove) posted.erase(found);
      return true;
    }
    // Handles waiting events one at a time and starts over after each, so the input they post is
    // delivered before a quit, a paint or a timer.
    if (TakeEvent(backend.NowMilliseconds())) continue;
    // The window filter does not hold back the quit message. Peeking without removal leaves it to
    // be found again.
    if (quitPosted) {
      *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0, 0, Cursor()};
      if (remove) quitPosted = false;
      return true;
    }
    // The paint flag is not cleared here; BeginPaint or ValidateRect does that. Until one of them
    // runs, the same WM_PAINT is found again.
    if (HWND window = WindowNeedingPaint(); window != nullptr && Matches(window, filter)) {
      *message = MSG{window, WM_PAINT, 0, 0, 0, Cursor()};
      return true;
    }
    if (TakeDueTimer(backend.NowMilliseconds(), message)) return true;
    if (!wait) return false;
    // Sleeps until an event comes or the earliest timer falls due. The result does not matter, as
    // the loop searches everything again.
    TakeEvent(EarliestTimer());
  }
}

// The order is WM_DESTROY to the window, then its children's whole destruction, then WM_NCDESTROY,
// so a parent's procedure can still reach its children during the first message. The object itself
// goes last.
void DestroyTree(HWND handle) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return;
  // Set before the first message, so a DestroyWindow call made from within the procedure returns
  // FALSE instead of starting over.
  window->destroying = true;
  window->visible = false;
  SendMessageA(handle, WM_DESTROY, 0, 0);
  // The procedure may have done anything, so the pointer is looked up again after each round of
  // messages.
  window = FindWindowObject(handle);
  if (window == nullptr) return;
  // A copy, because each child erases itself from its parent's list as it goes.
  const std::vector<HWND> children = window->children;
  for (HWND child : children) DestroyTree(child);
  SendMessageA(handle, WM_NCDESTROY, 0, 0);
  window = FindWindowObject(handle);
  if (window == nullptr) return;
  if (Window* parent = FindWindowObject(window->parent)) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), handle), siblings.end());
  }
  // A foreign surface belongs to another program and is left alone.
  if (window->surface != 0 && !window->foreign) CurrentBackend().DestroySurface(window->surface);
  // Otherwise GetActiveWindow and GetFocus would hand out a handle to a removed window.
  if (activeWindow == handle) activeWindow = nullptr;
  if (focusWindow == handle) focusWindow = nullptr;
  RemoveObject(handle);
}

}  // namespace

// Called when a paint ends or a DC is released. The drawn mark is cleared only when the pixels
// really go to the backend, so drawing done while the window is hidden or has no surface stays
// marked for a later call.
void ShowWindowPixels(Window& window) {
  if (!window.drawn || window.surface == 0 || !window.visible) return;
  window.drawn = false;
  CurrentBackend().ShowSurface(window.surface, window.pixels.data(), Width(window), Height(window));
}

// Gives another program's surface a window handle; asking twice for one surface gives the same
// handle. Messages sent to such a window are answered with 0 by SendMessageA.
HWND AdoptSurface(SurfaceId surface, const RECT& rectOnScreen) {
  if (HWND known = WindowOfSurface(surface)) return known;
  auto window = std::make_unique<Window>();
  window->type = ObjectType::Window;
  window->foreign = true;
  window->visible = true;
  window->surface = surface;
  window->rect = rectOnScreen;
  window->className = "#foreign";
  return static_cast<HWND>(AddObject(std::move(window)));
}

// 0 stands both for an unknown handle and for a window without a surface.
SurfaceId SurfaceOfWindow(HWND handle) {
  Window* window = FindWindowObject(handle);
  return window == nullptr ? 0 : window->surface;
}

// Clears the state kept in this file's variables; window objects, with the timers inside them, are
// not removed here. The next use of the cursor asks the backend again.
void ResetUser() {
  classes.clear();
  posted.clear();
  quitPosted = false;
  quitCode = 0;
  cursorCount = 0;
  currentCursor = nullptr;
  cursorKnown = false;
  activeWindow = nullptr;
  focusWindow = nullptr;
  failSetTimer = false;
}

namespace testing {
void FailSetTimer(bool fail) {
  failSetTimer = fail;
}
std::vector<std::uint32_t> WindowPixels(HWND handle) {
  Window* window = FindWindowObject(handle);
  return window == nullptr ? std::vector<std::uint32_t>{} : window->pixels;
}
bool CursorHidden() {
  return cursorCount < 0;
}
HWND WindowShownOn(std::uint64_t surface) {
  return WindowOfSurface(surface);
}
}  // namespace testing

}  // namespace layer

using namespace layer;

// Answers 0 for a missing or integer name, a missing procedure, or a name already registered in
// any mix of upper and lower case.
ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
      IS_INTRESOURCE(windowClass->lpszClassName) || windowClass->lpfnWndProc == nullptr ||
      FindClass(windowClass->lpszClassName) != nullptr) {
    return 0;
  }
  RegisteredClass entry;
  entry.info = *windowClass;
  entry.name = windowClass->lpszClassName;
  // The caller's strings may be gone later; the class name lives on in entry.name.
  entry.info.lpszClassName = nullptr;
  entry.info.lpszMenuName = nullptr;
  classes.push_back(entry);
  return static_cast<ATOM>(0xC000 + classes.size());
}

// Existing windows are not affected, because each copied its procedure, class name and background
// when it was created.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  for (auto entry = classes.begin(); entry != classes.end(); ++entry) {
    if (className != nullptr && strcasecmp(entry->name.c_str(), className) == 0) {
      classes.erase(entry);
      return TRUE;
    }
  }
  return FALSE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  RegisteredClass* registered = FindClass(className);
  if (registered == nullptr) return nullptr;
  Window* parentWindow = FindWindowObject(parent);
  if ((style & WS_CHILD) != 0 && parentWindow == nullptr) return nullptr;
  // A default x puts both coordinates at 0, whatever y says; a default width likewise replaces the
  // height as well, giving 640 by 480.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = 640;
    height = 480;
  }
  // A negative size would turn into a huge pixel count in the cast below.
  width = std::max(width, 0);
  height = std::max(height, 0);

  auto object = std::make_unique<Window>();
  Window& window = *object;
  window.type = ObjectType::Window;
  window.className = registered->name;
  window.title = windowName != nullptr ? windowName : "";
  window.proc = registered->info.lpfnWndProc;
  window.style = style;
  window.exStyle = exStyle;
  window.background = registered->info.hbrBackground;
  window.instance = instance;
  // A child's position is given relative to its parent but stored for the screen: (10, 20) in a
  // parent at (100, 50) becomes (110, 70). Only a WS_CHILD window records its parent, so for
  // others GetParent answers null.
  int left = x, top = y;
  if ((style & WS_CHILD) != 0) {
    window.parent = parent;
    left += parentWindow->rect.left;
    top += parentWindow->rect.top;
  }
  window.rect = RECT{left, top, left + width, top + height};
  window.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  HWND handle = static_cast<HWND>(AddObject(std::move(object)));
  if ((style & WS_CHILD) != 0) parentWindow->children.push_back(handle);

  // Lets the window procedure read `param` during both creation messages, before the caller has
  // the handle.
  CREATESTRUCTA create{
      param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
      windowName, className, exStyle};
  // The two messages refuse in different ways, WM_NCCREATE with 0 and WM_CREATE with -1. After a
  // refused WM_NCCREATE the second is not sent. Either refusal destroys the window, so the
  // procedure still receives WM_DESTROY and WM_NCDESTROY.
  if (!SendMessageA(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) ||
      SendMessageA(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  // The procedure may have destroyed its window during WM_CREATE without reporting a failure.
  if (FindWindowObject(handle) == nullptr) return nullptr;
  // Shown only after both messages, so the procedure has set itself up before the first paint.
  if ((style & WS_VISIBLE) != 0) ShowInternal(handle);
  return handle;
}

BOOL DestroyWindow(HWND handle) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr || window->destroying) return FALSE;
  DestroyTree(handle);
  return TRUE;
}

// Already false while the window is being destroyed, although a lookup still finds it for the
// messages of that time.
BOOL IsWindow(HWND handle) {
  Window* window = FindWindowObject(handle);
  return window != nullptr && !window->destroying;
}

BOOL IsWindowVisible(HWND handle) {
  Window* window = FindWindowObject(handle);
  return window != nullptr && window->visible;
}

HWND GetParent(HWND handle) {
  Window* window = FindWindowObject(handle);
  return window == nullptr ? nullptr : window->parent;
}

// Our own top-level windows come first, and a null argument matches anything. Only then is the
// backend asked for another program's surface, which needs a class name; the adopted window gets
// an empty rectangle.
HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  for (HWND handle : AllWindows()) {
    Window* window = FindWindowObject(handle);
    if (window->foreign || window->destroying || (window->style & WS_CHILD) != 0) continue;
    if (className != nullptr && strcasecmp(window->className.c_str(), className) != 0) continue;
    if (windowName != nullptr && window->title != windowName) continue;
    return handle;
  }
  if (className == nullptr) return nullptr;
  const SurfaceId other =
      CurrentBackend().FindSurface(className, windowName != nullptr ? windowName : "");
  return other == 0 ? nullptr : AdoptSurface(other, RECT{});
}

HWND GetForegroundWindow() {
  return activeWindow;
}
HWND GetActiveWindow() {
  return activeWindow;
}
HWND GetFocus() {
  return focusWindow;
}

// A foreign window is raised through the backend and does not become our active window. For one of
// ours the top-level window above it becomes active; the focus stays where it was.
BOOL SetForegroundWindow(HWND handle) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return FALSE;
  if (window->foreign) {
    CurrentBackend().RaiseSurface(window->surface);
  } else {
    activeWindow = TopLevelOf(handle);
  }
  return TRUE;
}

HWND SetFocus(HWND handle) {
  HWND previous = focusWindow;
  // Null clears the focus; a handle that is no live window leaves it as it was.
  if (handle == nullptr || IsWindow(handle)) focusWindow = handle;
  return previous;
}

BOOL ShowWindow(HWND handle, int command) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return FALSE;
  // Read before the change, because the result tells whether the window was visible earlier, not
  // whether the call worked.
  const BOOL wasVisible = window->visible;
  if (command == SW_HIDE) {
    window->visible = false;
    window->style &= ~static_cast<DWORD>(WS_VISIBLE);
  } else {
    ShowInternal(handle);
  }
  return wasVisible;
}

BOOL UpdateWindow(HWND handle) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return FALSE;
  // Sent directly, ahead of everything in the queue, and only if a paint is pending.
  if (window->needsPaint && window->visible) SendMessageA(handle, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL SetWindowPos(HWND handle, HWND, int x, int y, int cx, int cy, UINT flags) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return FALSE;
  RECT rect = window->rect;
  // A child's new position is relative to its parent, as in CreateWindowExA. The size is carried
  // along here, and the size step below then works from the new corner.
  if ((flags & SWP_NOMOVE) == 0) {
    int left = x, top = y;
    if (Window* parent = FindWindowObject(window->parent)) {
      left += parent->rect.left;
      top += parent->rect.top;
    }
    rect = RECT{left, top, left + (rect.right - rect.left), top + (rect.bottom - rect.top)};
  }
  if ((flags & SWP_NOSIZE) == 0) {
    rect.right = rect.left + std::max(cx, 0);
    rect.bottom = rect.top + std::max(cy, 0);
  }
  // Must be worked out before the new rectangle is stored, since Width and Height read the old
  // one.
  const bool resized =
      rect.right - rect.left != Width(*window) || rect.bottom - rect.top != Height(*window);
  window->rect = rect;
  if (resized) {
    // The old pixels no longer fit the new row length, so the buffer starts again at 0 and the
    // whole window has to be erased and painted. A mere move keeps the pixels.
    window->pixels.assign(static_cast<std::size_t>(Width(*window)) * Height(*window), 0);
    window->needsPaint = window->needsErase = true;
  }
  if ((flags & SWP_SHOWWINDOW) != 0) ShowInternal(handle);
  return TRUE;
}

BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(handle, nullptr, x, y, width, height, SWP_NOZORDER);
}

BOOL GetWindowRect(HWND handle, LPRECT rect) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr || rect == nullptr) return FALSE;
  *rect = window->rect;
  return TRUE;
}

BOOL GetClientRect(HWND handle, LPRECT rect) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr || rect == nullptr) return FALSE;
  *rect = RECT{0, 0, Width(*window), Height(*window)};
  return TRUE;
}

BOOL ClientToScreen(HWND handle, LPPOINT point) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr || point == nullptr) return FALSE;
  point->x += window->rect.left;
  point->y += window->rect.top;
  return TRUE;
}

BOOL ScreenToClient(HWND handle, LPPOINT point) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr || point == nullptr) return FALSE;
  point->x -= window->rect.left;
  point->y -= window->rect.top;
  return TRUE;
}

LONG GetWindowLongA(HWND handle, int index) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return 0;
  if (index == GWL_STYLE) return static_cast<LONG>(window->style);
  if (index == GWL_EXSTYLE) return static_cast<LONG>(window->exStyle);
  return 0;
}

int GetWindowTextA(HWND handle, LPSTR text, int size) {
  // Goes through the window procedure, so a window can answer with text of its own.
  return static_cast<int>(
      SendMessageA(handle, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

BOOL SetWindowTextA(HWND handle, LPCSTR text) {
  if (!IsWindow(handle)) return FALSE;
  return SendMessageA(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int GetClassNameA(HWND handle, LPSTR name, int size) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr || name == nullptr || size <= 0) return 0;
  std::snprintf(name, static_cast<std::size_t>(size), "%s", window->className.c_str());
  // The count of characters that fitted, without the ending zero: "Button" with size 4 gives "But"
  // and 3.
  return static_cast<int>(std::min<std::size_t>(window->className.size(), size - 1));
}

int GetSystemMetrics(int index) {
  if (index == SM_CXSCREEN) return CurrentBackend().ScreenWidth();
  if (index == SM_CYSCREEN) return CurrentBackend().ScreenHeight();
  return 0;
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
      // Windows uses the low four bits of wParam itself, so they are masked off before the
      // comparison.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(handle, WM_CLOSE, 0, 0);
      return 0;
    // Painting nothing still has to go through BeginPaint, which clears the paint flag; otherwise
    // the message loop would find WM_PAINT for this window again and again.
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(handle, &paint);
      EndPaint(handle, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      // A hollow background leaves the pixels alone and answers 0, which BeginPaint passes on as
      // fErase, telling the painter that the background is still to be drawn.
      bool hollow = true;
      const COLORREF colour = BrushColour(window->background, &hollow);
      if (hollow) return 0;
      RECT area{};
      GetClipBox(reinterpret_cast<HDC>(wParam), &area);
      FillWindow(*window, colour, area);
      return 1;
    }
    case WM_SETTEXT:
      window->title = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || lParam == 0) return 0;
      char* out = reinterpret_cast<char*>(lParam);
      std::snprintf(out, wParam, "%s", window->title.c_str());
      // Measured after the copy, so a title cut to fit reports its shortened length.
      return static_cast<LRESULT>(std::strlen(out));
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      // Climbs from child to parent until a procedure deals with it or a window without a parent
      // is reached.
      if ((window->style & WS_CHILD) != 0 && window->parent != nullptr) {
        return SendMessageA(window->parent, message, wParam, lParam);
      }
      return 0;
    default:
      return 0;
  }
}

// Calls the procedure at once, without the queue. An unknown handle gives 0, so a message that was
// posted before its window was destroyed comes to nothing when it is dispatched.
LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return 0;
  if (window->foreign || window->proc == nullptr) return 0;
  return window->proc(handle, message, wParam, lParam);
}

BOOL PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window is allowed: the message then reaches only searches without a filter, and
  // DispatchMessageA drops it.
  if (handle != nullptr && FindWindowObject(handle) == nullptr) return FALSE;
  posted.push_back(MSG{handle, message, wParam, lParam, 0, POINT{}});
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  // A flag rather than a queued message, so everything already posted is delivered first. A second
  // call replaces the exit code.
  quitPosted = true;
  quitCode = exitCode;
}

BOOL GetMessageA(LPMSG message, HWND window, UINT, UINT) {
  if (message == nullptr) return -1;
  NextMessage(message, window, true, true);
  // False only for WM_QUIT, which is what ends a loop of the form while (GetMessageA(...)).
  return message->message != WM_QUIT;
}

BOOL PeekMessageA(LPMSG message, HWND window, UINT, UINT, UINT remove) {
  if (message == nullptr) return FALSE;
  return NextMessage(message, window, false, (remove & PM_REMOVE) != 0);
}

BOOL TranslateMessage(const MSG*) {
  return FALSE;
}

LRESULT DispatchMessageA(const MSG* message) {
  if (message == nullptr || message->hwnd == nullptr) return 0;
  return SendMessageA(message->hwnd, message->message, message->wParam, message->lParam);
}

UINT_PTR SetTimer(HWND handle, UINT_PTR id, UINT elapse, TIMERPROC) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr || failSetTimer) return 0;
  if (id == 0) id = ++nextTimerId;
  // Shorter periods, 0 included, are raised to 10 milliseconds.
  const std::int64_t period = std::max<UINT>(elapse, 10);
  const std::int64_t due = CurrentBackend().NowMilliseconds() + period;
  // An id already in use on this window is set anew, counting from now, rather than added twice.
  for (Timer& timer : window->timers) {
    if (timer.id == id) {
      timer.period = period;
      timer.due = due;
      return id;
    }
  }
  window->timers.push_back(Timer{id, period, due});
  return id;
}

BOOL KillTimer(HWND handle, UINT_PTR id) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return FALSE;
  auto& timers = window->timers;
  auto found = std::find_if(timers.begin(), timers.end(),
                            [id](const Timer& timer) { return timer.id == id; });
  if (found == timers.end()) return FALSE;
  timers.erase(found);
  // A timer message already taken from the queue is not taken back; none is queued ahead.
  return TRUE;
}

// The rectangle is ignored and the whole window is marked; a null handle marks every window.
BOOL InvalidateRect(HWND handle, const RECT*, BOOL erase) {
  if (handle == nullptr) {
    for (HWND each : AllWindows()) InvalidateRect(each, nullptr, erase);
    return TRUE;
  }
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return FALSE;
  window->needsPaint = true;
  // An erase request adds up: a later call with FALSE does not cancel it.
  if (erase) window->needsErase = true;
  return TRUE;
}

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
  // Read before the flags are cleared, and cleared before WM_ERASEBKGND is sent, so an
  // InvalidateRect made by the erase handler counts towards the next paint instead of being lost.
  const bool erase = window->needsErase;
  window->needsPaint = window->needsErase = false;
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  paint->rcPaint = whole;
  if (erase)
    paint->fErase = SendMessageA(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
  return dc;
}

BOOL EndPaint(HWND handle, const PAINTSTRUCT* paint) {
  if (paint == nullptr) return FALSE;
  // The pixels go to the backend before the DC is given up.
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
  // A memory DC is refused and stays alive.
  if (context == nullptr || context->kind == DcKind::Memory) return 0;
  if (Window* window = FindWindowObject(handle)) ShowWindowPixels(*window);
  DestroyDc(dc);
  return 1;
}

int ShowCursor(BOOL show) {
  // Calls nest: after two hides the count is -2, and it takes two shows to bring the cursor back.
  cursorCount += show ? 1 : -1;
  CurrentBackend().SetCursorVisible(cursorCount >= 0);
  return cursorCount;
}

HCURSOR SetCursor(HCURSOR cursorHandle) {
  HCURSOR previous = currentCursor;
  currentCursor = cursorHandle;
  return previous;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  // Only the system's arrow exists here; it needs no object behind it.
  if (instance == nullptr && name == IDC_ARROW) return reinterpret_cast<HCURSOR>(0x7F00);
  return nullptr;
}

HICON LoadIconA(HINSTANCE, LPCSTR) {
  return nullptr;
}

BOOL GetCursorPos(LPPOINT point) {
  if (point == nullptr) return FALSE;
  *point = Cursor();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Changes only the layer's own record; the next pointer event overwrites it.
  Cursor() = POINT{x, y};
  return TRUE;
}

BOOL SystemParametersInfoA(UINT, UINT, LPVOID, UINT) {
  return FALSE;
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
  // Writes to the error stream and answers OK at once, so the caller does not wait for a user.
  std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "Error",
               text != nullptr ? text : "");
  return IDOK;
}
