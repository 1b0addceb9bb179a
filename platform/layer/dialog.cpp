// The layer's dialog manager: modal dialog boxes built from the classic templates in the
// program's compiled resources, their keyboard and mouse handling, and the resource strings.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>

#include "platform/layer/dialog.h"
#include "platform/layer/dialog_internal.h"
#include "platform/layer/allocation_policy.h"
#include "platform/layer/gdi_user_bridge.h"
#include "platform/layer/program_resources.h"

namespace layer {

std::string dialogFontPath = kDialogFontPath;

namespace {

constexpr char kDialogClass[] = "#32770";  // the system's dialog class
constexpr int kLargestDialogSide = 8192;
constexpr int kDefaultPointSize = 8;
constexpr WORD kButtonClicked = 0;  // BN_CLICKED

std::map<HWND, DialogBox*> runningBoxes;

DialogBox* BoxOf(HWND window) {
  auto found = runningBoxes.find(window);
  return found == runningBoxes.end() ? nullptr : found->second;
}

std::u32string ToText(const std::u16string& text) {
  return DecodeUtf8(resources::ToUtf8(text));
}

ControlKind KindOf(const resources::NameOrOrdinal& windowClass) {
  if (windowClass.IsOrdinal(resources::kClassButton)) return ControlKind::Button;
  if (windowClass.IsOrdinal(resources::kClassStatic)) return ControlKind::Static;
  if (!windowClass.isOrdinal) {
    const std::string name = resources::ToUtf8(windowClass.name);
    if (strcasecmp(name.c_str(), "button") == 0) return ControlKind::Button;
    if (strcasecmp(name.c_str(), "static") == 0) return ControlKind::Static;
  }
  return ControlKind::Other;
}

bool IsPushButton(const DialogControl& control) {
  const DWORD type = control.style & 0x0F;
  return control.kind == ControlKind::Button && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

int NonNegative(int value) {
  return std::max(value, 0);
}

// Fonts, base units and every rectangle of the box, in the window's pixels.
bool LayOut(const resources::DialogTemplate& dialog, DialogBox& box, std::string& error) {
  const int points = dialog.hasFont && dialog.pointSize != 0 ? dialog.pointSize : kDefaultPointSize;
  box.font = std::make_unique<TextFace>();
  if (!box.font->Open(dialogFontPath, points, kDialogDpi, error)) {
    error += " (the dialog font comes from the package fonts-dejavu-core)";
    return false;
  }
  box.captionFont = std::make_unique<TextFace>();
  std::string captionError;
  if (!box.captionFont->Open(kDialogCaptionFontPath, points, kDialogDpi, captionError) &&
      !box.captionFont->Open(dialogFontPath, points, kDialogDpi, captionError)) {
    error = captionError;
    return false;
  }
  // Windows' rule: the average width of the letters and the character height.
  box.baseX = box.font->AverageCharWidth();
  box.baseY = box.font->Height();
  if (box.baseX <= 0 || box.baseY <= 0) {
    error = "the dialog font has no usable size";
    return false;
  }
  const int clientWidth = MulDiv(NonNegative(dialog.cx), box.baseX, 4);
  const int clientHeight = MulDiv(NonNegative(dialog.cy), box.baseY, 8);
  box.width = clientWidth + 2 * kDialogFrame;
  box.height = clientHeight + 2 * kDialogFrame + kDialogCaption;
  if (box.width > kLargestDialogSide || box.height > kLargestDialogSide) {
    error = "the dialog of " + std::to_string(box.width) + "x" + std::to_string(box.height) +
            " pixels is larger than any screen";
    return false;
  }
  box.client = RECT{kDialogFrame, kDialogFrame + kDialogCaption, kDialogFrame + clientWidth,
                    kDialogFrame + kDialogCaption + clientHeight};
  box.caption = ToText(dialog.title);

  for (const resources::DialogItem& item : dialog.items) {
    DialogControl control;
    control.kind = KindOf(item.windowClass);
    control.id = item.id;
    control.style = item.style;
    const int left = box.client.left + MulDiv(item.x, box.baseX, 4);
    const int top = box.client.top + MulDiv(item.y, box.baseY, 8);
    const RECT rect{left, top, left + MulDiv(NonNegative(item.cx), box.baseX, 4),
                    top + MulDiv(NonNegative(item.cy), box.baseY, 8)};
    control.rect = Intersect(rect, box.client);  // a control shows only inside its dialog
    if (!item.title.isOrdinal) {
      const std::u32string text = ToText(item.title.name);
      constexpr DWORD kNoPrefix = 0x80;  // SS_NOPREFIX
      const bool noPrefix = control.kind == ControlKind::Static && (item.style & kNoPrefix) != 0;
      control.text = noPrefix ? text : WithoutMnemonics(text);
    }
    box.controls.push_back(control);
  }
  // The focus starts on the first visible control that takes it.
  for (std::size_t index = 0; index < box.controls.size(); ++index) {
    const DWORD style = box.controls[index].style;
    if ((style & WS_TABSTOP) != 0 && (style & WS_VISIBLE) != 0 && (style & WS_DISABLED) == 0) {
      box.focus = static_cast<int>(index);
      break;
    }
  }
  return true;
}

// DS_CENTER: centred on the monitor with the pointer, else the primary one (the whole screen
// where the backend knows of none), not across the seam of two; else the template's place from
// the owner's (or the screen's) top-left corner. Kept on the screen.
POINT PlaceBox(const resources::DialogTemplate& dialog, const DialogBox& box, HWND owner) {
  Backend& backend = CurrentBackend();
  const RECT screen{0, 0, backend.ScreenWidth(), backend.ScreenHeight()};
  POINT place{};
  if ((dialog.style & DS_CENTER) != 0) {
    RECT area = screen;
    int x = 0, y = 0, width = 0, height = 0;
    if (backend.MonitorArea(x, y, width, height)) area = RECT{x, y, x + width, y + height};
    place.x = area.left + (area.right - area.left - box.width) / 2;
    place.y = area.top + (area.bottom - area.top - box.height) / 2;
  } else {
    RECT origin = screen;
    if (Window* window = FindWindowObject(owner)) origin = window->rect;
    place.x = origin.left + MulDiv(dialog.x, box.baseX, 4);
    place.y = origin.top + MulDiv(dialog.y, box.baseY, 8);
  }
  place.x = std::max(0, std::min<LONG>(place.x, screen.right - box.width));
  place.y = std::max(0, std::min<LONG>(place.y, screen.bottom - box.height));
  return place;
}

int ControlAt(const DialogBox& box, int x, int y) {
  for (std::size_t index = 0; index < box.controls.size(); ++index) {
    const DialogControl& control = box.controls[index];
    const RECT& r = control.rect;
    if ((control.style & WS_VISIBLE) != 0 && (control.style & WS_DISABLED) == 0 && x >= r.left &&
        x < r.right && y >= r.top && y < r.bottom) {
      return static_cast<int>(index);
    }
  }
  return -1;
}

WORD DefaultButtonId(const DialogBox& box) {
  for (const DialogControl& control : box.controls) {
    if (control.kind == ControlKind::Button && (control.style & 0x0F) == BS_DEFPUSHBUTTON) {
      return control.id;
    }
  }
  return IDOK;
}

void Command(HWND dialog, WORD id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, kButtonClicked), 0);
}

// The dialog manager's share of the keyboard, before a message is dispatched: Return presses
// the default button, Escape cancels, Space presses the focused push button. True when taken.
bool TakeDialogKey(DialogBox& box, const MSG& message) {
  if (message.message != WM_KEYDOWN || message.hwnd != box.window) return false;
  switch (message.wParam) {
    case VK_RETURN:
      Command(box.window, DefaultButtonId(box));
      return true;
    case VK_ESCAPE:
      Command(box.window, IDCANCEL);
      return true;
    case VK_SPACE:
      if (box.focus >= 0 && IsPushButton(box.controls[box.focus])) {
        Command(box.window, box.controls[box.focus].id);
      }
      return true;
    default:
      return true;  // the focused control has no use for other keys
  }
}

// What the system's dialog class does with what the dialog procedure leaves.
LRESULT DefaultDialogMessage(DialogBox& box, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND handle = box.window;
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(handle, &paint);
      if (Window* window = FindWindowObject(handle)) {
        if (static_cast<int>(window->pixels.size()) == box.width * box.height) {
          PaintDialogBox(box, PixelView{window->pixels.data(), box.width, box.height});
          MarkWholeDrawn(*window);
        }
      }
      EndPaint(handle, &paint);
      return 0;
    }
    case WM_LBUTTONDOWN:
      box.pressed =
          ControlAt(box, static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
      if (box.pressed >= 0 && !IsPushButton(box.controls[box.pressed])) box.pressed = -1;
      return 0;
    case WM_LBUTTONUP: {
      const int pressed = box.pressed;
      box.pressed = -1;
      // A click: down and up on the same push button.
      if (pressed >= 0 && ControlAt(box, static_cast<SHORT>(LOWORD(lParam)),
                                    static_cast<SHORT>(HIWORD(lParam))) == pressed) {
        box.focus = pressed;
        Command(handle, box.controls[pressed].id);
      }
      return 0;
    }
    case WM_CLOSE:
      // Closing a dialog is cancelling it; the dialog procedure decides.
      Command(handle, IDCANCEL);
      return 0;
    default:
      return DefWindowProcA(handle, message, wParam, lParam);
  }
}

LRESULT CALLBACK DialogWindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogBox* box = BoxOf(handle);
  if (box == nullptr) return DefWindowProcA(handle, message, wParam, lParam);
  if (box->proc != nullptr && box->proc(handle, message, wParam, lParam) != FALSE) {
    return message == WM_INITDIALOG ? TRUE : 0;
  }
  return DefaultDialogMessage(*box, message, wParam, lParam);
}

void RegisterDialogClass(HINSTANCE instance) {
  WNDCLASSA dialogClass{};
  dialogClass.lpfnWndProc = DialogWindowProc;
  dialogClass.hInstance = instance;
  dialogClass.lpszClassName = kDialogClass;
  RegisterClassA(&dialogClass);  // fails harmlessly when it is registered already
}

// Keeps the running box known to the window procedure for exactly as long as the box lives.
class RunningBox {
 public:
  explicit RunningBox(DialogBox& box) : box_(box) {}
  void Register() { runningBoxes[box_.window] = &box_; }
  ~RunningBox() {
    if (box_.window == nullptr) return;
    DestroyWindow(box_.window);  // the dialog procedure still sees WM_DESTROY
    runningBoxes.erase(box_.window);
  }

 private:
  DialogBox& box_;
};

bool LoadProgramDialog(LPCSTR templateName, resources::DialogTemplate& dialog, std::string& error) {
  const std::string which = "dialog " + resources::ResourceNameText(templateName);
  const resources::ResourceEntry* entry =
      resources::FindProgramResource(resources::kTypeDialog, templateName, error);
  if (entry == nullptr) {
    if (error.empty()) error = which + " is not among the program's resources";
    return false;
  }
  if (!resources::ParseDialogTemplate(entry->data, entry->size, dialog, error)) {
    error = which + ": " + error;
    return false;
  }
  return true;
}

}  // namespace

INT_PTR RunDialogBox(const resources::DialogTemplate& dialog, HINSTANCE instance, HWND owner,
                     DLGPROC dialogProc, LPARAM initParam) {
  DialogBox box;
  box.proc = dialogProc;
  std::string error;
  if (!LayOut(dialog, box, error)) {
    std::fprintf(stderr, "zorvan: cannot show the dialog box: %s\n", error.c_str());
    return -1;
  }
  // As on Windows, an owner that is no window fails the call, with nothing shown.
  if (owner != nullptr && !IsWindow(owner)) return 0;
  RegisterDialogClass(instance);
  const POINT place = PlaceBox(dialog, box, owner);
  // Made hidden: it shows once WM_INITDIALOG has set it up.
  const DWORD style = dialog.style & ~static_cast<DWORD>(WS_VISIBLE | WS_CHILD);
  const std::string caption = resources::ToUtf8(dialog.title);
  RunningBox running(box);
  box.window = CreateWindowExA(dialog.exStyle, kDialogClass, caption.c_str(), style, place.x,
                               place.y, box.width, box.height, owner, nullptr, instance, nullptr);
  if (box.window == nullptr) {
    std::fprintf(stderr, "zorvan: cannot show the dialog box: its window cannot be made\n");
    return -1;
  }
  running.Register();

  SendMessageA(box.window, WM_INITDIALOG, 0, initParam);
  if (FindWindowObject(box.window) == nullptr) return 0;
  if (!box.ended) {
    ShowWindow(box.window, SW_SHOW);
    // A box that the backend cannot show could not be closed either.
    const Window* window = FindWindowObject(box.window);
    if (window != nullptr && window->surface == 0) {
      std::fprintf(stderr, "zorvan: cannot show the dialog box: its window cannot be shown\n");
      return -1;
    }
  }

  // The modal loop: until EndDialog, the window's destruction or the quit message.
  while (FindWindowObject(box.window) != nullptr && !box.ended) {
    MSG message{};
    if (!GetMessageA(&message, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(message.wParam));  // for the loop that waits outside
      return 0;
    }
    if (DialogBox* target = BoxOf(message.hwnd);
        target != nullptr && TakeDialogKey(*target, message)) {
      continue;
    }
    DispatchMessageA(&message);
  }
  return FindWindowObject(box.window) == nullptr ? 0 : box.result;
}

bool DialogControlRect(HWND dialog, int id, RECT& rect) {
  const DialogBox* box = BoxOf(dialog);
  if (box == nullptr) return false;
  for (const DialogControl& control : box->controls) {
    if (control.id == static_cast<std::uint16_t>(id)) {
      rect = control.rect;
      return true;
    }
  }
  return false;
}

bool DialogControlOnScreen(SurfaceId surface, int id, RECT& rect) {
  if (surface == 0) return false;
  for (const auto& [handle, box] : runningBoxes) {
    const Window* window = FindWindowObject(handle);
    if (window == nullptr || window->surface != surface) continue;
    if (!DialogControlRect(handle, id, rect)) return false;
    rect.left += window->rect.left;
    rect.right += window->rect.left;
    rect.top += window->rect.top;
    rect.bottom += window->rect.top;
    return true;
  }
  return false;
}

namespace {

// String `id` of the program's resources into a buffer that holds at least its terminator.
int LoadProgramString(HINSTANCE, UINT id, LPSTR buffer, int size) {
  std::string error;
  const resources::ResourceEntry* entry = resources::FindProgramResource(
      resources::kTypeString, MAKEINTRESOURCE(resources::StringBlockOf(id)), error);
  if (entry == nullptr) return 0;
  resources::StringBlock block;
  if (!resources::ParseStringBlock(entry->data, entry->size, block, error)) return 0;
  const std::string text = resources::ToUtf8(block.strings[resources::StringIndexOf(id)]);
  // As much as fits with its terminator, never cutting a character in two.
  std::size_t length = std::min(text.size(), static_cast<std::size_t>(size) - 1);
  while (length > 0 && length < text.size() &&
         (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
    --length;
  }
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

}  // namespace

}  // namespace layer

using namespace layer;

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc,
                        LPARAM initParam) {
  // A running box that runs out of memory goes with its window (RunningBox), so a failed
  // allocation anywhere is the call's failure.
  return FailingWhenShortOfMemory(INT_PTR{-1}, [=] {
    resources::DialogTemplate dialog;
    std::string error;
    if (!LoadProgramDialog(templateName, dialog, error)) {
      std::fprintf(stderr, "zorvan: cannot show the dialog box: %s\n", error.c_str());
      return INT_PTR{-1};
    }
    return RunDialogBox(dialog, instance, owner, dialogProc, initParam);
  });
}

BOOL EndDialog(HWND handle, INT_PTR result) {
  Window* window = FindWindowObject(handle);
  DialogBox* box = BoxOf(handle);
  if (window == nullptr || box == nullptr) return FALSE;
  box->result = result;
  box->ended = true;
  // The box goes out of sight at once; the modal loop ends after the current message.
  window->visible = false;
  return TRUE;
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  return FailingWhenShortOfMemory(0, [=] { return LoadProgramString(instance, id, buffer, size); });
}
