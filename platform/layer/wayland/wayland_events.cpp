// Wayland input as the layer's events: keys through xkbcommon's keysyms and the virtual keys of
// X's, held keys at enter left out; buttons, the wheel as buttons 4-7 and motion on the screen;
// the keyboard leaving as a lost focus; and the wait for the next event, which looks at the
// signal pipe and the compositor on every turn.
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "platform/layer/keysyms.h"
#include "platform/layer/termination.h"
#include "platform/layer/wayland/wayland_bounded_arithmetic.h"
#include "platform/layer/wayland/wayland_keymap.h"
#include "platform/layer/wayland/wayland_internal.h"

namespace layer {
namespace {

WaylandBackend::Impl& ImplOf(void* data) {
  return *static_cast<WaylandBackend::Impl*>(data);
}

// Wheel distance (in wl_fixed's units of a pointer axis) that makes one notch, where the device
// gives no steps of its own.
constexpr double kNotchDistance = 10.0;

// --- Keyboard ---

void OnKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t file,
              std::uint32_t size) {
  WaylandBackend::Impl& w = ImplOf(data);
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    close(file);
    return;
  }
  xkb_keymap* keymap = KeymapOfEvent(w.events.xkb, file, size, w.connection.program.name);
  close(file);
  if (keymap == nullptr) return;
  if (w.events.keyState != nullptr) xkb_state_unref(w.events.keyState);
  if (w.events.keymap != nullptr) xkb_keymap_unref(w.events.keymap);
  w.events.keymap = keymap;
  w.events.keyState = xkb_state_new(keymap);
}

void OnKeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
  WaylandBackend::Impl& w = ImplOf(data);
  // The keys already down (the one that started us, perhaps) are no presses of ours.
  OutputSurface* part = w.PartOf(surface);
  w.events.keyboardFocus = part != nullptr ? part->owner : 0;
  // Only a move to another surface of the same window keeps the focus: from one output's share
  // of a full-screen surface to the next. The keyboard taken and given back to the same surface
  // at once is another client's grab in between, as sway 1.7 does for a locker's input
  // inhibitor, whose keys would come to us next.
  if (w.events.focusLeaving != 0 &&
      (w.events.focusLeaving != w.events.keyboardFocus || surface == w.events.surfaceLeft)) {
    w.events.focusTaken = w.events.focusLeaving;
  }
  w.events.focusLeaving = 0;
}

void OnKeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) {
  WaylandBackend::Impl& w = ImplOf(data);
  if (w.events.keyboardFocus != 0) {
    w.events.focusLeaving = w.events.keyboardFocus;
    w.events.surfaceLeft = surface;
  }
  w.events.keyboardFocus = 0;
}

void OnKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
           std::uint32_t state) {
  WaylandBackend::Impl& w = ImplOf(data);
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  // Evdev codes are xkb's less 8.
  const xkb_keysym_t keysym = w.events.keyState != nullptr
                                  ? xkb_state_key_get_one_sym(w.events.keyState, key + 8)
                                  : XKB_KEY_NoSymbol;
  Event event;
  event.kind = EventKind::KeyDown;
  event.surface = w.events.keyboardFocus;
  event.virtualKey = VirtualKeyOfKeysym(keysym);
  w.Queue(event);
}

void OnModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                 std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
  WaylandBackend::Impl& w = ImplOf(data);
  if (w.events.keyState != nullptr)
    xkb_state_update_mask(w.events.keyState, depressed, latched, locked, 0, 0, group);
}

void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener kKeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                                OnKey,    OnModifiers,     OnRepeatInfo};

// --- Pointer ---

void MovePointer(WaylandBackend::Impl& w, wl_fixed_t x, wl_fixed_t y) {
  if (w.events.pointerPart == nullptr) return;
  w.ScreenPoint(*w.events.pointerPart, x, y, w.events.pointerX, w.events.pointerY);
  w.events.pointerKnown = true;
}

void OnPointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface,
                    wl_fixed_t x, wl_fixed_t y) {
  WaylandBackend::Impl& w = ImplOf(data);
  w.events.pointerPart = w.PartOf(surface);
  w.events.pointerSerial = serial;
  if (w.events.cursorHidden) wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
  if (w.events.pointerPart == nullptr) return;
  const bool firstPlace = !w.events.pointerKnown;
  MovePointer(w, x, y);
  // The pointer's place is unknown to a Wayland client until it enters one of its surfaces;
  // until then the layer took it for the screen's centre. A full-screen window measures moves
  // from where the layer thought it was, so its screen keeps that as the pointer's first place.
  WaylandBackend::Impl::Surface* shown = w.Find(w.events.pointerPart->owner);
  if (firstPlace && w.events.pointerGuessed && shown != nullptr &&
      shown->kind == WaylandSurfaceKind::FullScreen) {
    w.events.pointerShiftX = w.outputs.layout.width / 2 - w.events.pointerX;
    w.events.pointerShiftY = w.outputs.layout.height / 2 - w.events.pointerY;
    w.events.pointerX += w.events.pointerShiftX;
    w.events.pointerY += w.events.pointerShiftY;
  }
}

void OnPointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
  ImplOf(data).events.pointerPart = nullptr;
}

void OnPointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
  WaylandBackend::Impl& w = ImplOf(data);
  if (w.events.pointerPart == nullptr) return;
  MovePointer(w, x, y);
  Event event;
  event.kind = EventKind::Motion;
  event.surface = w.events.pointerPart->owner;
  event.x = w.events.pointerX;
  event.y = w.events.pointerY;
  // Only the latest place matters.
  if (!w.events.queue.empty() && w.events.queue.back().kind == EventKind::Motion &&
      w.events.queue.back().surface == event.surface) {
    w.events.queue.back() = event;
  } else {
    w.Queue(event);
  }
}

int ButtonOfCode(std::uint32_t code) {
  switch (code) {
    case BTN_LEFT:
      return 1;
    case BTN_MIDDLE:
      return 2;
    case BTN_RIGHT:
      return 3;
    case BTN_SIDE:
    case BTN_BACK:
      return 8;
    case BTN_EXTRA:
    case BTN_FORWARD:
      return 9;
    default:
      return 0;
  }
}

void QueueButton(WaylandBackend::Impl& w, int button, bool down) {
  if (w.events.pointerPart == nullptr || button == 0) return;
  Event event;
  event.kind = down ? EventKind::ButtonDown : EventKind::ButtonUp;
  event.surface = w.events.pointerPart->owner;
  event.button = button;
  event.x = w.events.pointerX;
  event.y = w.events.pointerY;
  w.Queue(event);
}

void OnButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t code,
              std::uint32_t state) {
  QueueButton(ImplOf(data), ButtonOfCode(code), state == WL_POINTER_BUTTON_STATE_PRESSED);
}

void OnAxis(void* data, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
  if (axis > WL_POINTER_AXIS_HORIZONTAL_SCROLL) return;
  ImplOf(data).events.wheelTravel[axis] += wl_fixed_to_double(value);
}

void OnAxisDiscrete(void* data, wl_pointer*, std::uint32_t axis, std::int32_t steps) {
  if (axis > WL_POINTER_AXIS_HORIZONTAL_SCROLL) return;
  int& summed = ImplOf(data).events.wheelSteps[axis];
  summed = SaturatingAdd(summed, steps);
}

// A pointer frame ends a set of changes: the wheel's notches go out then, as X's buttons 4 and 5
// (up, down) and 6 and 7 (left, right), each pressed and released.
void OnFrame(void* data, wl_pointer*) {
  WaylandBackend::Impl& w = ImplOf(data);
  for (int axis = 0; axis < 2; ++axis) {
    int steps = NotchesOfSteps(w.events.wheelSteps[axis]);
    if (steps != 0) {
      w.events.wheelTravel[axis] = 0;
    } else {
      steps = NotchesOfTravel(w.events.wheelTravel[axis], kNotchDistance);
      const double left = std::fmod(w.events.wheelTravel[axis], kNotchDistance);
      w.events.wheelTravel[axis] = std::isfinite(left) ? left : 0;
    }
    w.events.wheelSteps[axis] = 0;
    const int button =
        axis == WL_POINTER_AXIS_VERTICAL_SCROLL ? (steps < 0 ? 4 : 5) : (steps < 0 ? 6 : 7);
    for (int notch = 0; notch < std::abs(steps); ++notch) {
      QueueButton(w, button, true);
      QueueButton(w, button, false);
    }
  }
}

void OnAxisSource(void*, wl_pointer*, std::uint32_t) {}
void OnAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}

wl_pointer_listener PointerListener() {
  wl_pointer_listener listener{};
  listener.enter = OnPointerEnter;
  listener.leave = OnPointerLeave;
  listener.motion = OnPointerMotion;
  listener.button = OnButton;
  listener.axis = OnAxis;
  listener.frame = OnFrame;
  listener.axis_source = OnAxisSource;
  listener.axis_stop = OnAxisStop;
  listener.axis_discrete = OnAxisDiscrete;
  return listener;
}

const wl_pointer_listener kPointerListener = PointerListener();

// --- Seat ---

void OnCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
  WaylandBackend::Impl& w = ImplOf(data);
  const bool keys = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  const bool pointing = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  if (keys && w.events.keyboard == nullptr) {
    w.events.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(w.events.keyboard, &kKeyboardListener, &w);
  } else if (!keys && w.events.keyboard != nullptr) {
    wl_keyboard_destroy(w.events.keyboard);
    w.events.keyboard = nullptr;
  }
  if (pointing && w.events.pointer == nullptr) {
    w.events.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(w.events.pointer, &kPointerListener, &w);
  } else if (!pointing && w.events.pointer != nullptr) {
    wl_pointer_destroy(w.events.pointer);
    w.events.pointer = nullptr;
    w.events.pointerPart = nullptr;
  }
}

void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {OnCapabilities, OnSeatName};

}  // namespace

void WaylandBackend::Impl::BindSeat(std::uint32_t name, std::uint32_t version) {
  events.seat = static_cast<wl_seat*>(
      wl_registry_bind(connection.registry, name, &wl_seat_interface, version));
  wl_seat_add_listener(events.seat, &kSeatListener, this);
}

void WaylandBackend::Impl::ScreenPoint(const OutputSurface& part, wl_fixed_t x, wl_fixed_t y,
                                       int& screenX, int& screenY) const {
  // Surface-local places are logical; the screen counts the output's pixels.
  const bool fullScreen = part.layerSurface != nullptr;
  screenX = ScreenCoordinate(part.originX, wl_fixed_to_double(x), part.pixelsPerUnit,
                             fullScreen ? events.pointerShiftX : 0);
  screenY = ScreenCoordinate(part.originY, wl_fixed_to_double(y), part.pixelsPerUnit,
                             fullScreen ? events.pointerShiftY : 0);
}

bool WaylandBackend::Impl::TakeSignal(Event& event) {
  if (!termination::TakeRequest()) return false;
  event = Event{};
  event.kind = EventKind::Terminate;
  return true;
}

bool WaylandBackend::Impl::SignalWaiting() const {
  return termination::RequestWaiting();
}

void WaylandBackend::Impl::SettleFocus() {
  const SurfaceId lostBy = events.focusTaken != 0 ? events.focusTaken : events.focusLeaving;
  events.focusTaken = events.focusLeaving = 0;
  events.surfaceLeft = nullptr;
  if (lostBy == 0) return;
  Event lost;
  lost.kind = EventKind::FocusLost;
  lost.surface = lostBy;
  Queue(lost);
}

void WaylandBackend::Impl::ApplyCursor() {
  if (events.pointer != nullptr && events.pointerPart != nullptr && events.cursorHidden) {
    wl_pointer_set_cursor(events.pointer, events.pointerSerial, nullptr, 0, 0);
  }
}

void WaylandBackend::SetCursorVisible(bool visible) {
  Impl& w = *impl_;
  if (w.events.cursorHidden == !visible) return;
  w.events.cursorHidden = !visible;
  // Showing it again is the compositor's: it draws its own over anything that we leave.
  w.ApplyCursor();
  w.Flush();
}

bool WaylandBackend::PointerPosition(int& x, int& y) {
  Impl& w = *impl_;
  if (!w.events.pointerKnown) {
    w.events.pointerGuessed = true;
    return false;
  }
  x = w.events.pointerX;
  y = w.events.pointerY;
  return true;
}

bool WaylandBackend::WaitEvent(std::int64_t deadline, Event& event) {
  Impl& w = *impl_;
  // Every source on every look, whether or not the deadline has passed: a loop whose timers are
  // always due never sleeps, and must still hear a signal, input and the compositor.
  // The deadline is on the shown clock: while no surface is seen it does not come, and the wait
  // lasts until one is seen again or an event comes.
  bool looked = false;
  for (;;) {
    if (w.TakeSignal(event)) return true;
    w.SettleFocus();
    if (!w.events.queue.empty()) {
      event = w.events.queue.front();
      w.events.queue.pop_front();
      return true;
    }
    const bool seen = w.UpdateSight();
    const std::int64_t shown = w.frames.shownClock.Read(w.Now());
    const bool due = deadline != kNoDeadline && shown >= deadline;
    if (looked && due) return false;
    std::int64_t until = kNoDeadline;
    if (due) {
      until = w.Now();
    } else if (seen && deadline != kNoDeadline) {
      until = w.Now() + (deadline - shown);
    }
    w.ReadEvents(until);
    looked = true;
  }
}

}  // namespace layer
