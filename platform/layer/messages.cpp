// The layer's messages: the queue of posted and sent messages, timers, the order in which
// GetMessage and PeekMessage hand messages out, the backend's events turned into messages, and
// the pointer that input moves.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "platform/layer/testing.h"
#include "platform/layer/allocation_policy.h"
#include "platform/layer/gdi_user_bridge.h"
#include "platform/layer/user_state.h"

namespace layer {
namespace {

LPARAM ClientPoint(const Window& window, int x, int y) {
  return MAKELPARAM(x - window.rect.left, y - window.rect.top);
}

struct ButtonMessage {
  UINT message = WM_NULL;  // WM_NULL: nothing to post
  WPARAM wParam = 0;
};

// The message for a press or release of a pointer button as the backend counts them: 1 left,
// 2 middle, 3 right, 4 and 5 the wheel turned up and down, 6 and 7 the wheel tilted left and
// right (one notch each press, nothing on release), 8 and 9 the back and forward buttons.
ButtonMessage MessageOfButton(int button, bool down) {
  const auto pressed = [down](UINT downMessage, UINT upMessage, WPARAM wParam = 0) {
    return ButtonMessage{down ? downMessage : upMessage, wParam};
  };
  const auto notch = [down](UINT message, int delta) {
    if (!down) return ButtonMessage{};
    return ButtonMessage{message, MAKEWPARAM(0, static_cast<WORD>(static_cast<SHORT>(delta)))};
  };
  switch (button) {
    case 1:
      return pressed(WM_LBUTTONDOWN, WM_LBUTTONUP);
    case 2:
      return pressed(WM_MBUTTONDOWN, WM_MBUTTONUP);
    case 3:
      return pressed(WM_RBUTTONDOWN, WM_RBUTTONUP);
    case 4:
      return notch(WM_MOUSEWHEEL, WHEEL_DELTA);
    case 5:
      return notch(WM_MOUSEWHEEL, -WHEEL_DELTA);
    case 6:
      return notch(WM_MOUSEHWHEEL, -WHEEL_DELTA);
    case 7:
      return notch(WM_MOUSEHWHEEL, WHEEL_DELTA);
    case 8:
      return pressed(WM_XBUTTONDOWN, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1));
    case 9:
      return pressed(WM_XBUTTONDOWN, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2));
    default:
      return {};  // Windows has no message for further buttons
  }
}

// Someone else (another program, the window manager) gave the window a new size; its place
// stays. Our own window's pixels take the size, to be drawn anew; its children keep theirs, as on
// Windows. The window hears of it through WM_SIZE.
void Resize(HWND handle, int width, int height) {
  Window* window = FindWindowObject(handle);
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (window == nullptr || (width == Width(*window) && height == Height(*window))) return;
  // A size that the window's place or pixels cannot take, or no memory for it: the window keeps
  // its old one.
  if (std::int64_t{window->rect.left} + width > std::numeric_limits<LONG>::max() ||
      std::int64_t{window->rect.top} + height > std::numeric_limits<LONG>::max()) {
    return;
  }
  if (!window->foreign) {
    const auto columns = static_cast<std::size_t>(width), rows = static_cast<std::size_t>(height);
    if (columns > 0 && rows > 0 && !PixelsFit(columns, rows)) return;
    if (!FailingWhenShortOfMemory(false, [window, columns, rows] {
          window->pixels.assign(columns * rows, 0);
          return true;
        })) {
      return;
    }
    InvalidateRect(handle, nullptr, TRUE);
  }
  window->rect.right = window->rect.left + width;
  window->rect.bottom = window->rect.top + height;
  SendMessageA(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
}

void HandleEvent(const Event& event) {
  HWND target = WindowOfSurface(event.surface);
  switch (event.kind) {
    case EventKind::KeyDown:
      if (target == nullptr) target = userState.focusWindow;
      if (target != nullptr) PostMessageA(target, WM_KEYDOWN, event.virtualKey, 1);
      break;
    case EventKind::ButtonDown:
    case EventKind::ButtonUp: {
      Cursor() = POINT{event.x, event.y};
      Window* window = FindWindowObject(target);
      if (window == nullptr) break;
      const ButtonMessage button =
          MessageOfButton(event.button, event.kind == EventKind::ButtonDown);
      if (button.message == WM_NULL) break;
      // The wheel's place is on the screen, the buttons' in the client area.
      const bool wheel = button.message == WM_MOUSEWHEEL || button.message == WM_MOUSEHWHEEL;
      const LPARAM place =
          wheel ? MAKELPARAM(event.x, event.y) : ClientPoint(*window, event.x, event.y);
      PostMessageA(target, button.message, button.wParam, place);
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
      HWND top = TopLevelOf(target != nullptr ? target : userState.activeWindow);
      if (top == nullptr) break;
      if (userState.activeWindow == top) userState.activeWindow = nullptr;
      if (userState.focusWindow != nullptr && TopLevelOf(userState.focusWindow) == top) {
        userState.focusWindow = nullptr;
      }
      SendMessageA(top, WM_ACTIVATEAPP, FALSE, 0);
      SendMessageA(top, WM_ACTIVATE, WA_INACTIVE, 0);
      break;
    }
    case EventKind::Expose:
      if (target != nullptr) InvalidateRect(target, nullptr, FALSE);
      break;
    case EventKind::SurfaceDestroyed:
      if (Window* window = FindWindowObject(target)) {
        if (window->foreign) window->surface = 0;  // nothing of it is left to destroy
        DestroyWindow(target);
      }
      break;
    case EventKind::SurfaceResized:
      if (target != nullptr) Resize(target, event.width, event.height);
      break;
    case EventKind::Terminate: {
      // Each of our top-level windows, in handle order, is asked to close; a close may destroy
      // or make windows, so the walk starts again after the last one asked (and allocates no
      // list). Windows made meanwhile in earlier slots are not asked.
      HWND asked = nullptr;
      while (HWND next = FirstWindowWhere([asked](HWND handle, Window& window) {
               if (asked != nullptr && !ComesAfter(handle, asked)) return false;
               if (window.foreign || window.destroying) return false;
               Window* parent = FindWindowObject(window.parent);
               return (window.style & WS_CHILD) == 0 || parent == nullptr || parent->foreign;
             })) {
        asked = next;
        SendMessageA(next, WM_CLOSE, 0, 0);
      }
      PostQuitMessage(0);
      break;
    }
  }
}

// Takes one event if one is waiting (or, with a deadline, arrives before it).
bool TakeEvent(std::int64_t deadline) {
  Event event;
  if (!CurrentBackend().WaitEvent(deadline, event)) return false;
  HandleEvent(event);
  return true;
}

HWND WindowNeedingPaint() {
  return FirstWindowWhere([](HWND, Window& window) {
    return window.needsPaint && window.visible && !window.destroying;
  });
}

// The timer that has waited longest, of all windows, so that one always due starves no other.
// It gives one WM_TIMER however late it is: the periods that it missed are skipped, not queued,
// and it keeps to its own schedule.
bool TakeDueTimer(std::int64_t now, MSG* message) {
  Timer* chosen = nullptr;
  HWND owner = nullptr;
  ForEachWindow([now, &chosen, &owner](HWND handle, Window& window) {
    for (Timer& timer : window.timers) {
      if (timer.due <= now && (chosen == nullptr || timer.due < chosen->due)) {
        chosen = &timer;
        owner = handle;
      }
    }
  });
  if (chosen == nullptr) return false;
  do chosen->due += chosen->period;
  while (chosen->due <= now);
  *message = MSG{owner, WM_TIMER, chosen->id, 0, static_cast<DWORD>(now), Cursor()};
  return true;
}

std::int64_t EarliestTimer() {
  std::int64_t earliest = kNoDeadline;
  ForEachWindow([&earliest](HWND, Window& window) {
    for (const Timer& timer : window.timers) {
      if (earliest == kNoDeadline || timer.due < earliest) earliest = timer.due;
    }
  });
  return earliest;
}

bool Matches(HWND window, HWND filter) {
  return filter == nullptr || window == filter;
}

// GetMessage's and PeekMessage's search, in the system's order: posted messages and input,
// the quit message, paint, timers. The backend is asked for its events on every turn, with a
// deadline of now, so that a loop whose timer is always due (ticks slower than their period)
// still hears input and signals at once; it is waited on only when nothing is due.
bool NextMessage(MSG* message, HWND filter, bool wait, bool remove) {
  Backend& backend = CurrentBackend();
  std::deque<MSG>& posted = userState.posted;
  for (;;) {
    auto found = std::find_if(posted.begin(), posted.end(), [filter](const MSG& candidate) {
      return Matches(candidate.hwnd, filter);
    });
    if (found != posted.end()) {
      *message = *found;
      if (remove) posted.erase(found);
      return true;
    }
    if (TakeEvent(backend.NowMilliseconds())) continue;
    if (userState.quitPosted) {
      *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(userState.quitCode), 0, 0, Cursor()};
      if (remove) userState.quitPosted = false;
      return true;
    }
    if (HWND window = WindowNeedingPaint(); window != nullptr && Matches(window, filter)) {
      *message = MSG{window, WM_PAINT, 0, 0, 0, Cursor()};
      return true;
    }
    if (TakeDueTimer(backend.NowMilliseconds(), message)) return true;
    if (!wait) return false;
    TakeEvent(EarliestTimer());
  }
}

}  // namespace

POINT& Cursor() {
  if (!userState.cursorKnown) {
    int x = 0, y = 0;
    if (CurrentBackend().PointerPosition(x, y)) {
      userState.cursor = POINT{x, y};
    } else {
      userState.cursor =
          POINT{CurrentBackend().ScreenWidth() / 2, CurrentBackend().ScreenHeight() / 2};
    }
    userState.cursorKnown = true;
  }
  return userState.cursor;
}

}  // namespace layer

using namespace layer;

LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = FindWindowObject(handle);
  if (window == nullptr) return 0;
  // A window of another program hears only what its host wants to hear, through the
  // procedure given with it.
  if (window->proc == nullptr) return 0;
  return window->proc(handle, message, wParam, lParam);
}

BOOL PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (handle != nullptr && FindWindowObject(handle) == nullptr) return FALSE;
  return FailingWhenShortOfMemory(FALSE, [=] {
    userState.posted.push_back(MSG{handle, message, wParam, lParam, 0, POINT{}});
    return TRUE;
  });
}

void PostQuitMessage(int exitCode) {
  userState.quitPosted = true;
  userState.quitCode = exitCode;
}

BOOL GetMessageA(LPMSG message, HWND window, UINT, UINT) {
  if (message == nullptr) return -1;
  NextMessage(message, window, true, true);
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
  if (window == nullptr || userState.failSetTimer) return 0;
  if (id == 0) id = ++userState.nextTimerId;
  const std::int64_t period = std::max<UINT>(elapse, 10);
  const std::int64_t due = CurrentBackend().NowMilliseconds() + period;
  for (Timer& timer : window->timers) {
    if (timer.id == id) {
      timer.period = period;
      timer.due = due;
      return id;
    }
  }
  return FailingWhenShortOfMemory(UINT_PTR{0}, [window, id, period, due] {
    window->timers.push_back(Timer{id, period, due});
    return id;
  });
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

int ShowCursor(BOOL show) {
  userState.cursorCount += show ? 1 : -1;
  CurrentBackend().SetCursorVisible(userState.cursorCount >= 0);
  return userState.cursorCount;
}

HCURSOR SetCursor(HCURSOR cursorHandle) {
  HCURSOR previous = userState.currentCursor;
  userState.currentCursor = cursorHandle;
  return previous;
}

BOOL GetCursorPos(LPPOINT point) {
  if (point == nullptr) return FALSE;
  *point = Cursor();
  return TRUE;
}
