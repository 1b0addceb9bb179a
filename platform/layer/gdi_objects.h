// The GDI objects behind the handles: bitmaps, brushes, pens, fonts, device contexts and icons.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/layer/handle_table.h"
#include "platform/layer/win32.h"

namespace layer {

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

inline Dc* FindDc(HDC dc) {
  return static_cast<Dc*>(FindObject(dc, ObjectType::Dc));
}

}  // namespace layer
