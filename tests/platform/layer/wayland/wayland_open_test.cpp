// Opening the Wayland backend where there is no compositor: a named reason, no backend.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/layer/wayland/wayland_backend.h"

namespace layer {
namespace {

TEST(WaylandOpen, WithoutACompositorSaysWhyAndGivesNoBackend) {
  struct Case {
    const char* display;  // null: unset
    const char* said;
  };
  const Case cases[] = {
      {nullptr, "WAYLAND_DISPLAY is not set"},
      {"/nonexistent/zorvan-wayland-test-0", "\"/nonexistent/zorvan-wayland-test-0\""},
  };
  for (const Case& test : cases) {
    if (test.display == nullptr) {
      unsetenv("WAYLAND_DISPLAY");
    } else {
      setenv("WAYLAND_DISPLAY", test.display, 1);
    }
    std::string error, missing;
    const auto backend = WaylandBackend::Open({"zorvan", "Zorvan"}, WaylandNeeds{}, error, missing);
    EXPECT_EQ(backend, nullptr);
    EXPECT_NE(error.find(test.said), std::string::npos) << error;
    EXPECT_TRUE(missing.empty()) << missing;
  }
}

}  // namespace
}  // namespace layer
