// The display system that a display host runs on.
#include "platform/host/options/display_choice.h"

namespace {

bool Named(const char* display) {
  return display != nullptr && *display != '\0';
}

}  // namespace

DisplaySystem ChooseDisplaySystem(DisplaySystem asked, const char* waylandDisplay,
                                  const char* xDisplay) {
  if (asked != DisplaySystem::Automatic) return asked;
  return Named(waylandDisplay) && !Named(xDisplay) ? DisplaySystem::Wayland : DisplaySystem::X11;
}
