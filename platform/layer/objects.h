// The layer's objects behind the handles: windows, device contexts and GDI objects, kept in one
// table whose handles are checked, so a bad or stale handle fails the call instead of crashing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/layer/backend.h"
#include "platform/layer/pixel_view.h"
#include "platform/layer/win32.h"

namespace layer {

enum class ObjectType : std::uint8_t { Free, Window, Dc, Bitmap, Brush, Pen, Font, Icon };

struct Object {
  virtual ~Object() = default;
  ObjectType type = ObjectType::Free;
  bool stock = false;  // stock objects are never deleted
};

struct Bitmap : Object {
  int width = 0, height = 0;
  bool topDown = true;  // a DIB section with a positive height is bottom-up
  int bitsPerPixel = 32;
  std::uint32_t* pixels = nullptr;  // 0x00RRGGBB, rows in memory order
  std::unique_ptr<std::uint32_t[]> storage;
  HDC selectedInto = nullptr;
};

struct Brush : Object {
  COLORREF colour = 0;
  bool hollow = false;
};

struct Pen : Object {
  int style = PS_SOLID, width = 1;
  COLORREF colour = 0;
};

struct Font : Object {
  int height = 0, width = 0, weight = 0;
  DWORD italic = 0, underline = 0, strikeOut = 0, charSet = 0, pitchAndFamily = 0;
  std::string faceName;
};

enum class DcKind : std::uint8_t { Screen, Window, Memory };

struct Dc : Object {
  DcKind kind = DcKind::Memory;
  HWND window = nullptr;  // for a window's context
  RECT clip{};            // in the context's coordinates; empty means the whole surface
  bool clipped = false;
  HGDIOBJ brush = nullptr, pen = nullptr, font = nullptr, bitmap = nullptr;
};

// An icon of the program's resources, loaded once and shared, as LoadIcon's icons are.
struct Icon : Object {
  const std::uint8_t* group = nullptr;  // the icon group's bytes in the program's resources
  int width = 0, height = 0;            // of the image chosen from the group
  int bitsPerPixel = 0;
};

struct Timer {
  UINT_PTR id = 0;
  std::int64_t period = 0;
  std::int64_t due = 0;
};

// A window's client area, top row first, 0x00RRGGBB: storage of its own, or memory that the
// backend lends for the window's surface and sends as it stands.
class PixelStore {
 public:
  std::uint32_t* data() { return lent_ != nullptr ? lent_ : own_.data(); }
  const std::uint32_t* data() const { return lent_ != nullptr ? lent_ : own_.data(); }
  std::size_t size() const { return lent_ != nullptr ? lentCount_ : own_.size(); }
  bool empty() const { return size() == 0; }
  bool lent() const { return lent_ != nullptr; }
  // When memory is short this throws and leaves the store as it was.
  void assign(std::size_t count, std::uint32_t value) {
    own_.assign(count, value);
    lent_ = nullptr;
  }
  // From now on the pixels live in `memory`, which takes the present ones (as many); the own
  // storage is given up.
  void Lend(std::uint32_t* memory) {
    std::copy(own_.begin(), own_.end(), memory);
    lentCount_ = own_.size();
    lent_ = memory;
    std::vector<std::uint32_t>().swap(own_);
  }
  std::vector<std::uint32_t> Copy() const { return {data(), data() + size()}; }

 private:
  std::vector<std::uint32_t> own_;
  std::uint32_t* lent_ = nullptr;
  std::size_t lentCount_ = 0;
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

// The handle table.
void* AddObject(std::unique_ptr<Object> object);
Object* FindObject(const void* handle, ObjectType type);
void RemoveObject(const void* handle);
void ForEachObject(ObjectType type, void (*visit)(void* handle, Object* object, void* context),
                   void* context);
void ResetObjects();
// Whether `handle` comes after `other` in the order of ForEachObject.
bool ComesAfter(const void* handle, const void* other);

// A new object in the handle table; null (and a null handle) when memory is short, so that a
// failed allocation is a failed call and never an exception out of it.
template <typename T>
T* MakeObject(ObjectType type, void** handle) {
  *handle = nullptr;
  std::unique_ptr<T> object(new (std::nothrow) T);
  if (!object) return nullptr;
  object->type = type;
  T* raw = object.get();
  try {
    *handle = AddObject(std::move(object));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return raw;
}

// The first object of `type`, in handle order, for which `test(handle, object)` holds, or null.
// No list is made, so a search costs nothing but the walk; `test` creates and destroys nothing.
template <typename T, typename Test>
void* FirstObjectWhere(ObjectType type, Test test) {
  struct Search {
    Test* test;
    void* found;
  } search{&test, nullptr};
  ForEachObject(
      type,
      [](void* handle, Object* object, void* context) {
        auto* state = static_cast<Search*>(context);
        if (state->found == nullptr && (*state->test)(handle, *static_cast<T*>(object))) {
          state->found = handle;
        }
      },
      &search);
  return search.found;
}

inline Window* FindWindowObject(HWND window) {
  return static_cast<Window*>(FindObject(window, ObjectType::Window));
}
inline Dc* FindDc(HDC dc) {
  return static_cast<Dc*>(FindObject(dc, ObjectType::Dc));
}

// The most memory that one bitmap or one window's pixels may take: 2 GiB, which 32-bit sizes and
// offsets still hold (a 16384 x 16384 screen takes 1 GiB).
constexpr std::size_t kLargestPixelBytes = std::size_t{1} << 31;

// Whether width x height 32-bit pixels stay within the largest; the product is never formed, so
// no size can overflow it.
inline bool PixelsFit(std::size_t width, std::size_t height) {
  return width > 0 && height > 0 && width <= kLargestPixelBytes / sizeof(std::uint32_t) / height;
}

// For the Win32 calls: an allocation that fails inside `body` fails the call, which answers
// `failed` with ERROR_NOT_ENOUGH_MEMORY as the last error. `body` leaves nothing half made when
// an allocation throws (it allocates before it changes anything, or undoes what it changed).
template <typename Result, typename Body>
Result FailingWhenShortOfMemory(Result failed, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return failed;
  }
}

// Between the GDI and USER halves of the layer.
HDC CreateWindowDc(HWND window, const RECT* clip);
void DestroyDc(HDC dc);
void ShowWindowPixels(Window& window);  // hands drawn pixels to the backend
void FillWindow(Window& window, COLORREF colour, const RECT& area);
COLORREF BrushColour(HBRUSH brush, bool* hollow);
void ResetUser();
void ResetGdi();

}  // namespace layer
