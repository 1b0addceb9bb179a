// The layer's controls for tests.
#include "platform/layer/testing.h"

#include "platform/layer/dialog.h"
#include "platform/layer/dialog_internal.h"
#include "platform/layer/gdi_user_bridge.h"
#include "platform/layer/user_state.h"

namespace layer {
namespace testing {

void Reset() {
  ResetObjects();
  ResetGdi();
  ResetUser();
}

// The setting stays in userState until something changes it.
void FailSetTimer(bool fail) {
  userState.failSetTimer = fail;
}

// Only the countdown is set; the number that DibSectionsMade reports is left alone.
void FailDibSection(int n) {
  dibSectionCount.untilFailure = n;
}

int DibSectionsMade() {
  return dibSectionCount.made;
}

// A copy of the pixels, or an empty vector when the handle names no window.
std::vector<std::uint32_t> WindowPixels(HWND handle) {
  Window* window = FindWindowObject(handle);
  return window == nullptr ? std::vector<std::uint32_t>{} : window->pixels.Copy();
}

HWND WindowShownOn(std::uint64_t surface) {
  return WindowOfSurface(surface);
}

// A count of 0 still means shown.
bool CursorHidden() {
  return userState.cursorCount < 0;
}

// An empty path restores the default.
void SetDialogFontPath(const std::string& path) {
  dialogFontPath = path.empty() ? std::string(kDialogFontPath) : path;
}

}  // namespace testing
}  // namespace layer
