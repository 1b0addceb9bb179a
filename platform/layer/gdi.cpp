// The layer's GDI: device contexts of the screen, of windows and in memory, DIB sections and
// compatible bitmaps, brushes, pens and fonts, selection, and the two pixel transfers we need.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/layer/allocation_policy.h"
#include "platform/layer/gdi_user_bridge.h"
#include "platform/layer/pixel_view.h"
#include "platform/layer/testing.h"
#include "platform/layer/large_memory.h"

namespace layer {

// Counts DIB sections for tests: CreateDIBSection raises `made` on each success and counts
// `untilFailure` down to force one failure. ResetGdi puts both back to their initial values.
DibSectionCount dibSectionCount;

namespace {

// Valid stock indices run from 0 to 19; the slot after them, 20, is taken for the default bitmap,
// so the array needs one more element than this count.
constexpr int kStockObjectCount = 20;
constexpr int kDefaultBitmap = kStockObjectCount;  // the 1x1 bitmap that a new memory DC holds

// Handles shared by all contexts, filled in by Stock on demand. Null means not made yet, or that
// the index has no object.
HGDIOBJ stockObjects[kStockObjectCount + 1];

// The one way bitmaps are made: 32-bit pixels, all black. Null when the size is none or too
// large, or memory is short.
Bitmap* MakeBitmap(std::size_t width, std::size_t height, HGDIOBJ* handle) {
  *handle = nullptr;
  // Stays null both when the size does not fit and when the allocation fails, so the single test
  // below covers the two cases with one error code.
  std::unique_ptr<std::uint32_t[]> storage;
  if (PixelsFit(width, height)) {
    // Zero as a DIB section is, without a pass over it: the picture of a screen is large.
    storage.reset(new (std::nothrow) std::uint32_t[width * height]);
    if (storage) {
      PreferHugePages(storage.get(), width * height * sizeof(std::uint32_t));
      ZeroWithoutWriting(storage.get(), width * height * sizeof(std::uint32_t));
    }
  }
  // The object is made only once the pixels exist, so a failed allocation leaves no bitmap without
  // storage behind.
  Bitmap* bitmap = storage ? MakeObject<Bitmap>(ObjectType::Bitmap, handle) : nullptr;
  if (bitmap == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bitmap->width = static_cast<int>(width);
  bitmap->height = static_cast<int>(height);
  // The bitmap owns its pixels from here on; `pixels` is a plain pointer into that storage and is
  // good only as long as the bitmap object lives.
  bitmap->storage = std::move(storage);
  bitmap->pixels = bitmap->storage.get();
  return bitmap;
}

// The `stock` mark makes DeleteObject answer TRUE without removing the brush, which keeps the
// handle cached in `stockObjects` valid. A hollow brush is reported as BS_NULL by GetObjectA, and
// its colour carries no meaning.
HGDIOBJ MakeStockBrush(COLORREF colour, bool hollow) {
  HGDIOBJ handle;
  Brush* brush = MakeObject<Brush>(ObjectType::Brush, &handle);
  if (brush == nullptr) return nullptr;
  brush->colour = colour;
  brush->hollow = hollow;
  brush->stock = true;
  return handle;
}

HGDIOBJ MakeStockPen(int style, COLORREF colour) {
  HGDIOBJ handle;
  Pen* pen = MakeObject<Pen>(ObjectType::Pen, &handle);
  if (pen == nullptr) return nullptr;
  pen->style = style;
  pen->colour = colour;
  pen->stock = true;
  return handle;
}

// The names are short enough for the string to hold them without allocating.
HGDIOBJ MakeStockFont(int height, const char* face) {
  HGDIOBJ handle;
  Font* font = MakeObject<Font>(ObjectType::Font, &handle);
  if (font == nullptr) return nullptr;
  font->height = height;
  font->weight = FW_NORMAL;
  font->faceName = face;
  font->stock = true;
  return handle;
}

// The 1x1 monochrome bitmap that a new memory context holds.
HGDIOBJ MakeDefaultBitmap() {
  HGDIOBJ handle;
  Bitmap* bitmap = MakeBitmap(1, 1, &handle);
  if (bitmap == nullptr) return nullptr;
  // Only the reported depth is 1; the storage is the same 32-bit pixel that MakeBitmap gives to
  // other bitmaps.
  bitmap->bitsPerPixel = 1;
  // Being stock exempts it from the rule of one context per bitmap, so all new memory contexts can
  // hold this same one at once.
  bitmap->stock = true;
  return handle;
}

// Makes the object for one index without caching it; Stock does the caching. Indices without a
// case give null, which callers see as a stock object that does not exist.
HGDIOBJ MakeStockObject(int which) {
  switch (which) {
    case WHITE_BRUSH:
      return MakeStockBrush(RGB(255, 255, 255), false);
    case LTGRAY_BRUSH:
      return MakeStockBrush(RGB(192, 192, 192), false);
    case GRAY_BRUSH:
      return MakeStockBrush(RGB(128, 128, 128), false);
    case DKGRAY_BRUSH:
      return MakeStockBrush(RGB(64, 64, 64), false);
    case BLACK_BRUSH:
      return MakeStockBrush(RGB(0, 0, 0), false);
    case NULL_BRUSH:
      return MakeStockBrush(0, true);
    case WHITE_PEN:
      return MakeStockPen(PS_SOLID, RGB(255, 255, 255));
    case BLACK_PEN:
      return MakeStockPen(PS_SOLID, RGB(0, 0, 0));
    case NULL_PEN:
      return MakeStockPen(PS_NULL, 0);
    case SYSTEM_FONT:
      return MakeStockFont(16, "System");
    case DEFAULT_GUI_FONT:
      // In GDI a negative font height asks for the height of the characters, a positive one for
      // the height of the whole cell.
      return MakeStockFont(-11, "MS Shell Dlg");
    case kDefaultBitmap:
      return MakeDefaultBitmap();
    default:
      return nullptr;
  }
}

// Each stock object is made on first use; one that could not be made is tried again next time.
HGDIOBJ Stock(int which) {
  // The upper bound is inclusive because slot 20 holds the default bitmap. GetStockObject turns
  // that index away before it gets here.
  if (which < 0 || which > kStockObjectCount) return nullptr;
  if (stockObjects[which] == nullptr) stockObjects[which] = MakeStockObject(which);
  return stockObjects[which];
}

// Tries the handle against each of the four selectable types in turn. Free is the answer for
// anything else, including a device context, so callers that accept contexts must ask FindDc
// themselves.
ObjectType GdiTypeOf(HGDIOBJ object) {
  for (ObjectType type :
       {ObjectType::Bitmap, ObjectType::Brush, ObjectType::Pen, ObjectType::Font}) {
    if (FindObject(object, type) != nullptr) return type;
  }
  return ObjectType::Free;
}

// A context holds its stock objects from the start; without them it is not made.
HDC MakeDc(DcKind kind, HWND window) {
  // The stock objects are fetched before the context is made, so a failure here returns without a
  // half-filled context to undo. Only memory contexts need the bitmap; in the others it stays
  // null.
  const HGDIOBJ brush = Stock(WHITE_BRUSH), pen = Stock(BLACK_PEN), font = Stock(SYSTEM_FONT);
  const HGDIOBJ bitmap = kind == DcKind::Memory ? Stock(kDefaultBitmap) : nullptr;
  if (brush == nullptr || pen == nullptr || font == nullptr ||
      (kind == DcKind::Memory && bitmap == nullptr)) {
    return nullptr;
  }
  HGDIOBJ handle;
  Dc* dc = MakeObject<Dc>(ObjectType::Dc, &handle);
  if (dc == nullptr) return nullptr;
  dc->kind = kind;
  dc->window = window;
  dc->brush = brush;
  dc->pen = pen;
  dc->font = font;
  dc->bitmap = bitmap;
  return static_cast<HDC>(handle);
}

// The pixels a context draws into; false for the screen, which we only read.
bool ViewOf(Dc& dc, PixelView& view) {
  if (dc.kind == DcKind::Memory) {
    auto* bitmap = static_cast<Bitmap*>(FindObject(dc.bitmap, ObjectType::Bitmap));
    if (bitmap == nullptr || bitmap->pixels == nullptr) return false;
    view = PixelView{bitmap->pixels, bitmap->width, bitmap->height, bitmap->topDown};
    return true;
  }
  if (dc.kind == DcKind::Window) {
    Window* window = FindWindowObject(dc.window);
    if (window == nullptr || window->pixels.empty()) return false;
    // A window's pixels cover its whole rectangle, not just the client area, and lie top row
    // first.
    view = PixelView{window->pixels.data(), window->rect.right - window->rect.left,
                     window->rect.bottom - window->rect.top, true};
    return true;
  }
  return false;
}

// The destination area that a context lets us draw into.
RECT DrawableArea(const Dc& dc, const PixelView& view) {
  RECT area{0, 0, view.width, view.height};
  if (dc.clipped) {
    area.left = std::max(area.left, dc.clip.left);
    area.top = std::max(area.top, dc.clip.top);
    area.right = std::min(area.right, dc.clip.right);
    area.bottom = std::min(area.bottom, dc.clip.bottom);
  }
  return area;
}

// Only windows keep a record of what has changed; drawing into a memory context shows nothing by
// itself. A window that is gone by now is passed over.
void MarkDrawn(Dc& dc) {
  if (dc.kind != DcKind::Window) return;
  if (Window* window = FindWindowObject(dc.window)) MarkWholeDrawn(*window);
}

// COLORREF holds red in its lowest byte, while the layer's pixels hold blue there, so red and blue
// change places and green stays: 0x00332211 becomes 0x00112233. The top byte is dropped.
std::uint32_t ColourToPixel(COLORREF colour) {
  return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

}  // namespace

// A null window gives a context of the screen, which can be read but not drawn into. The clip
// rectangle is copied, so the caller's need not outlive the call.
HDC CreateWindowDc(HWND window, const RECT* clip) {
  HDC handle = MakeDc(window == nullptr ? DcKind::Screen : DcKind::Window, window);
  // What is drawn through the context goes into memory that the backend may still be sending.
  // and may move to other memory of the backend's.
  if (Window* shown = FindWindowObject(window);
      handle != nullptr && shown != nullptr && shown->pixels.lent()) {
    shown->pixels.Move(CurrentBackend().BeginDrawing(shown->surface),
                       shown->rect.right - shown->rect.left);
  }
  if (handle != nullptr && clip != nullptr) {
    Dc* dc = FindDc(handle);
    dc->clip = *clip;
    dc->clipped = true;
  }
  return handle;
}

// Works on contexts of every kind, unlike DeleteDC. The bitmap is released before the context
// goes; otherwise it would still name a vanished holder in `selectedInto`, and SelectObject would
// refuse it to other contexts.
void DestroyDc(HDC handle) {
  Dc* dc = FindDc(handle);
  if (dc == nullptr) return;
  if (auto* bitmap = static_cast<Bitmap*>(FindObject(dc->bitmap, ObjectType::Bitmap))) {
    if (!bitmap->stock) bitmap->selectedInto = nullptr;
  }
  RemoveObject(handle);
}

// An unknown handle is treated like a hollow brush, so a caller that checks `hollow` paints
// nothing for either. `hollow` must not be null, as it is written in both cases.
COLORREF BrushColour(HBRUSH handle, bool* hollow) {
  auto* brush = static_cast<Brush*>(FindObject(handle, ObjectType::Brush));
  if (brush == nullptr) {
    *hollow = true;
    return 0;
  }
  *hollow = brush->hollow;
  return brush->colour;
}

// `area` is in the window's own pixels, with right and bottom exclusive. A window without pixels
// is left alone and not marked as drawn.
void FillWindow(Window& window, COLORREF colour, const RECT& area) {
  const int width = window.rect.right - window.rect.left;
  const int height = window.rect.bottom - window.rect.top;
  if (window.pixels.empty()) return;
  const std::uint32_t pixel = ColourToPixel(colour);
  for (int y = std::max<LONG>(0, area.top); y < std::min<LONG>(height, area.bottom); ++y) {
    std::uint32_t* row = window.pixels.data() + static_cast<std::size_t>(y) * width;
    std::fill(row + std::max<LONG>(0, area.left), row + std::min<LONG>(width, area.right), pixel);
  }
  // The whole window is marked, however small the filled area was.
  MarkWholeDrawn(window);
}

// Only forgets the handles, without removing the objects behind them; the next call of Stock for
// an index makes a new object.
void ResetGdi() {
  for (HGDIOBJ& stock : stockObjects) stock = nullptr;
  dibSectionCount = DibSectionCount{};
}

}  // namespace layer

using namespace layer;

// The context passed in is not looked at, since all bitmaps here have the same 32-bit pixels. The
// new context draws into the shared 1x1 bitmap until another is selected.
HDC CreateCompatibleDC(HDC) {
  return MakeDc(DcKind::Memory, nullptr);
}

BOOL DeleteDC(HDC handle) {
  Dc* dc = FindDc(handle);
  // Contexts of windows and of the screen are refused here and stay alive.
  if (dc == nullptr || dc->kind != DcKind::Memory) return FALSE;
  DestroyDc(handle);
  return TRUE;
}

// Accepts only uncompressed 32-bit pixels in one plane. `*bits` is cleared first, so each failure
// leaves null there; on success it points into memory that the bitmap owns, and the caller must
// not free it or use it after DeleteObject.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
  if (bits != nullptr) *bits = nullptr;
  if (info == nullptr || usage != DIB_RGB_COLORS) return nullptr;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biBitCount != 32 ||
      header.biCompression != BI_RGB || header.biPlanes != 1 || header.biWidth <= 0 ||
      header.biHeight == 0 || header.biHeight == std::numeric_limits<LONG>::min()) {
    return nullptr;
  }
  const std::size_t width = static_cast<std::size_t>(header.biWidth);
  const std::size_t height = static_cast<std::size_t>(std::abs(header.biHeight));
  if (!PixelsFit(width, height)) return nullptr;
  // With `untilFailure` at 3, two calls pass and the third fails; the count is then 0 and later
  // calls pass again. Requests refused above do not count.
  if (dibSectionCount.untilFailure > 0 && --dibSectionCount.untilFailure == 0) return nullptr;

  HGDIOBJ handle;
  Bitmap* bitmap = MakeBitmap(width, height, &handle);
  if (bitmap == nullptr) return nullptr;
  // A negative height is how a DIB header says that the first row in memory is the top one.
  bitmap->topDown = header.biHeight < 0;
  if (bits != nullptr) *bits = bitmap->pixels;
  ++dibSectionCount.made;
  return static_cast<HBITMAP>(handle);
}

// The context must exist, but its kind does not matter.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (FindDc(dc) == nullptr || width <= 0 || height <= 0) return nullptr;
  HGDIOBJ handle;
  // The result needs no check here: MakeBitmap clears the handle at its start, so running out of
  // pixel memory comes back as null.
  MakeBitmap(static_cast<std::size_t>(width), static_cast<std::size_t>(height), &handle);
  return static_cast<HBITMAP>(handle);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  HGDIOBJ handle;
  Brush* brush = MakeObject<Brush>(ObjectType::Brush, &handle);
  // Only the three colour bytes are kept; COLORREF's top byte can carry flags that are not part of
  // the colour.
  if (brush != nullptr) brush->colour = colour & 0x00FFFFFF;
  return static_cast<HBRUSH>(handle);
}

// PS_INSIDEFRAME keeps a wide pen's line inside the shape's frame; the layer draws no lines, so
// it is one more style to remember.
HPEN CreatePen(int style, int width, COLORREF colour) {
  // The pen styles are consecutive numbers, so a range check is enough; styles outside it make no
  // pen.
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return nullptr;
  HGDIOBJ handle;
  Pen* pen = MakeObject<Pen>(ObjectType::Pen, &handle);
  if (pen == nullptr) return nullptr;
  pen->style = style;
  pen->width = width;
  pen->colour = colour & 0x00FFFFFF;
  return static_cast<HPEN>(handle);
}

HFONT CreateFontA(int height, int width, int, int, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD, DWORD, DWORD, DWORD pitchAndFamily,
                  LPCSTR faceName) {
  HGDIOBJ handle;
  Font* font = MakeObject<Font>(ObjectType::Font, &handle);
  if (font == nullptr) return nullptr;
  font->height = height;
  font->width = width;
  font->weight = weight;
  font->italic = italic;
  font->underline = underline;
  font->strikeOut = strikeOut;
  font->charSet = charSet;
  font->pitchAndFamily = pitchAndFamily;
  // As GDI, a longer name is cut to what LOGFONT holds: LF_FACESIZE - 1 characters.
  try {
    // A null name leaves the face name empty. strnlen stops at the limit, so a long name is not
    // read any further than what is kept.
    if (faceName != nullptr) font->faceName.assign(faceName, strnlen(faceName, LF_FACESIZE - 1));
  } catch (const std::bad_alloc&) {
    // The font object already exists at this point and would stay behind without an owner if it
    // were not removed.
    RemoveObject(handle);
    return nullptr;
  }
  return static_cast<HFONT>(handle);
}

HGDIOBJ GetStockObject(int which) {
  if (which == kDefaultBitmap) return nullptr;  // not reachable by index
  return Stock(which);
}

// Puts the object in the slot for its type and returns the former one, which the caller should
// select again before deleting its own object, because DeleteObject refuses whatever a context
// holds. Null means that nothing was changed.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  Dc* dc = FindDc(handle);
  if (dc == nullptr) return nullptr;
  HGDIOBJ previous = nullptr;
  switch (GdiTypeOf(object)) {
    case ObjectType::Brush:
      previous = dc->brush;
      dc->brush = object;
      return previous;
    case ObjectType::Pen:
      previous = dc->pen;
      dc->pen = object;
      return previous;
    case ObjectType::Font:
      previous = dc->font;
      dc->font = object;
      return previous;
    case ObjectType::Bitmap: {
      if (dc->kind != DcKind::Memory) return nullptr;
      auto* bitmap = static_cast<Bitmap*>(FindObject(object, ObjectType::Bitmap));
      // Selecting a bitmap again into the context that already holds it is allowed; only a
      // different holder is refused. Stock bitmaps carry no holder at all.
      if (!bitmap->stock && bitmap->selectedInto != nullptr && bitmap->selectedInto != handle) {
        return nullptr;  // a bitmap lives in one memory context at a time
      }
      previous = dc->bitmap;
      // The old bitmap must be released before the new one is claimed. When both are the same, the
      // other order would clear the claim just made, and a second context could then take a bitmap
      // that is still in use here.
      if (auto* old = static_cast<Bitmap*>(FindObject(previous, ObjectType::Bitmap))) {
        if (!old->stock) old->selectedInto = nullptr;
      }
      if (!bitmap->stock) bitmap->selectedInto = handle;
      dc->bitmap = object;
      return previous;
    }
    default:
      return nullptr;
  }
}

// Returns FALSE both for an unknown handle and for an object still selected somewhere; in the
// second case the object lives on, and the call can be repeated after it has been deselected.
BOOL DeleteObject(HGDIOBJ object) {
  const ObjectType type = GdiTypeOf(object);
  if (type == ObjectType::Free) return FALSE;
  Object* found = FindObject(object, type);
  // Claims success but keeps the object, as `stockObjects` and other contexts go on using its
  // handle.
  if (found->stock) return TRUE;
  // An object that a context still holds cannot be deleted.
  const void* holder = FirstObjectWhere<Dc>(ObjectType::Dc, [object](void*, Dc& dc) {
    return dc.brush == object || dc.pen == object || dc.font == object || dc.bitmap == object;
  });
  if (holder != nullptr) return FALSE;
  RemoveObject(object);
  return TRUE;
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
  Dc* dc = FindDc(handle);
  if (dc == nullptr) return nullptr;
  switch (type) {
    case OBJ_BRUSH:
      return dc->brush;
    case OBJ_PEN:
      return dc->pen;
    case OBJ_FONT:
      return dc->font;
    case OBJ_BITMAP:
      // Window and screen contexts draw into no bitmap object, so they have none to name.
      return dc->kind == DcKind::Memory ? dc->bitmap : nullptr;
    default:
      return nullptr;
  }
}

DWORD GetObjectType(HGDIOBJ object) {
  // Contexts are asked for first because GdiTypeOf does not know them and would report them as
  // Free.
  if (Dc* dc = FindDc(static_cast<HDC>(object))) {
    return dc->kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
  }
  switch (GdiTypeOf(object)) {
    case ObjectType::Bitmap:
      return OBJ_BITMAP;
    case ObjectType::Brush:
      return OBJ_BRUSH;
    case ObjectType::Pen:
      return OBJ_PEN;
    case ObjectType::Font:
      return OBJ_FONT;
    default:
      return 0;
  }
}

// Tries the four types in turn, with the same rules for each: a null buffer asks for the size
// needed, a buffer that is too small gives 0 and is left untouched, and otherwise the bytes
// written are counted. The structure is built locally and copied, so the caller's buffer needs no
// particular alignment.
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
  if (auto* font = static_cast<Font*>(FindObject(object, ObjectType::Font))) {
    if (buffer == nullptr) return sizeof(LOGFONTA);
    if (size < static_cast<int>(sizeof(LOGFONTA))) return 0;
    LOGFONTA logFont{};
    logFont.lfHeight = font->height;
    logFont.lfWidth = font->width;
    logFont.lfWeight = font->weight;
    logFont.lfItalic = static_cast<BYTE>(font->italic != 0);
    logFont.lfUnderline = static_cast<BYTE>(font->underline != 0);
    logFont.lfStrikeOut = static_cast<BYTE>(font->strikeOut != 0);
    logFont.lfCharSet = static_cast<BYTE>(font->charSet);
    logFont.lfPitchAndFamily = static_cast<BYTE>(font->pitchAndFamily);
    // One byte less than the field is copied; the structure starts zeroed, so the name is
    // terminated even when it fills the rest.
    std::strncpy(logFont.lfFaceName, font->faceName.c_str(), sizeof(logFont.lfFaceName) - 1);
    std::memcpy(buffer, &logFont, sizeof(logFont));
    return sizeof(LOGFONTA);
  }
  if (auto* pen = static_cast<Pen*>(FindObject(object, ObjectType::Pen))) {
    if (buffer == nullptr) return sizeof(LOGPEN);
    if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
    LOGPEN logPen{};
    logPen.lopnStyle = static_cast<UINT>(pen->style);
    logPen.lopnWidth.x = pen->width;
    logPen.lopnColor = pen->colour;
    std::memcpy(buffer, &logPen, sizeof(logPen));
    return sizeof(LOGPEN);
  }
  if (auto* brush = static_cast<Brush*>(FindObject(object, ObjectType::Brush))) {
    if (buffer == nullptr) return sizeof(LOGBRUSH);
    if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
    LOGBRUSH logBrush{};
    logBrush.lbStyle = brush->hollow ? BS_NULL : BS_SOLID;
    logBrush.lbColor = brush->colour;
    std::memcpy(buffer, &logBrush, sizeof(logBrush));
    return sizeof(LOGBRUSH);
  }
  if (auto* bitmap = static_cast<Bitmap*>(FindObject(object, ObjectType::Bitmap))) {
    if (buffer == nullptr) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP info{};
    info.bmWidth = bitmap->width;
    info.bmHeight = bitmap->height;
    info.bmWidthBytes = bitmap->width * 4;
    info.bmPlanes = 1;
    info.bmBitsPixel = static_cast<WORD>(bitmap->bitsPerPixel);
    info.bmBits = bitmap->topDown ? nullptr : bitmap->pixels;
    std::memcpy(buffer, &info, sizeof(info));
    return sizeof(BITMAP);
  }
  return 0;
}

// The context only has to exist: a memory context gets the same answers as one of the screen.
// Unsupported indices give 0, like a bad handle.
int GetDeviceCaps(HDC handle, int index) {
  if (FindDc(handle) == nullptr) return 0;
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case HORZRES:
      return CurrentBackend().ScreenWidth();
    case VERTRES:
      return CurrentBackend().ScreenHeight();
    case BITSPIXEL:
      return 32;
    default:
      return 0;
  }
}

// Gives the area that drawing can reach, in the context's own pixels. A context with no pixels to
// draw into gets an empty rectangle and NULLREGION, while ERROR is kept for a bad handle or a null
// rectangle.
int GetClipBox(HDC handle, LPRECT rect) {
  Dc* dc = FindDc(handle);
  if (dc == nullptr || rect == nullptr) return ERROR;
  if (dc->kind == DcKind::Screen) {
    *rect = RECT{0, 0, CurrentBackend().ScreenWidth(), CurrentBackend().ScreenHeight()};
  } else {
    PixelView view;
    if (!ViewOf(*dc, view)) {
      *rect = RECT{0, 0, 0, 0};
      return NULLREGION;
    }
    *rect = DrawableArea(*dc, view);
  }
  return rect->right > rect->left && rect->bottom > rect->top ? SIMPLEREGION : NULLREGION;
}

namespace {

// The screen's rows from (fromX, fromY) into rows `top` to `top + rows` of `target` at column
// `left`. Rows as wide as the target lie together in its memory: the screen is read straight
// into them and, for a bottom-up bitmap, turned over in place, so that a snapshot of the whole
// screen costs no second frame. Narrower ones go through a copy. False when memory is short.
bool ReadScreenInto(const PixelView& target, int left, int top, int columns, int rows, int fromX,
                    int fromY) {
  if (left == 0 && columns == target.width) {
    // The block starts at the lowest address of the rows: the top row when they run downwards in
    // memory, the bottom row when they run upwards.
    std::uint32_t* block = target.topDown ? target.Row(top) : target.Row(top + rows - 1);
    CurrentBackend().ReadScreen(fromX, fromY, columns, rows, block);
    const std::size_t rowSize = static_cast<std::size_t>(columns);
    if (!target.topDown) {
      // The screen arrived top row first, so the outer rows are swapped inwards: of 5 rows, 0 goes
      // with 4 and 1 with 3, and row 2 stays where it is.
      for (int upper = 0, lower = rows - 1; upper < lower; ++upper, --lower) {
        std::swap_ranges(block + upper * rowSize, block + (upper + 1) * rowSize,
                         block + lower * rowSize);
      }
    }
    // The top byte of each screen pixel is cleared, so that captured pixels have the same form as
    // those from ColourToPixel and compare equal to them.
    for (std::size_t at = 0; at < rowSize * rows; ++at) block[at] &= 0x00FFFFFF;
    return true;
  }
  std::unique_ptr<std::uint32_t[]> captured(
      new (std::nothrow) std::uint32_t[static_cast<std::size_t>(columns) * rows]);
  if (!captured) return false;
  CurrentBackend().ReadScreen(fromX, fromY, columns, rows, captured.get());
  for (int row = 0; row < rows; ++row) {
    std::uint32_t* out = target.Row(top + row) + left;
    const std::uint32_t* in = captured.get() + static_cast<std::size_t>(row) * columns;
    for (int column = 0; column < columns; ++column) out[column] = in[column] & 0x00FFFFFF;
  }
  return true;
}

}  // namespace

// Copies without scaling and supports SRCCOPY only. A copy that is empty or clipped away entirely
// counts as success and marks nothing as drawn.
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
            int sourceY, DWORD rop) {
  Dc* to = FindDc(destination);
  Dc* from = FindDc(source);
  if (to == nullptr || from == nullptr || rop != SRCCOPY) return FALSE;
  PixelView target;
  if (!ViewOf(*to, target)) return FALSE;
  if (width <= 0 || height <= 0) return TRUE;

  // Clip the destination; the source follows it.
  const RECT area = DrawableArea(*to, target);
  const int left = std::max<int>(x, area.left), top = std::max<int>(y, area.top);
  const int right = std::min<int>(x + width, area.right);
  const int bottom = std::min<int>(y + height, area.bottom);
  if (left >= right || top >= bottom) return TRUE;
  const int columns = right - left, rows = bottom - top;
  // The source start moves by as much as clipping cut off at the left and top. With x = -10 and
  // sourceX = 5, left becomes 0 and reading starts at column 15.
  const int fromX = sourceX + (left - x), fromY = sourceY + (top - y);

  if (from->kind == DcKind::Screen) {
    if (!ReadScreenInto(target, left, top, columns, rows, fromX, fromY)) return FALSE;
  } else {
    PixelView origin;
    if (!ViewOf(*from, origin)) return FALSE;
    // memcpy must not be used on overlapping memory, so the direct way is only for two different
    // pictures; the same pixels on both sides take the buffered way below.
    if (origin.pixels != target.pixels) {
      // Apart in memory: each row straight across, its part outside the source black.
      const int inLeft = std::clamp(-fromX, 0, columns);
      const int inRight = std::clamp(origin.width - fromX, inLeft, columns);
      for (int row = 0; row < rows; ++row) {
        std::uint32_t* out = target.Row(top + row) + left;
        const int sy = fromY + row;
        if (sy < 0 || sy >= origin.height) {
          std::fill(out, out + columns, 0u);
          continue;
        }
        std::fill(out, out + inLeft, 0u);
        if (inLeft < inRight) {
          std::memcpy(out + inLeft, origin.Row(sy) + fromX + inLeft,
                      (inRight - inLeft) * sizeof(std::uint32_t));
        }
        std::fill(out + inRight, out + columns, 0u);
      }
      MarkDrawn(*to);
      return TRUE;
    }
    // Holding one whole row makes sideways overlap harmless, as the row is read completely before
    // any of it is written.
    std::unique_ptr<std::uint32_t[]> line(new (std::nothrow) std::uint32_t[columns]);
    if (!line) return FALSE;
    // Within one picture: through a row buffer, bottom to top or top to bottom as the overlap
    // needs.
    const bool upward = fromY < top;
    for (int step = 0; step < rows; ++step) {
      const int row = upward ? rows - 1 - step : step;
      const int sy = fromY + row;
      for (int column = 0; column < columns; ++column) {
        const int sx = fromX + column;
        line[column] = (sx >= 0 && sx < origin.width && sy >= 0 && sy < origin.height)
                           ? origin.Row(sy)[sx]
                           : 0;
      }
      std::memcpy(target.Row(top + row) + left, line.get(), columns * sizeof(std::uint32_t));
    }
  }
  MarkDrawn(*to);
  return TRUE;
}

// Copies DIB rows straight into the context's pixels. The result is the number of scan lines taken
// from `bits` after limiting them to the DIB's height, even when clipping kept some or all of them
// from being drawn; 0 means the input was refused or there was nothing to draw into.
int SetDIBitsToDevice(HDC handle, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY,
                      UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
                      UINT usage) {
  Dc* dc = FindDc(handle);
  if (dc == nullptr || bits == nullptr || info == nullptr || usage != DIB_RGB_COLORS) return 0;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.biBitCount != 32 || header.biCompression != BI_RGB || header.biWidth <= 0 ||
      header.biHeight == 0 || header.biHeight == std::numeric_limits<LONG>::min()) {
    return 0;
  }
  // Into memory that the backend sends as it stands: compared as it is copied, so that rows
  // that show what they showed need not go out again; rows copied whole need not be brought up
  // to date first.
  Window* window = dc->kind == DcKind::Window ? FindWindowObject(dc->window) : nullptr;
  const bool compare = window != nullptr && window->pixels.lent();
  PixelView target;
  if (compare) {
    // Built by hand instead of through ViewOf, because the rows may be out of date here; the loop
    // brings a row up to date only when it overwrites just part of it.
    target = PixelView{window->pixels.Unsynced(), window->rect.right - window->rect.left,
                       window->rect.bottom - window->rect.top, true};
  } else if (!ViewOf(*dc, target)) {
    return 0;
  }
  const int dibWidth = header.biWidth;
  const int dibHeight = std::abs(header.biHeight);
  const bool bottomUp = header.biHeight > 0;
  // This also keeps the unsigned subtraction in the next step from wrapping round.
  if (startScan >= static_cast<UINT>(dibHeight)) return 0;
  scanLines = std::min<UINT>(scanLines, dibHeight - startScan);
  const auto* source = static_cast<const std::uint32_t*>(bits);
  const RECT area = DrawableArea(*dc, target);
  // An empty range to begin with: the first changed row lowers the top and raises the bottom,
  // which is exclusive. If no row changes, top stays at or above bottom.
  int changedTop = target.height, changedBottom = 0;

  // Row j of the destination rectangle, counted from its top, shows DIB row `dibRow`; rows of
  // a bottom-up DIB count from its bottom, and its last row lands at the top.
  for (int j = 0; j < static_cast<int>(height); ++j) {
    const int destinationY = y + j;
    if (destinationY < area.top || destinationY >= area.bottom) continue;
    // For a bottom-up DIB with sourceY = 0 and height = 4, destination rows 0 to 3 show DIB rows
    // 3, 2, 1 and 0.
    const int dibRow = bottomUp ? sourceY + static_cast<int>(height) - 1 - j : sourceY + j;
    const int scan = dibRow;  // scan lines count in the DIB's own row order
    // `bits` holds only the band being sent. With startScan = 2 and scanLines = 3 it has DIB rows
    // 2 to 4, with row 2 at its start; destination rows that need others are left as they are.
    if (scan < static_cast<int>(startScan) || scan >= static_cast<int>(startScan + scanLines)) {
      continue;
    }
    const std::uint32_t* row = source + static_cast<std::size_t>(scan - startScan) * dibWidth;
    // The last term is the column where the DIB's own first pixel falls, so nothing is read before
    // the row's start. With x = 10 and sourceX = -4, drawing begins at column 14.
    const int left = std::max<int>({x, static_cast<int>(area.left), x - sourceX});
    // In the same way, the last term is where the DIB's row ends: x = 10, sourceX = 5 and dibWidth
    // = 20 stop the copy at column 25.
    const int right = std::min<int>(
        {x + static_cast<int>(width), static_cast<int>(area.right), x - sourceX + dibWidth});
    if (left >= right) continue;
    std::uint32_t* to = target.Row(destinationY) + left;
    const std::uint32_t* from = row + (sourceX + left - x);
    const std::size_t bytes = (right - left) * sizeof(std::uint32_t);
    if (compare) {
      // A copy that does not span the row leaves pixels at its sides, and these have to be current
      // before the row goes out. A full-width copy replaces them all.
      if (left > 0 || right < target.width) window->pixels.CatchUpRow(destinationY);
      const bool same =
          std::memcmp(window->pixels.CurrentRow(destinationY) + left, from, bytes) == 0;
      // An equal row is skipped only if this memory already holds it. A stale one must still be
      // written, although it does not count as changed.
      if (same && !window->pixels.Stale(destinationY)) continue;
      std::memcpy(to, from, bytes);
      window->pixels.RowWritten(destinationY);
      if (same) continue;  // only brought up to date: it shows what it showed
    } else {
      std::memcpy(to, from, bytes);
    }
    changedTop = std::min(changedTop, destinationY);
    changedBottom = std::max(changedBottom, destinationY + 1);
  }
  if (!compare) {
    MarkDrawn(*dc);
  } else if (!window->drawn) {
    // The first drawing sets the range afresh; later ones widen it to cover both. Earlier changes
    // of rows 10 to 20 and new ones of 15 to 30 give 10 to 30. While `rowsKnown` is false the
    // range is not touched.
    window->drawn = window->rowsKnown = true;
    window->changedTop = changedTop;
    window->changedBottom = changedBottom;
  } else if (window->rowsKnown && changedTop < changedBottom) {
    window->changedTop = std::min(window->changedTop, changedTop);
    window->changedBottom = std::max(window->changedBottom, changedBottom);
  }
  return static_cast<int>(scanLines);
}
