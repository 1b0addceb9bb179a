// Our Screen Saver Library: the program's entry, the screen-saver command line, the saver window
// (full-screen or preview), the rules for its messages, closing on input, and the message loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/scrnsave/command_line.h"
#include "platform/scrnsave/password_win9x.h"
#include "platform/scrnsave/screen_saver.h"
#include "platform/scrnsave/shown_value.h"

namespace {

constexpr int kCloseThreshold = 4;  // pixels of pointer travel, horizontal plus vertical

HINSTANCE programInstance = nullptr;
bool fullScreen = false;
bool closing = false;
POINT notedCursor{};

typedef HIMC(WINAPI* ImmAssociateContextFunction)(HWND, HIMC);

// Input methods would draw their own windows over the saver; take its context away. IMM is
// loaded at run time: not every system of the Windows 95 family has it.
void DetachInputMethod(HWND window) {
  HMODULE imm = LoadLibraryA("imm32.dll");
  if (imm == nullptr) return;
  // Through the generic function type, which converts to any other without complaint.
  auto associate = reinterpret_cast<ImmAssociateContextFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(imm, "ImmAssociateContext")));
  if (associate != nullptr) associate(window, nullptr);
  FreeLibrary(imm);
}

bool IsInput(UINT message) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_XBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_SETCURSOR:
      return true;
    default:
      return false;
  }
}

void RequestClose(HWND window) {
  if (closing) return;
  closing = true;
  PostMessage(window, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK SaverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (closing && (message == WM_PAINT || IsInput(message))) {
    return DefWindowProc(window, message, wParam, lParam);
  }
  switch (message) {
    case WM_CREATE:
      DetachInputMethod(window);
      GetCursorPos(&notedCursor);
      if (fullScreen) ShowCursor(FALSE);
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      break;
    case WM_TIMER:
      Sleep(0);
      if (closing) return 0;
      break;
    case WM_SETTEXT:
      return 0;
    case WM_SYSCOMMAND:
      if (fullScreen) {
        const WPARAM command = wParam & 0xFFF0;
        if (command == SC_NEXTWINDOW || command == SC_PREVWINDOW || command == SC_SCREENSAVE) {
          return 0;
        }
      }
      break;
    case WM_HELP:
    case WM_CONTEXTMENU:
      if (!fullScreen) return SendMessage(GetParent(window), message, wParam, lParam);
      break;
    default:
      break;
  }
  return ScreenSaverProc(window, message, wParam, lParam);
}

INT_PTR CALLBACK ConfigureDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return ScreenSaverConfigureDialog(dialog, message, wParam, lParam);
}

// A class left from an earlier run in this process is as good as a new one; without any class
// the window's creation fails below.
void RegisterSaverClass() {
  WNDCLASS windowClass{};
  windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_SAVEBITS | CS_DBLCLKS;
  windowClass.lpfnWndProc = SaverWindowProc;
  windowClass.hInstance = programInstance;
  windowClass.hIcon = LoadIcon(programInstance, MAKEINTRESOURCE(ID_APP));
  windowClass.hCursor = nullptr;
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = kSaverWindowClass;
  RegisterClass(&windowClass);
}

// A line put together before it is written: every piece that fits, the rest cut.
struct LineBuffer {
  char text[512];
  std::size_t length = 0;
};

void AppendPiece(const char* piece, std::size_t length, void* context) {
  LineBuffer& line = *static_cast<LineBuffer*>(context);
  const std::size_t room = sizeof line.text - 1 - line.length;
  const std::size_t taken = length < room ? length : room;
  std::memcpy(line.text + line.length, piece, taken);
  line.length += taken;
  line.text[line.length] = '\0';
}

int RunMessageLoop() {
  MSG message{};
  while (GetMessage(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
  return static_cast<int>(message.wParam);
}

int SaveFullScreen() {
  if (HWND other = FindWindow(kSaverWindowClass, nullptr)) {
    SetForegroundWindow(other);
    return 0;
  }
  fullScreen = true;
  closing = false;
  HDC screen = GetDC(nullptr);
  RECT area{};
  GetClipBox(screen, &area);
  ReleaseDC(nullptr, screen);
  RegisterSaverClass();
  HWND window = CreateWindowEx(WS_EX_TOPMOST, kSaverWindowClass, "Screen Saver",
                               WS_POPUP | WS_VISIBLE, area.left, area.top, area.right - area.left,
                               area.bottom - area.top, nullptr, nullptr, programInstance, nullptr);
  if (window == nullptr) return -1;
  return RunMessageLoop();
}

int Preview(HWND parent) {
  fullScreen = false;
  closing = false;
  RECT area{};
  GetClientRect(parent, &area);
  RegisterSaverClass();
  HWND window = CreateWindowEx(0, kSaverWindowClass, "Preview", WS_CHILD | WS_VISIBLE, 0, 0,
                               area.right - area.left, area.bottom - area.top, parent, nullptr,
                               programInstance, nullptr);
  if (window == nullptr) {
    // The other failures (memory) are the host's to name.
    if (area.right <= area.left || area.bottom <= area.top) {
      std::fputs("zorvan: no preview: its window has no area to draw in\n", stderr);
    }
    return -1;
  }
  return RunMessageLoop();
}

int Configure(HWND owner) {
  if (!RegisterDialogClasses(programInstance)) return 0;
  return static_cast<int>(DialogBoxParam(programInstance, MAKEINTRESOURCE(DLG_SCRNSAVECONFIGURE),
                                         owner, ConfigureDialogProc, 0));
}

}  // namespace

LRESULT WINAPI DefScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (fullScreen && !closing) {
    switch (message) {
      // A press is a press: with CS_DBLCLKS the second press of a quick double click comes as
      // a double-click message. The wheel is no press and passes on.
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONDBLCLK:
      case WM_MBUTTONDOWN:
      case WM_MBUTTONDBLCLK:
      case WM_XBUTTONDOWN:
      case WM_XBUTTONDBLCLK:
      case WM_POWERBROADCAST:
      case WM_POWER:
        RequestClose(window);
        return 0;
      case WM_MOUSEMOVE: {
        POINT now{};
        GetCursorPos(&now);
        if (std::abs(now.x - notedCursor.x) + std::abs(now.y - notedCursor.y) > kCloseThreshold) {
          RequestClose(window);
        }
        return 0;
      }
      case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) RequestClose(window);
        break;
      case WM_ACTIVATEAPP:
        if (wParam == FALSE) RequestClose(window);
        break;
      default:
        break;
    }
  }
  if (fullScreen) {
    switch (message) {
      case WM_SETCURSOR:
        SetCursor(nullptr);
        return TRUE;
      case WM_CLOSE:
        if (IsWindows95Family() && ScreenSaverPasswordInUse() &&
            !VerifyScreenSaverPassword(window)) {
          closing = false;  // refused: go on saving
          GetCursorPos(&notedCursor);
          return 0;
        }
        DestroyWindow(window);
        return 0;
      default:
        break;
    }
  }
  return DefWindowProc(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  programInstance = instance;
  const SaverCommandLine line = ReadSaverCommandLine(commandLine);
  HWND window = line.hasHandle ? reinterpret_cast<HWND>(line.handle) : nullptr;
  switch (line.request) {
    case SaverRequest::None:
      return Configure(nullptr);
    case SaverRequest::Save:
      return SaveFullScreen();
    case SaverRequest::Preview:
      if (window == nullptr || !IsWindow(window)) {
        std::fputs("zorvan: no preview window: give /p and the decimal handle of a window\n",
                   stderr);
        return -1;
      }
      return Preview(window);
    case SaverRequest::Configure:
      // The owner after ':'; where that names no window (or none is given), the window in front,
      // as for "/c" alone: the dialog of a stale owner would fail, and nobody would see the box.
      return Configure(line.colon && IsWindow(window) ? window : GetForegroundWindow());
    case SaverRequest::ChangePassword:
      if (IsWindows95Family()) return ChangeScreenSaverPassword(window);
      std::fputs(
          "zorvan: /a changes the screen-saver password of the Windows 95 family; this "
          "system has no such password\n",
          stderr);
      return -1;
    case SaverRequest::Unknown:
      break;
  }
  // fputs, not a formatting function: MinGW's formatter imports what Windows 95 lacks. The line
  // goes out in one write, so that two savers writing to one log do not mix their lines.
  static const char kStart[] = "zorvan: unrecognised request \"";
  static const char kEnd[] = "\": use /s, /p HWND, /c[:HWND] or /a\n";
  LineBuffer said;
  AppendPiece(kStart, sizeof kStart - 1, &said);
  EscapeValuePieces(commandLine, std::strlen(commandLine), kLongestShownValue, AppendPiece, &said);
  AppendPiece(kEnd, sizeof kEnd - 1, &said);
  std::fputs(said.text, stderr);
  return -1;
}
