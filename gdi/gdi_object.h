// GdiObject owns one GDI object and gives a device context its previous object back when the
// wrapped object leaves it; SelectionRegistry is the process-wide record of those selections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <type_traits>

#include "platform/platform.h"

enum class GdiObjectKind : std::int32_t { Brush = 0, Pen = 1, Bitmap = 2, Font = 3 };

struct SelectionKey {
  HDC deviceContext;
  GdiObjectKind kind;
};

// Contexts compare as unsigned handle values first, then kinds as signed integers.
struct SelectionKeyLess {
  bool operator()(const SelectionKey& a, const SelectionKey& b) const;
};

struct SelectionRecord {
  HGDIOBJ current;  // the object most recently selected here through a wrapper; never null
  HGDIOBJ saved;    // what the context held before the first of those selections
};

class SelectionRegistry {
 public:
  // Look-up; null when the key has no record.
  SelectionRecord* Find(const SelectionKey& key);
  // Insertion of a key that Find has just reported absent.
  void Insert(const SelectionKey& key, const SelectionRecord& record);
  // Erasure of a key that Find has just found.
  void Erase(const SelectionKey& key);
  std::size_t Size() const { return records_.size(); }

 private:
  std::map<SelectionKey, SelectionRecord, SelectionKeyLess> records_;
};

// The one registry of the process. Every GdiObject constructor calls this before it completes,
// so the registry's construction completes before that of any wrapper, and the language then
// destroys it after every static wrapper.
SelectionRegistry& TheSelectionRegistry();

class GdiObject {
  template <typename T>
  using IfColour = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>;

 public:
  GdiObject();
  GdiObject(HDC deviceContext, HBRUSH handle);
  GdiObject(HDC deviceContext, HPEN handle);
  GdiObject(HDC deviceContext, HBITMAP handle);
  GdiObject(HDC deviceContext, HFONT handle);
  // A colour of any integer type makes a brush or a pen; as templates these take a literal 0 as
  // black, where it would otherwise be as much a null handle as a colour.
  template <typename Colour, typename = IfColour<Colour>>
  GdiObject(HDC deviceContext, Colour colour) : GdiObject() {  // MakeBrush
    MakeBrush(deviceContext, static_cast<COLORREF>(colour));
  }
  template <typename Colour, typename = IfColour<Colour>>
  GdiObject(HDC deviceContext, int style, int width, Colour colour) : GdiObject() {  // MakePen
    MakePen(deviceContext, style, width, static_cast<COLORREF>(colour));
  }
  GdiObject(HDC deviceContext, HDC compatibleDc, int width, int height);  // MakeBitmap
  GdiObject(HDC deviceContext, int size, LPCSTR faceName, int width, int pitchAndFamily,
            bool sizeInPoints, int weight, int italic, int underline, int strikeOut);  // MakeFont
  virtual ~GdiObject();

  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;

  void Attach(HDC deviceContext, HBRUSH handle);
  void Attach(HDC deviceContext, HPEN handle);
  void Attach(HDC deviceContext, HBITMAP handle);
  void Attach(HDC deviceContext, HFONT handle);

  void MakeBrush(HDC deviceContext, COLORREF colour);
  void MakePen(HDC deviceContext, int style, int width, COLORREF colour);
  void MakeBitmap(HDC deviceContext, HDC compatibleDc, int width, int height);
  void MakeFont(HDC deviceContext, int size, LPCSTR faceName, int width, int pitchAndFamily,
                bool sizeInPoints, int weight, int italic, int underline, int strikeOut);

  void Select();
  void Rebind(HDC deviceContext);
  void Release();
  HGDIOBJ Detach();

  HGDIOBJ Handle() const { return handle; }
  HBRUSH BrushHandle() const { return static_cast<HBRUSH>(handle); }
  HPEN PenHandle() const { return static_cast<HPEN>(handle); }
  HBITMAP BitmapHandle() const { return static_cast<HBITMAP>(handle); }
  HFONT FontHandle() const { return static_cast<HFONT>(handle); }
  HDC DeviceContext() const { return deviceContext; }
  GdiObjectKind Kind() const { return kind; }

 private:
  void Take(HDC newDeviceContext, HGDIOBJ newHandle, GdiObjectKind newKind);

  HGDIOBJ handle;
  HDC deviceContext;
  GdiObjectKind kind;
};
