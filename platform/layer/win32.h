// Our Win32-compatible layer: the Windows names that Zorvan's product code uses, for hosts
// without Windows. Written from what the program needs; values are the documented ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#define WINAPI
#define CALLBACK

// Code written for Win32 compiles against these types, constants and prototypes. Windows and
// drawing objects are named by opaque handles, and events travel as a message number with a WPARAM
// and an LPARAM, both wide enough to carry a pointer. A program registers a class with its
// WNDPROC, creates windows from it, then loops over GetMessage, TranslateMessage and
// DispatchMessage until WM_QUIT. Functions that take text exist in their ANSI form, and a macro
// gives most of them the name without the A. The values must stay as Windows defines them, since
// callers combine and compare them as plain numbers.
typedef int BOOL;
typedef unsigned char BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
// LONG and DWORD stay at 32 bits even where the host's own long has 64, so structure sizes, sign
// tests and wrap-around match Windows.
typedef std::int32_t LONG;
typedef unsigned int UINT;
typedef short SHORT;
// The _PTR types follow the host's pointer width. A message may carry an address, as WM_CREATE
// does with its CREATESTRUCTA, and a 32-bit integer would cut it short on a 64-bit host.
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t INT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef std::uintptr_t DWORD_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef DWORD COLORREF;
typedef WORD ATOM;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef void* HANDLE;

// Each handle gets a pointer to a struct type of its own, so passing an HDC where an HWND is
// wanted does not compile. The pointer is a key for a lookup, not an address to read through.
#define ZORVAN_DECLARE_HANDLE(name) \
  struct name##__ {                 \
    int unused;                     \
  };                                \
  typedef name##__* name

ZORVAN_DECLARE_HANDLE(HWND);
ZORVAN_DECLARE_HANDLE(HDC);
ZORVAN_DECLARE_HANDLE(HINSTANCE);
ZORVAN_DECLARE_HANDLE(HICON);
ZORVAN_DECLARE_HANDLE(HMENU);
ZORVAN_DECLARE_HANDLE(HBITMAP);
ZORVAN_DECLARE_HANDLE(HBRUSH);
ZORVAN_DECLARE_HANDLE(HPEN);
ZORVAN_DECLARE_HANDLE(HFONT);
ZORVAN_DECLARE_HANDLE(HKEY);
ZORVAN_DECLARE_HANDLE(HIMC);
#undef ZORVAN_DECLARE_HANDLE
typedef HICON HCURSOR;
typedef HINSTANCE HMODULE;
// Being void*, it takes a pen, brush, font or bitmap handle without a cast, but C++ needs a cast
// to turn the result of SelectObject back into a typed handle.
typedef void* HGDIOBJ;
// The caller must cast this to the function's real signature before calling it.
typedef INT_PTR (*FARPROC)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// The first argument fills the low 16 bits and the second the high 16: MAKELONG(0x1234, 0xFFFF)
// has the bits 0xFFFF1234, a negative LONG. The high part is widened to DWORD before the shift so
// that it does not run into the sign bit of an int.
#define MAKELONG(a, b) \
  ((LONG)(((WORD)((DWORD_PTR)(a)&0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b)&0xffff))) << 16))
// The result is unsigned. A coordinate of -5 packed into a message comes back as 65531 unless the
// reader casts it to SHORT.
#define LOWORD(l) ((WORD)((DWORD_PTR)(l)&0xffff))
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
// The step through DWORD stops sign extension on 64-bit hosts: MAKELPARAM(0, 0x8000) gives
// 0x80000000 with the upper half zero.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
// This puts a 16-bit number where a string pointer is expected. Such a value must be tested with
// IS_INTRESOURCE before anything reads it as text.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
// A null pointer passes this test too, as its upper bits are zero.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
// Red sits in the lowest byte: RGB(255, 128, 0) is 0x000080FF. The BYTE casts keep only the low
// eight bits of each argument, so 256 becomes 0.
#define RGB(r, g, b) \
  ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))

// Right and bottom lie just outside the area, so width is right minus left: 10 to 30 covers 20
// columns.
struct RECT {
  LONG left, top, right, bottom;
};
typedef RECT* LPRECT;
struct POINT {
  LONG x, y;
};
typedef POINT* LPPOINT;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

// BeginPaint fills this, and the same structure must go back to EndPaint.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

// What the result means depends on the message: 0 from WM_NCCREATE or -1 from WM_CREATE makes
// CreateWindowExA give up the window.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// Unlike a WNDPROC, a dialog procedure generally returns whether it handled the message, and does
// not pass the rest to DefWindowProc.
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};
typedef WNDCLASSA WNDCLASS;

// The order is cy, cx, y, x, the reverse of the usual one. CreateWindowExA fills the structure by
// position, so moving a field would silently swap values of like type.
struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

#pragma pack(push, 2)
// The fields add up to 40 bytes, which is what biSize holds. Packing to 2 lowers the alignment, so
// a header may lie at any even address. A positive biHeight means rows run from the bottom up, a
// negative one from the top down.
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
#pragma pack(pop)
// Blue comes first in memory, the opposite of COLORREF, so a colour must have its red and blue
// exchanged when it moves between the two.
struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};
// The count includes the closing null, which leaves 31 characters for the name.
#define LF_FACESIZE 32
struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
};
struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;  // x is the width; y is unused
  COLORREF lopnColor;
};
#define BS_SOLID 0
#define BS_NULL 1
struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};
// The array stands for a table of whatever length the bit depth needs; code that uses more than
// one entry must allocate the room behind the structure itself.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define SIZE_RESTORED 0
#define WM_ACTIVATE 0x0006
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_POWER 0x0048
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_XBUTTONDOWN 0x020B
#define WM_XBUTTONUP 0x020C
#define WM_XBUTTONDBLCLK 0x020D
#define WM_MOUSEHWHEEL 0x020E
#define WM_POWERBROADCAST 0x0218

#define WA_INACTIVE 0

#define WHEEL_DELTA 120
#define XBUTTON1 0x0001
#define XBUTTON2 0x0002
// The cast restores the sign: a high word of 0xFF88 reads as 65416 unsigned but as -120 here, one
// notch backwards.
#define GET_WHEEL_DELTA_WPARAM(w) ((SHORT)HIWORD(w))
#define GET_XBUTTON_WPARAM(w) (HIWORD(w))

// In WM_SYSCOMMAND the low four bits of wParam are not part of the command, so mask with 0xFFF0
// before comparing with these.
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_SCREENSAVE 0xF140

#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20

#define IDOK 1
#define IDCANCEL 2

// Window styles.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
// This is two bits, so a test must compare the masked style with the whole value; a nonzero result
// may mean only one of them is set.
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_TABSTOP 0x00010000L
#define WS_EX_TOPMOST 0x00000008L
#define DS_SETFONT 0x40L
#define DS_CENTER 0x0800L
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define SS_LEFT 0x00000000L
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_SAVEBITS 0x0800

// This is the lowest int, so it must be recognised before any arithmetic on a position or size.
#define CW_USEDEFAULT ((int)0x80000000)
#define SW_HIDE 0
#define SW_SHOW 5

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)

// GDI.
#define BI_RGB 0L
#define DIB_RGB_COLORS 0
#define SRCCOPY 0x00CC0020UL
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10

#define PS_SOLID 0
#define PS_DASH 1
#define PS_NULL 5
#define PS_INSIDEFRAME 6

#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define VARIABLE_PITCH 2
// The family goes in the upper four bits and the pitch in the lower ones, so FF_SWISS |
// VARIABLE_PITCH is 0x22.
#define FF_SWISS (2 << 4)

// Registry and versions, for the Windows 95 family paths that never run on this layer.
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define KEY_READ 0x20019L
#define ERROR_SUCCESS 0L
#define REG_DWORD 4
#define REG_SZ 1

typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;
typedef HKEY* PHKEY;

// USER: classes, windows and messages.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
#define RegisterClass RegisterClassA
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
#define CreateWindowEx CreateWindowExA
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
HWND GetParent(HWND window);
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
#define FindWindow FindWindowA
HWND FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR windowName);
#define FindWindowEx FindWindowExA
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL GetClientRect(HWND window, LPRECT rect);
LONG GetWindowLongA(HWND window, int index);
#define GetWindowLong GetWindowLongA
int GetWindowTextA(HWND window, LPSTR text, int size);
#define GetWindowText GetWindowTextA
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
#define DefWindowProc DefWindowProcA
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
#define SendMessage SendMessageA
// Posting queues the message and returns at once, while SendMessage returns only with the
// procedure's result. A posted message must therefore not point to the caller's local variables.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
#define PostMessage PostMessageA
void PostQuitMessage(int exitCode);
// The result is 0 when WM_QUIT is taken, which is what ends the usual message loop.
BOOL GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
#define GetMessage GetMessageA
BOOL PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT remove);
#define PeekMessage PeekMessageA
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
#define DispatchMessage DispatchMessageA
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int ShowCursor(BOOL show);
HCURSOR SetCursor(HCURSOR cursor);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
#define LoadIcon LoadIconA
BOOL GetCursorPos(LPPOINT point);
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc,
                        LPARAM initParam);
#define DialogBoxParam DialogBoxParamA
BOOL EndDialog(HWND dialog, INT_PTR result);
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
#define LoadString LoadStringA

// GDI: device contexts and objects.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBRUSH CreateSolidBrush(COLORREF colour);
HPEN CreatePen(int style, int width, COLORREF colour);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
HGDIOBJ GetStockObject(int which);
// The result is the object that was selected before. Callers keep it and select it back before
// they delete their own object or the context.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
DWORD GetObjectType(HGDIOBJ object);
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
int GetDeviceCaps(HDC dc, int index);
int GetClipBox(HDC dc, LPRECT rect);
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
            int sourceY, DWORD rop);
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY,
                      UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
                      UINT usage);
#define NULLREGION 1
#define SIMPLEREGION 2
#define ERROR 0

// KERNEL.
int MulDiv(int number, int numerator, int denominator);
void Sleep(DWORD milliseconds);
DWORD GetVersion();
HMODULE LoadLibraryA(LPCSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
DWORD GetLastError();
void SetLastError(DWORD error);
// What GetLastError gives after a call that failed for want of memory.
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
// The registry calls return their error code directly, with ERROR_SUCCESS being 0, so a plain
// truth test on the result reads the wrong way round.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, DWORD access, PHKEY result);
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size);
LONG RegCloseKey(HKEY key);

// The C runtime's calendar clock, as the program reads it (time(nullptr), to seed its draws):
// here the layer's, which a host can pin for a repeatable run. Only code compiled against this
// header reads it; the C library's own time() stays the system's for the rest of the process
// (the shared libraries, Xlib among them).
namespace layer {
std::time_t CalendarTime(std::time_t* out);
}  // namespace layer
// The macro replaces time only where a parenthesis follows, so MSG's time field is untouched.
// <ctime> has to be included before it, as above, or the library's own declaration would be
// rewritten. Call it unqualified: std::time(nullptr) would expand to something that does not
// compile.
#define time(out) ::layer::CalendarTime(out)

// The program's entry, as on Windows; our host's main calls it.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
