// The choice of a display system from the options and the environment.
#include <gtest/gtest.h>

#include "platform/host/options/display_choice.h"

namespace {

// Takes a table of the system asked for and the two environment values through
// ChooseDisplaySystem. An explicit choice wins whatever the environment holds; the automatic one
// is Wayland only if WAYLAND_DISPLAY has a value and DISPLAY is unset or empty, and X11 otherwise,
// even with neither set.
TEST(DisplayChoice, AskedElseWaylandOnlyWhereNoXDisplayIsNamed) {
  struct Case {
    DisplaySystem asked;
    const char* waylandDisplay;
    const char* xDisplay;
    DisplaySystem chosen;
  };
  using D = DisplaySystem;
  for (const Case& each : {
           Case{D::Wayland, nullptr, ":0", D::Wayland},
           Case{D::Wayland, nullptr, nullptr, D::Wayland},
           Case{D::X11, "wayland-1", nullptr, D::X11},
           Case{D::X11, "wayland-1", ":0", D::X11},
           Case{D::Automatic, "wayland-1", nullptr, D::Wayland},
           Case{D::Automatic, "wayland-1", "", D::Wayland},
           Case{D::Automatic, "wayland-1", ":0", D::X11},
           Case{D::Automatic, nullptr, ":0", D::X11},
           Case{D::Automatic, "", nullptr, D::X11},
           Case{D::Automatic, nullptr, nullptr, D::X11},
       }) {
    // The table holds both null and empty values, so a failure message must tell an unset variable
    // from an empty one.
    const char* wayland = each.waylandDisplay != nullptr ? each.waylandDisplay : "(unset)";
    const char* x = each.xDisplay != nullptr ? each.xDisplay : "(unset)";
    EXPECT_EQ(ChooseDisplaySystem(each.asked, each.waylandDisplay, each.xDisplay), each.chosen)
        << static_cast<int>(each.asked) << " WAYLAND_DISPLAY=" << wayland << " DISPLAY=" << x;
  }
}

}  // namespace
