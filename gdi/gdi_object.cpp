// GdiObject, the owner of one GDI object, and the process-wide SelectionRegistry.
#include "gdi/gdi_object.h"

#include <cstdint>
#include <new>

bool SelectionKeyLess::operator()(const SelectionKey& a, const SelectionKey& b) const {
  const auto contextA = reinterpret_cast<std::uintptr_t>(a.deviceContext);
  const auto contextB = reinterpret_cast<std::uintptr_t>(b.deviceContext);
  if (contextA != contextB) return contextA < contextB;
  return static_cast<std::int32_t>(a.kind) < static_cast<std::int32_t>(b.kind);
}

SelectionRecord* SelectionRegistry::Find(const SelectionKey& key) {
  auto found = records_.find(key);
  return found == records_.end() ? nullptr : &found->second;
}

void SelectionRegistry::Insert(const SelectionKey& key, const SelectionRecord& record) {
  records_.emplace(key, record);
}

void SelectionRegistry::Erase(const SelectionKey& key) {
  records_.erase(key);
}

// A function-local static: it is constructed on first use, and every GdiObject constructor uses
// it before the constructor completes. The language destroys statics in the reverse order of the
// completion of their construction, so the registry outlives every static wrapper, and a wrapper
// destroyed at exit can still give its context the saved object back. Records left at that point
// are dropped with the map, without any GDI call.
SelectionRegistry& TheSelectionRegistry() {
  static SelectionRegistry registry;
  return registry;
}

// `kind` starts as Brush only so that it is never read uninitialised; nothing depends on it while
// the wrapper is empty.
GdiObject::GdiObject() : handle(nullptr), deviceContext(nullptr), kind(GdiObjectKind::Brush) {
  TheSelectionRegistry();
}

GdiObject::GdiObject(HDC deviceContext, HBRUSH handle) : GdiObject() {
  Attach(deviceContext, handle);
}

GdiObject::GdiObject(HDC deviceContext, HPEN handle) : GdiObject() {
  Attach(deviceContext, handle);
}

GdiObject::GdiObject(HDC deviceContext, HBITMAP handle) : GdiObject() {
  Attach(deviceContext, handle);
}

GdiObject::GdiObject(HDC deviceContext, HFONT handle) : GdiObject() {
  Attach(deviceContext, handle);
}

GdiObject::GdiObject(HDC deviceContext, HDC compatibleDc, int width, int height) : GdiObject() {
  MakeBitmap(deviceContext, compatibleDc, width, height);
}

GdiObject::GdiObject(HDC deviceContext, int size, LPCSTR faceName, int width, int pitchAndFamily,
                     bool sizeInPoints, int weight, int italic, int underline, int strikeOut)
    : GdiObject() {
  MakeFont(deviceContext, size, faceName, width, pitchAndFamily, sizeInPoints, weight, italic,
           underline, strikeOut);
}

GdiObject::~GdiObject() {
  Release();
}

void GdiObject::Take(HDC newDeviceContext, HGDIOBJ newHandle, GdiObjectKind newKind) {
  if (newHandle != nullptr && newHandle == handle) {
    // Attaching the object already owned: releasing it first would delete it and leave the
    // wrapper owning a dead handle. It leaves its context instead and is kept.
    Rebind(nullptr);
  } else {
    Release();
  }
  deviceContext = newDeviceContext;
  handle = newHandle;
  kind = newKind;
}

void GdiObject::Attach(HDC deviceContext, HBRUSH handle) {
  Take(deviceContext, handle, GdiObjectKind::Brush);
}

void GdiObject::Attach(HDC deviceContext, HPEN handle) {
  Take(deviceContext, handle, GdiObjectKind::Pen);
}

void GdiObject::Attach(HDC deviceContext, HBITMAP handle) {
  Take(deviceContext, handle, GdiObjectKind::Bitmap);
}

void GdiObject::Attach(HDC deviceContext, HFONT handle) {
  Take(deviceContext, handle, GdiObjectKind::Font);
}

// Each creation releases the old object before the new one is made, so the old one is gone (and
// its context restored) even when the creation fails; a failed creation leaves the wrapper empty
// but bound and with its kind set.
void GdiObject::MakeBrush(HDC deviceContext, COLORREF colour) {
  Release();
  this->deviceContext = deviceContext;
  handle = CreateSolidBrush(colour);
  kind = GdiObjectKind::Brush;
}

void GdiObject::MakePen(HDC deviceContext, int style, int width, COLORREF colour) {
  Release();
  this->deviceContext = deviceContext;
  handle = CreatePen(style, width, colour);
  kind = GdiObjectKind::Pen;
}

void GdiObject::MakeBitmap(HDC deviceContext, HDC compatibleDc, int width, int height) {
  Release();
  this->deviceContext = deviceContext;
  handle = CreateCompatibleBitmap(compatibleDc, width, height);
  kind = GdiObjectKind::Bitmap;
}

void GdiObject::MakeFont(HDC deviceContext, int size, LPCSTR faceName, int width,
                         int pitchAndFamily, bool sizeInPoints, int weight, int italic,
                         int underline, int strikeOut) {
  Release();
  this->deviceContext = deviceContext;
  const int height =
      sizeInPoints ? -MulDiv(size, GetDeviceCaps(deviceContext, LOGPIXELSY), 72) : size;
  handle = CreateFontA(height, width, 0, 0, weight, static_cast<DWORD>(italic),
                       static_cast<DWORD>(underline), static_cast<DWORD>(strikeOut), ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       static_cast<DWORD>(pitchAndFamily), faceName);
  kind = GdiObjectKind::Font;
}

void GdiObject::Select() {
  HGDIOBJ previous = SelectObject(deviceContext, handle);
  if (previous == nullptr) return;
  const SelectionKey key{deviceContext, kind};
  SelectionRegistry& registry = TheSelectionRegistry();
  if (SelectionRecord* record = registry.Find(key)) {
    record->current = handle;
    return;
  }
  try {
    registry.Insert(key, SelectionRecord{handle, previous});
  } catch (const std::bad_alloc&) {
    // Without a record nobody could give the context its object back later, so the selection is
    // undone at once and the wrapper stays unselected.
    SelectObject(deviceContext, previous);
  }
}

void GdiObject::Rebind(HDC newDeviceContext) {
  if (deviceContext != nullptr) {
    const SelectionKey key{deviceContext, kind};
    SelectionRegistry& registry = TheSelectionRegistry();
    SelectionRecord* record = registry.Find(key);
    if (record != nullptr && record->current == handle) {
      SelectObject(deviceContext, record->saved);
      registry.Erase(key);
    }
  }
  deviceContext = newDeviceContext;
}

void GdiObject::Release() {
  if (handle == nullptr) return;
  Rebind(nullptr);
  DeleteObject(handle);
  handle = nullptr;
}

HGDIOBJ GdiObject::Detach() {
  Rebind(nullptr);
  HGDIOBJ given = handle;
  handle = nullptr;
  return given;
}
