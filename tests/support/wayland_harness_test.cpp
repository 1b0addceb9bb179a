// The helpers of the Wayland tests on their own, without the program: sway headless comes up
// with the outputs asked for and shows pictures exactly; the compositors of newer suites run from
// their Debian trees, each the version asked for, and so show pictures; the pointer tool's input
// reaches a client as given; weston headless comes up; nothing that a helper started outlives it.
#include <gtest/gtest.h>

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/wayland_test_support.h"
#include "tests/support/test_process.h"

#ifndef ZORVAN_VIRTUAL_POINTER
#error "ZORVAN_VIRTUAL_POINTER names the pointer device tool"
#endif

namespace waytest {
namespace {

constexpr int kPatience = 30000;  // ms

bool Gone(pid_t pid) {
  return kill(pid, 0) != 0;
}

struct Layout {
  const char* name;
  std::vector<Output> outputs;
};

void PrintTo(const Layout& layout, std::ostream* out) {
  *out << layout.name;
}

class HeadlessSway : public ::testing::TestWithParam<Layout> {};

// Each output shows its own picture, captured back pixel for pixel, also at scale 2.
TEST_P(HeadlessSway, ShowsAPictureOnEachOutputExactly) {
  const std::vector<Output>& outputs = GetParam().outputs;
  Compositor sway;
  std::string error;
  ASSERT_TRUE(sway.StartSway(outputs, error)) << error;
  std::vector<Picture> pictures;
  for (const Output& output : outputs) {
    Picture picture = MakeTestCard(output.width, output.height);
    picture.pixels[pictures.size()] ^= 0xFFFFFF;  // no two alike, even of one size
    pictures.push_back(picture);
  }
  Background background;
  EXPECT_TRUE(background.Show(sway, outputs, pictures, error)) << error;
  const pid_t pid = sway.pid();
  sway.Stop();
  EXPECT_TRUE(Gone(pid));
}

INSTANTIATE_TEST_SUITE_P(Layouts, HeadlessSway,
                         ::testing::Values(Layout{"one_output",
                                                  {{"HEADLESS-1", 0, 0, 320, 240, 1}}},
                                           Layout{"two_outputs_of_different_sizes",
                                                  {{"HEADLESS-1", 0, 0, 320, 240, 1},
                                                   {"HEADLESS-2", 320, 60, 160, 120, 1}}},
                                           Layout{"three_outputs",
                                                  {{"HEADLESS-1", 200, 0, 320, 240, 1},
                                                   {"HEADLESS-2", 0, 0, 200, 100, 1},
                                                   {"HEADLESS-3", 520, 100, 100, 140, 1}}},
                                           Layout{"scale_2", {{"HEADLESS-1", 0, 0, 320, 240, 2}}}),
                         [](const auto& info) { return std::string(info.param.name); });

std::string LinkTarget(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "";
}

std::string MountsOf(const std::string& process) {
  return ReadWholeFile("/proc/" + process + "/mountinfo");
}

class NewerCompositor : public ::testing::TestWithParam<CompositorKind> {};

// It runs the program of its tree, chrooted there, with /proc lent in a mount namespace of its own
// (none of its mounts is seen here), is of the version asked for, shows pictures exactly on two
// outputs, and is gone once stopped.
TEST_P(NewerCompositor, RunsFromItsTreeAndShowsPictures) {
  const CompositorKind& kind = GetParam();
  const std::vector<Output> outputs{{"HEADLESS-1", 0, 0, 320, 240, 1},
                                    {"HEADLESS-2", 320, 0, 160, 120, 2}};
  Compositor compositor;
  std::string error;
  const Started started = compositor.Start(kind, outputs, error);
  if (started == Started::kUnavailable) GTEST_SKIP() << kind.name << ": " << error;
  ASSERT_EQ(started, Started::kRunning) << error;
  const pid_t running = compositor.pid();
  const std::string pid = std::to_string(running);
  EXPECT_EQ(LinkTarget("/proc/" + pid + "/exe"),
            compositor.tree() + "/usr/bin/" + std::string(kind.program));
  EXPECT_EQ(LinkTarget("/proc/" + pid + "/root"), compositor.tree());
  EXPECT_NE(LinkTarget("/proc/" + pid + "/ns/mnt"), LinkTarget("/proc/self/ns/mnt"));
  EXPECT_NE(MountsOf(pid).find(" /proc "), std::string::npos) << MountsOf(pid);
  EXPECT_EQ(MountsOf("self").find(" " + compositor.tree() + "/"), std::string::npos)
      << "a mount of the tree outside its namespace";

  Process version;
  ASSERT_TRUE(version.Start({"chroot", compositor.tree(), kind.program, "--version"}, {}, true));
  std::string said, line;
  while (version.ReadLine(line, kPatience)) said += line;
  EXPECT_EQ(version.Wait(kPatience), 0);
  EXPECT_NE((said + version.ErrorOutput()).find(kind.version), std::string::npos)
      << said << version.ErrorOutput();

  std::vector<Picture> pictures;
  for (const Output& output : outputs) {
    Picture picture = MakeTestCard(output.width, output.height);
    picture.pixels[pictures.size()] ^= 0xFFFFFF;
    pictures.push_back(picture);
  }
  Background background;
  EXPECT_TRUE(background.Show(compositor, outputs, pictures, error)) << error;
  compositor.Stop();
  EXPECT_TRUE(Gone(running));
}

INSTANTIATE_TEST_SUITE_P(Trixie, NewerCompositor, ::testing::ValuesIn(kTrixieCompositors),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Sid, NewerCompositor, ::testing::ValuesIn(kSidCompositors),
                         [](const auto& info) { return std::string(info.param.name); });

// The moves, clicks and wheel steps of the tool reach the client under the pointer as given:
// weston's event demo, whose protocol log shows what it got.
TEST(VirtualPointerTool, MovesClicksAndTurnsTheWheelOfAClient) {
  if (FindProgram("weston-eventdemo").empty()) GTEST_SKIP() << "weston is not installed";
  Compositor sway;
  std::string error;
  ASSERT_TRUE(sway.StartSway({{"HEADLESS-1", 0, 0, 320, 240, 1}}, error)) << error;
  VirtualPointer pointer;
  ASSERT_TRUE(pointer.Start(ZORVAN_VIRTUAL_POINTER, sway, error)) << error;
  Process client;
  std::map<std::string, std::string> environment = sway.ClientEnvironment();
  environment["WAYLAND_DEBUG"] = "1";
  ASSERT_TRUE(client.Start({"weston-eventdemo"}, environment));
  ASSERT_TRUE(Eventually(kPatience, [&] {
    return client.LogLinesWith("wl_pointer@", ".enter(") > 0;
  })) << client.ErrorOutput();
  // The place at the enter, then the same 5 pixels to the right.
  std::string enter;
  {
    std::istringstream lines(client.ErrorOutput());
    for (std::string line; std::getline(lines, line);) {
      if (line.find("wl_pointer@") != std::string::npos &&
          line.find(".enter(") != std::string::npos)
        enter = line;
    }
  }
  double x = 0, y = 0;
  ASSERT_EQ(std::sscanf(enter.substr(enter.rfind("wl_surface@")).c_str(),
                        "wl_surface@%*u, %lf, %lf", &x, &y),
            2)
      << enter;
  ASSERT_TRUE(pointer.Move(5, 0));
  ASSERT_TRUE(pointer.Click(0x111));  // BTN_RIGHT
  ASSERT_TRUE(pointer.Wheel(1));
  char moved[64];
  std::snprintf(moved, sizeof moved, ", %.8f, %.8f)", x + 5, y);
  EXPECT_TRUE(Eventually(kPatience, [&] {
    return client.LogLinesWith(".motion(", moved) == 1 &&
           client.LogLinesWith(".button(", ", 273, 1)") == 1 &&
           client.LogLinesWith(".button(", ", 273, 0)") == 1 &&
           client.LogLinesWith(".axis_discrete(", "(0, 1)") == 1;
  })) << client.ErrorOutput();
}

TEST(HeadlessWeston, StartsAndEndsWithItsFolder) {
  if (FindProgram("weston").empty()) GTEST_SKIP() << "weston is not installed";
  Compositor weston;
  std::string error;
  ASSERT_TRUE(weston.StartWeston(320, 240, error)) << error;
  const std::string folder = weston.runtimeFolder();
  const std::string socket = weston.ClientEnvironment().at("WAYLAND_DISPLAY");
  EXPECT_EQ(access(socket.c_str(), F_OK), 0) << socket;
  const pid_t pid = weston.pid();
  weston.Stop();
  EXPECT_TRUE(Gone(pid));
  EXPECT_NE(access(folder.c_str(), F_OK), 0) << folder;
}

// What a child started, in its group, ends with it when it goes out of scope.
TEST(ChildProcess, EndsWithWhatItStarted) {
  const std::string file =
      ::testing::TempDir() + "zorvan-wayland-grandchild-" + std::to_string(getpid());
  pid_t grandchild = 0;
  {
    Process shell;
    ASSERT_TRUE(shell.Start({"/bin/sh", "-c", "sleep 1000 & echo $! >" + file + "; wait"}, {}));
    ASSERT_TRUE(Eventually(kPatience, [&] {
      std::ifstream in(file);
      return static_cast<bool>(in >> grandchild);
    }));
    EXPECT_FALSE(Gone(grandchild));
  }
  std::remove(file.c_str());
  // Killed with its group; reaped by whoever inherited it.
  EXPECT_TRUE(Eventually(kPatience, [&] {
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    std::string pid, name, state;
    return !(stat >> pid >> name >> state) || state == "Z";
  }));
}

}  // namespace
}  // namespace waytest
