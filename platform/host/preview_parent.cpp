// A preview that follows its parent window's size.
#include "platform/host/preview_parent.h"

#include <cstdint>
#include <string>

#include "platform/host/host.h"
#include "platform/layer/layer.h"

namespace {

struct FollowedParent {
  HWND window = nullptr;
  bool restart = false;  // the running preview was ended for a new size
};
FollowedParent followed;

}  // namespace

LRESULT CALLBACK PreviewParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE && window == followed.window && !followed.restart) {
    const int width = LOWORD(lParam), height = HIWORD(lParam);
    HWND preview = FindWindowEx(window, nullptr, kSaverWindowClass, nullptr);
    RECT shown{};
    // A parent of no area has nothing to show: the preview stays as it is until there is some.
    if (preview != nullptr && width > 0 && height > 0 && GetClientRect(preview, &shown) &&
        (shown.right != width || shown.bottom != height)) {
      followed.restart = true;
      PostMessage(preview, WM_CLOSE, 0, 0);
    }
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

int RunPreviewIn(HWND parent) {
  std::string request = "/p " + std::to_string(reinterpret_cast<std::uintptr_t>(parent));
  for (;;) {
    followed = FollowedParent{parent, false};
    const int result = WinMain(layer::ProgramInstance(), nullptr, request.data(), SW_SHOW);
    if (!followed.restart || !IsWindow(parent)) {
      followed = FollowedParent{};
      return result;
    }
  }
}
