// A preview that follows its parent window's size.
#include "platform/host/hosts/preview_parent.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/layer/forwarding_backend.h"
#include "platform/host/options/host.h"
#include "platform/host/pictures/picture.h"
#include "platform/layer/layer.h"

namespace {

struct FollowedParent {
  HWND window = nullptr;
  bool restart = false;          // the running preview was ended for a new size
  layer::SurfaceId leaving = 0;  // the surface of the preview that was ended
};
FollowedParent followed;

// The preview that was ended for a new size leaves its surface on the screen until the new one
// has shown its first frame, above it: the parent never shows through in between.
class SuccessionBackend : public layer::ForwardingBackend {
 public:
  using layer::ForwardingBackend::ForwardingBackend;
  ~SuccessionBackend() override { DestroyKept(); }
  SuccessionBackend(const SuccessionBackend&) = delete;
  SuccessionBackend& operator=(const SuccessionBackend&) = delete;

  void DestroySurface(layer::SurfaceId surface) override {
    if (surface != 0 && surface == followed.leaving && kept_ == 0) {
      kept_ = surface;
      return;
    }
    inner_.DestroySurface(surface);
  }
  void ShowSurface(layer::SurfaceId surface, const std::uint32_t* pixels, int width,
                   int height) override {
    inner_.ShowSurface(surface, pixels, width, height);
    SuccessorShown(surface);
  }
  void ShowSurfaceRows(layer::SurfaceId surface, const std::uint32_t* pixels, int width, int height,
                       int firstRow, int endRow) override {
    inner_.ShowSurfaceRows(surface, pixels, width, height, firstRow, endRow);
    SuccessorShown(surface);
  }
  // A request to end (a signal) ends the preview for good, even one that arrives while it is
  // starting anew.
  bool WaitEvent(std::int64_t deadline, layer::Event& event) override {
    if (!inner_.WaitEvent(deadline, event)) return false;
    if (event.kind == layer::EventKind::Terminate) terminated_ = true;
    return true;
  }
  bool Terminated() const { return terminated_; }
  void DestroyKept() {
    if (kept_ != 0) inner_.DestroySurface(kept_);
    kept_ = 0;
  }

 private:
  void SuccessorShown(layer::SurfaceId surface) {
    if (kept_ != 0 && surface != kept_) DestroyKept();
  }

  layer::SurfaceId kept_ = 0;
  bool terminated_ = false;
};

// Why a parent is too large to preview in (its frames would take gigabytes), or empty.
std::string TooLargeReason(HWND parent) {
  RECT area{};
  GetClientRect(parent, &area);
  const auto width = static_cast<std::uint64_t>(std::max<LONG>(area.right - area.left, 0));
  const auto height = static_cast<std::uint64_t>(std::max<LONG>(area.bottom - area.top, 0));
  if (width * height <= kLargestPicturePixels) return "";
  return "the window is too large for a preview (" + std::to_string(width) + "x" +
         std::to_string(height) + "), the largest is " + std::to_string(kLargestPicturePixels) +
         " pixels (8192x4096)";
}

// A parent destroyed while a preview starts in it refuses the preview's window before its
// destruction is reported: the report is waiting behind the refusal, and is taken here.
bool ParentGone(HWND parent) {
  const DWORD lastError = GetLastError();
  MSG message;
  while (IsWindow(parent) && PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessage(&message);
  }
  SetLastError(lastError);
  return !IsWindow(parent);
}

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
      followed.leaving = layer::SurfaceOfWindow(preview);
      PostMessage(preview, WM_CLOSE, 0, 0);
    }
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

int RunPreviewIn(HWND parent) {
  layer::Backend& backend = layer::CurrentBackend();
  SuccessionBackend succession(backend);
  layer::SetBackend(&succession);
  std::string request = "/p " + std::to_string(reinterpret_cast<std::uintptr_t>(parent));
  int result = 0;
  do {
    followed.window = parent;
    followed.restart = false;
    if (const std::string reason = TooLargeReason(parent); !reason.empty()) {
      result = Fail(kExitHostError, reason);
      break;
    }
    result = WinMain(layer::ProgramInstance(), nullptr, request.data(), SW_SHOW);
    // As any destroyed parent ends the saver: with 0.
    if (result != 0 && ParentGone(parent)) result = 0;
  } while (followed.restart && !succession.Terminated() && IsWindow(parent));
  followed = FollowedParent{};
  succession.DestroyKept();
  layer::SetBackend(&backend);
  return result;
}
