// Opening the Wayland backend where there is no compositor: a named reason, no backend.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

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
    WaylandOpenFailure failure = WaylandOpenFailure::None;
    std::string error;
    const auto backend = WaylandBackend::Open({"zorvan", "Zorvan"}, WaylandNeeds{}, failure, error);
    EXPECT_EQ(backend, nullptr);
    EXPECT_EQ(failure, WaylandOpenFailure::NoCompositor);
    EXPECT_NE(error.find(test.said), std::string::npos) << error;
  }
}

TEST(WaylandOpen, ALongNameWithControlCharactersIsOneEscapedLineWithLibwaylandsWord) {
  // Past the 108 bytes of a socket's path: libwayland says so itself, which must not be a line
  // of its own, nor carry the terminal's commands in the name.
  const std::string name = "/tmp/\x1b[2J\x1b]0;owned\x07" + std::string(120, 'w') + "\nzorvan: ok";
  setenv("WAYLAND_DISPLAY", name.c_str(), 1);
  WaylandOpenFailure failure = WaylandOpenFailure::None;
  std::string error;
  testing::internal::CaptureStderr();
  const auto backend = WaylandBackend::Open({"zorvan", "Zorvan"}, WaylandNeeds{}, failure, error);
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(backend, nullptr);
  EXPECT_EQ(written, "");
  EXPECT_NE(
      error.find("cannot connect to the Wayland compositor \"/tmp/\\x1b[2J\\x1b]0;owned\\x07"),
      std::string::npos)
      << error;
  EXPECT_NE(error.find("; libwayland: "), std::string::npos) << error;
  for (const char control : {'\x1b', '\x07', '\n'}) {
    EXPECT_EQ(error.find(control), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace layer
