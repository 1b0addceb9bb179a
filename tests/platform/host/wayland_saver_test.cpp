// The program under a Wayland compositor of its own (sway headless per test, weston headless for
// a compositor without layer-shell): full-screen over every output, frame for frame as the
// headless host; ending on input, signals and the compositor's end; one saver at a time; the
// requests that need another program's window; -window and the About box; swayidle. The frames,
// a key, a click, a move and the signals also under the compositors of newer Debian suites
// (sway 1.10 of trixie; sway 1.12, labwc and wayfire of sid), in the instantiations named after
// their suite.
//
// Most conditions are read from the saver's protocol log (WAYLAND_DEBUG=1 on its standard
// error): a buffer attached, an input event dispatched, its surfaces' commits. sway headless has
// no input device: its seat offers a keyboard only while wtype's virtual keyboard exists (wtype
// waits 300 ms after making it, time for a client to take the keyboard and its focus), and a
// pointer while our pointer tool runs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <tuple>
#include <sstream>

#include "platform/host/pictures/picture.h"
#include "tests/support/host_run.h"
#include "tests/support/wayland_test_support.h"
#include "tests/support/test_process.h"

#ifndef ZORVAN_PROGRAM
#error "ZORVAN_PROGRAM names the program under test"
#endif
#ifndef ZORVAN_VIRTUAL_POINTER
#error "ZORVAN_VIRTUAL_POINTER names the pointer device tool"
#endif

namespace waytest {
namespace {

// A run whose first episode holds one still frame (the screen as it was), and one that starts
// with snow, every frame different: a screenshot that is one of its frames is the saver's.
const std::string kTime = "1234567";
const std::string kSnowTime = "1766003600";
// A run that starts with a jolt: frames of the picture read, shifted, so that a screen read
// wrongly (turned, cut, at other pixels) shows in every frame.
const std::string kJoltTime = "1005";
const std::string kTicks = "400";  // more than a run here lasts before its screenshot matches
constexpr int kPatience = 30000;   // ms: how long a test waits for what must happen
// Commits that the saver makes after an input that must not end it: had the input ended it, it
// would have gone long before.
constexpr int kCommitsAfterInput = 10;
// The exit code of a saver whose display went away, as on X11, and of a compositor that lacks
// what the saver needs.
constexpr int kLostDisplayExit = 255;
constexpr int kMissingProtocolExit = 2;

// The protocol log's lines that the conditions look for.
constexpr const char* kPointer = "wl_pointer@";
constexpr const char* kEnter = ".enter(";
constexpr const char* kCommit = ".commit()";
constexpr const char* kAttach = ".attach(wl_buffer@";
constexpr const char* kSurfaceRequest = " -> wl_surface@";
constexpr const char* kLayerSurface = ".get_layer_surface(";
constexpr const char* kToplevel = ".get_toplevel(";

std::vector<std::string> NonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

int Commits(const Process& saver) {
  return saver.LogLinesWith(kSurfaceRequest, kCommit);
}

// Layouts of outputs: place in the layout, size in pixels, scale.
struct Layout {
  const char* name;
  std::vector<Output> outputs;
};

void PrintTo(const Layout& layout, std::ostream* out) {
  *out << layout.name;
}

const Layout kOneOutput{"one_output", {{"HEADLESS-1", 0, 0, 320, 240, 1}}};

class SaverOnWayland : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!LinksWayland(ZORVAN_PROGRAM)) GTEST_SKIP() << "this build has no Wayland backend";
    std::string error;
    const Started started = compositor_.Start(kind_, outputs_, error);
    if (started == Started::kUnavailable) GTEST_SKIP() << kind_.name << ": " << error;
    ASSERT_EQ(started, Started::kRunning) << error;
  }

  // The screen as the saver reads it: the outputs' pixels, each at its place in the layout
  // (its place times its scale), black where no output is.
  Picture Screen() const {
    int width = 0, height = 0;
    for (const Output& output : outputs_) {
      width = std::max(width, output.ScreenX() + output.UprightWidth());
      height = std::max(height, output.ScreenY() + output.UprightHeight());
    }
    Picture screen = MakeTestCard(width, height);
    std::vector<bool> covered(screen.pixels.size(), false);
    for (const Output& output : outputs_) {
      for (int y = 0; y < output.UprightHeight(); ++y) {
        for (int x = 0; x < output.UprightWidth(); ++x) {
          covered[static_cast<std::size_t>(output.ScreenY() + y) * width + output.ScreenX() + x] =
              true;
        }
      }
    }
    for (std::size_t index = 0; index < covered.size(); ++index) {
      if (!covered[index]) screen.pixels[index] = 0;
    }
    return screen;
  }

  Picture PartOf(const Picture& screen, const Output& output) const {
    return Crop(screen, output.ScreenX(), output.ScreenY(), output.UprightWidth(),
                output.UprightHeight());
  }

  // Shows the screen picture on the outputs (each its part) and keeps the screen as shown in
  // shownScreen_ and in a file for the headless host; its path. An output whose scale is not
  // whole shows the picture scaled: its part of the screen is what it shows.
  std::string ShowScreen() {
    shownScreen_ = Screen();
    std::vector<Picture> parts, shown;
    for (const Output& output : outputs_) parts.push_back(PartOf(shownScreen_, output));
    std::string error;
    EXPECT_TRUE(background_.Show(compositor_, outputs_, parts, shown, error)) << error;
    for (std::size_t index = 0; index < outputs_.size() && index < shown.size(); ++index) {
      const Output& output = outputs_[index];
      const Picture& part = shown[index];
      for (int y = 0; y < std::min(part.height, output.UprightHeight()); ++y) {
        std::copy_n(part.pixels.begin() + static_cast<std::ptrdiff_t>(y) * part.width,
                    std::min(part.width, output.UprightWidth()),
                    shownScreen_.pixels.begin() +
                        static_cast<std::ptrdiff_t>(output.ScreenY() + y) * shownScreen_.width +
                        output.ScreenX());
      }
    }
    const std::string path = compositor_.runtimeFolder() + "/screen.png";
    EXPECT_TRUE(WritePngFile(path, shownScreen_, error)) << error;
    return path;
  }

  // For each output, its part of every frame that the headless host presents for the run.
  std::vector<std::set<std::string>> HeadlessFrames(const std::string& picture,
                                                    const std::string& time) {
    std::vector<ScreenPart> parts;
    for (const Output& output : outputs_) {
      parts.push_back(
          {output.ScreenX(), output.ScreenY(), output.UprightWidth(), output.UprightHeight()});
    }
    std::vector<std::set<std::string>> digests = HeadlessFramesByOutput(
        ZORVAN_PROGRAM, compositor_.runtimeFolder() + "/frames",
        {"--screen", picture, "--time", time, "--ticks", kTicks, "/s"}, parts);
    EXPECT_FALSE(digests.front().empty()) << "the headless run failed";
    return digests;
  }

  // True once the screenshots of every output are, each, its part of one of `frames` (as
  // HeadlessFrames gives them) and one differs from the screen under the saver.
  bool ShowsHeadlessFrames(const std::vector<std::set<std::string>>& frames, std::string& error) {
    std::vector<std::string> before;
    for (const Output& output : outputs_) before.push_back(Digest(PartOf(shownScreen_, output)));
    return ShowsHeadlessFramesOnEveryOutput(
        kPatience, frames,
        [&](std::size_t index, std::string& digest, std::string& why) {
          Picture shot;
          if (!compositor_.Screenshot(outputs_[index].name, shot, why)) return false;
          digest = Digest(shot);
          return true;
        },
        error, before);
  }

  // The preview frames of the headless host in a window of that size over the picture.
  std::set<std::string> PreviewFrames(const std::string& picture, int width, int height) {
    return ::HeadlessFrames(
        ZORVAN_PROGRAM, {"--screen", picture, "--time", kSnowTime, "--ticks", kTicks, "--preview",
                         std::to_string(width) + "x" + std::to_string(height)});
  }

  // The program with its protocol log on standard error.
  bool StartSaver(Process& saver, std::vector<std::string> arguments,
                  const std::string& time = kTime) {
    arguments.insert(arguments.begin(), {ZORVAN_PROGRAM, "--time", time});
    std::map<std::string, std::string> environment = compositor_.ClientEnvironment();
    environment["WAYLAND_DEBUG"] = "1";
    return saver.Start(arguments, environment);
  }

  // True once the saver has handed the compositor a frame and goes on running.
  bool WaitUntilShowing(Process& saver) {
    return Eventually(kPatience,
                      [&] {
                        return !saver.Running() || saver.LogLinesWith(kSurfaceRequest, kAttach) > 0;
                      }) &&
           saver.Running();
  }

  // True once `saver` has made `count` more commits after this call, while it runs.
  bool KeepsCommitting(Process& saver, int count) {
    const int before = Commits(saver);
    return Eventually(kPatience,
                      [&] { return !saver.Running() || Commits(saver) >= before + count; }) &&
           saver.Running();
  }

  // A view of the compositor's tree by its title: "x y width height type", or empty.
  std::string ViewNamed(const std::string& title) const {
    const std::vector<std::string> lines = NonEmptyLines(compositor_.Query(
        "get_tree", ".. | objects | select(.name? == \"" + title +
                        "\" and (.type == \"con\" or .type == \"floating_con\")) | "
                        "\"\\(.rect.x) \\(.rect.y) \\(.rect.width) \\(.rect.height) \\(.type)\""));
    return lines.empty() ? "" : lines.front();
  }

  CompositorKind kind_ = kSway;
  std::vector<Output> outputs_ = kOneOutput.outputs;
  Picture shownScreen_;
  Compositor compositor_;
  Background background_;
};

// A case under a compositor of a kind: this machine's sway, or one of a newer suite.
template <typename Case>
class OnCompositor : public SaverOnWayland,
                     public ::testing::WithParamInterface<std::tuple<CompositorKind, Case>> {
 protected:
  OnCompositor() { kind_ = std::get<0>(this->GetParam()); }
  const Case& TestCase() const { return std::get<1>(this->GetParam()); }
};

// The case's name, after the compositor's where that is not this machine's sway.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<std::tuple<CompositorKind, Case>>& info) {
  const CompositorKind& kind = std::get<0>(info.param);
  const std::string name = std::get<1>(info.param).name;
  return kind.suite[0] == '\0' ? name : std::string(kind.name) + "_" + name;
}

// Screenshots of every output are its parts of frames of the headless run for the same picture
// and time, exactly; a scaled output shows the frames pixel for pixel.
class FullScreenSaver : public OnCompositor<Layout> {
 protected:
  FullScreenSaver() { outputs_ = TestCase().outputs; }
};

TEST_P(FullScreenSaver, ShowsTheHeadlessFramesOnEveryOutput) {
  const std::string picture = ShowScreen();
  const std::vector<std::set<std::string>> frames = HeadlessFrames(picture, kJoltTime);
  for (const std::set<std::string>& output : frames) ASSERT_FALSE(output.empty());

  Process saver;
  ASSERT_TRUE(StartSaver(saver, {"/s"}, kJoltTime));
  ASSERT_TRUE(WaitUntilShowing(saver)) << saver.Messages();
  std::string error;
  EXPECT_TRUE(ShowsHeadlessFrames(frames, error)) << error << saver.Messages();
  EXPECT_TRUE(saver.Running());
  EXPECT_EQ(saver.LogLinesWith(kLayerSurface), static_cast<int>(outputs_.size()))
      << "one layer surface per output";

  saver.Signal(SIGTERM);
  EXPECT_EQ(saver.Wait(kPatience), Process::EndedBy(SIGTERM)) << saver.Messages();
}

// The second output lower, so that the screen has a corner that no output shows.
const Layout kTwoOutputs{"two_outputs_of_different_sizes",
                         {{"HEADLESS-1", 0, 0, 320, 240, 1}, {"HEADLESS-2", 320, 60, 160, 120, 1}}};
const Layout kScale2{"scale_2", {{"HEADLESS-1", 0, 0, 320, 240, 2}}};
// Turned outputs: the capture comes in the mode's orientation.
const Layout kTurned90{"turned_90", {{"HEADLESS-1", 0, 0, 320, 240, 1, "90"}}};
const Layout kTurned180{"turned_180", {{"HEADLESS-1", 0, 0, 320, 240, 1, "180"}}};
const Layout kTurned270{"turned_270", {{"HEADLESS-1", 0, 0, 320, 240, 1, "270"}}};
const Layout kFlipped90{"flipped_90", {{"HEADLESS-1", 0, 0, 320, 240, 1, "flipped-90"}}};
const Layout kUprightBesideTurned{
    "upright_beside_turned",
    {{"HEADLESS-1", 0, 0, 320, 240, 1}, {"HEADLESS-2", 320, 0, 320, 240, 1, "90"}}};
// Fractional scales where the logical size times the scale is whole: sway 1.7 says 2 for both,
// which a buffer at that scale would blur.
const Layout kScale15{"scale_1_5", {{"HEADLESS-1", 0, 0, 480, 270, 1.5}}};
const Layout kScale125{"scale_1_25", {{"HEADLESS-1", 0, 0, 320, 240, 1.25}}};
const Layout kScale15Turned{"scale_1_5_turned", {{"HEADLESS-1", 0, 0, 480, 270, 1.5, "270"}}};
const auto kLayouts =
    ::testing::Values(kOneOutput, kTwoOutputs, kScale2, kTurned90, kTurned180, kTurned270,
                      kFlipped90, kUprightBesideTurned, kScale15, kScale125, kScale15Turned);

INSTANTIATE_TEST_SUITE_P(Layouts, FullScreenSaver,
                         ::testing::Combine(::testing::Values(kSway), kLayouts), CaseName<Layout>);
INSTANTIATE_TEST_SUITE_P(Trixie, FullScreenSaver,
                         ::testing::Combine(::testing::ValuesIn(kTrixieCompositors), kLayouts),
                         CaseName<Layout>);
INSTANTIATE_TEST_SUITE_P(Sid, FullScreenSaver,
                         ::testing::Combine(::testing::ValuesIn(kSidCompositors), kLayouts),
                         CaseName<Layout>);

struct InputCase {
  const char* name;
  const char* key;  // typed with wtype; null: pointer input instead
  unsigned button;  // a Linux input code; 0: a move instead
  int dx;
};

void PrintTo(const InputCase& input, std::ostream* out) {
  *out << input.name;
}

class SaverEndsOnInput : public OnCompositor<InputCase> {};

TEST_P(SaverEndsOnInput, WithZero) {
  ShowScreen();
  const InputCase& input = TestCase();
  // The pointer device exists before the saver starts: the seat offers a pointer only while one
  // does.
  VirtualPointer pointer;
  std::string error;
  if (input.key == nullptr) {
    ASSERT_TRUE(pointer.Start(ZORVAN_VIRTUAL_POINTER, compositor_, error)) << error;
  }
  Process saver;
  ASSERT_TRUE(StartSaver(saver, {"/s"}));
  ASSERT_TRUE(WaitUntilShowing(saver)) << saver.Messages();
  if (input.key != nullptr) {
    ASSERT_TRUE(TypeKey(compositor_, input.key));
  } else {
    // sway 1.10 and later send the pointer's enter to a new surface only once it moves: a
    // nudge of one pixel, less than a move that ends the saver, brings it.
    if (saver.LogLinesWith(kPointer, kEnter) == 0) {
      ASSERT_TRUE(pointer.Move(-1, 0));
    }
    ASSERT_TRUE(Eventually(kPatience, [&] { return saver.LogLinesWith(kPointer, kEnter) > 0; }))
        << saver.Messages();
    ASSERT_TRUE(input.button != 0 ? pointer.Click(input.button) : pointer.Move(input.dx, 0));
  }
  EXPECT_EQ(saver.Wait(kPatience), 0) << saver.Messages();
}

const InputCase kLetter{"letter", "a", 0, 0};
const InputCase kLeftButton{"left_button", nullptr, 0x110, 0};
// To the left: wayfire puts the pointer at the output's far corner, where a move right is none.
const InputCase kMoveOf5{"move_of_5_pixels", nullptr, 0, -5};

INSTANTIATE_TEST_SUITE_P(
    Inputs, SaverEndsOnInput,
    ::testing::Combine(::testing::Values(kSway),
                       ::testing::Values(kLetter, InputCase{"escape", "Escape", 0, 0}, kLeftButton,
                                         InputCase{"right_button", nullptr, 0x111, 0},
                                         InputCase{"middle_button", nullptr, 0x112, 0}, kMoveOf5)),
    CaseName<InputCase>);
INSTANTIATE_TEST_SUITE_P(Trixie, SaverEndsOnInput,
                         ::testing::Combine(::testing::ValuesIn(kTrixieCompositors),
                                            ::testing::Values(kLetter, kLeftButton, kMoveOf5)),
                         CaseName<InputCase>);
INSTANTIATE_TEST_SUITE_P(Sid, SaverEndsOnInput,
                         ::testing::Combine(::testing::ValuesIn(kSidCompositors),
                                            ::testing::Values(kLetter, kLeftButton, kMoveOf5)),
                         CaseName<InputCase>);

// Whether the process waits for input with no deadline: in poll(2) with a timeout of -1, so
// that no timer of its own runs (x86-64's syscall numbers; elsewhere it cannot be told).
bool WaitsWithoutDeadline(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number, fds, count, timeout;
  in >> number >> fds >> count >> timeout;
  return number == "7" && (timeout == "0xffffffff" || timeout == "0xffffffffffffffff");
}

// A locker started while the saver runs. With a keyboard on the seat the saver ends before any
// key comes, so that the locker shows alone and takes the first key of the password: sway 1.7's
// swaylock holds an input inhibitor, and the saver sees only the keyboard leave and come back at
// once; over two outputs the keyboard also moves between the saver's own surfaces as they map,
// which must not end it. sway 1.10's swaylock takes an ext-session-lock: without a keyboard
// nothing tells the saver, which then finds itself unseen and waits, drawing nothing.
struct LockCase {
  const char* name;
  std::vector<Output> outputs;
  bool keyboard;
};

void PrintTo(const LockCase& lock, std::ostream* out) {
  *out << lock.name;
}

class SaverUnderALocker : public OnCompositor<LockCase> {
 protected:
  SaverUnderALocker() { outputs_ = TestCase().outputs; }
};

constexpr std::uint32_t kLockColour = 0x336699;

TEST_P(SaverUnderALocker, EndsOrWaitsAndTakesNoKeyOfThePassword) {
  if (kind_.suite[0] == '\0' && FindProgram("swaylock").empty()) {
    GTEST_SKIP() << "swaylock is not installed";
  }
  ShowScreen();
  HeldKeyboard keyboard;
  std::string error;
  if (TestCase().keyboard) {
    ASSERT_TRUE(keyboard.Start(compositor_, error)) << error;
  }
  Process saver;
  ASSERT_TRUE(StartSaver(saver, {"/s"}, kSnowTime));
  ASSERT_TRUE(WaitUntilShowing(saver)) << saver.Messages();
  if (TestCase().keyboard) {
    ASSERT_TRUE(Eventually(kPatience, [&] {
      return !saver.Running() || saver.LogLinesWith("wl_keyboard@", kEnter) > 0;
    })) << saver.Messages();
  }
  EXPECT_TRUE(KeepsCommitting(saver, kCommitsAfterInput)) << "the focus on its own surfaces";

  Process locker;
  ASSERT_TRUE(compositor_.StartClient(locker, {"swaylock", "-C", "/dev/null", "-c", "336699"}));
  if (TestCase().keyboard) {
    EXPECT_EQ(saver.Wait(kPatience), 0) << saver.Messages();
  } else {
    EXPECT_TRUE(Eventually(kPatience, [&] { return WaitsWithoutDeadline(saver.pid()); }))
        << "it went on ticking under the lock";
  }
  // Every output shows the lock, not the saver over it.
  for (const Output& output : outputs_) {
    EXPECT_TRUE(Eventually(kPatience,
                           [&] {
                             Picture shot;
                             return compositor_.Screenshot(output.name, shot, error) &&
                                    std::all_of(shot.pixels.begin(), shot.pixels.end(),
                                                [](std::uint32_t pixel) {
                                                  return (pixel & 0xffffff) == kLockColour;
                                                });
                           }))
        << output.name << " " << error << locker.ErrorOutput();
  }
  ASSERT_TRUE(TypeKey(compositor_, "a"));
  EXPECT_TRUE(locker.Running()) << locker.ErrorOutput();
  EXPECT_EQ(saver.LogLinesWith("wl_keyboard@", ".key("), 0) << "the saver took a key";
}

const LockCase kLockOneOutput{"one_output", kOneOutput.outputs, true};
const LockCase kLockTwoOutputs{
    "two_outputs", {{"HEADLESS-1", 0, 0, 320, 240, 1}, {"HEADLESS-2", 320, 0, 160, 120, 1}}, true};
const LockCase kLockWithoutKeyboard{"without_a_keyboard", kOneOutput.outputs, false};

INSTANTIATE_TEST_SUITE_P(Locks, SaverUnderALocker,
                         ::testing::Combine(::testing::Values(kSway),
                                            ::testing::Values(kLockOneOutput, kLockTwoOutputs)),
                         CaseName<LockCase>);
INSTANTIATE_TEST_SUITE_P(Trixie, SaverUnderALocker,
                         ::testing::Combine(::testing::ValuesIn(kTrixieCompositors),
                                            ::testing::Values(kLockOneOutput,
                                                              kLockWithoutKeyboard)),
                         CaseName<LockCase>);
// wayfire offers ext-session-lock through a plugin of its own, which its tree's run leaves out.
const CompositorKind kSidLockers[] = {kSway112, kLabwc};
INSTANTIATE_TEST_SUITE_P(Sid, SaverUnderALocker,
                         ::testing::Combine(::testing::ValuesIn(kSidLockers),
                                            ::testing::Values(kLockOneOutput,
                                                              kLockWithoutKeyboard)),
                         CaseName<LockCase>);

// A move of 3 pixels and the wheel leave it running (it goes on making frames after each has
// reached it); a larger move then ends it.
TEST_F(SaverOnWayland, ASmallMoveAndTheWheelLeaveItRunning) {
  ShowScreen();
  VirtualPointer pointer;
  std::string error;
  ASSERT_TRUE(pointer.Start(ZORVAN_VIRTUAL_POINTER, compositor_, error)) << error;
  Process saver;
  ASSERT_TRUE(StartSaver(saver, {"/s"}, kSnowTime));
  ASSERT_TRUE(WaitUntilShowing(saver)) << saver.Messages();
  ASSERT_TRUE(Eventually(kPatience, [&] { return saver.LogLinesWith(kPointer, kEnter) > 0; }))
      << saver.Messages();

  ASSERT_TRUE(pointer.Move(3, 0));
  ASSERT_TRUE(Eventually(kPatience, [&] {
    return !saver.Running() || saver.LogLinesWith(kPointer, ".motion(") > 0;
  })) << saver.Messages();
  EXPECT_TRUE(KeepsCommitting(saver, kCommitsAfterInput)) << saver.Messages();

  ASSERT_TRUE(pointer.Wheel(1));
  ASSERT_TRUE(Eventually(kPatience, [&] {
    return !saver.Running() || saver.LogLinesWith(kPointer, ".axis") > 0;
  })) << saver.Messages();
  EXPECT_TRUE(KeepsCommitting(saver, kCommitsAfterInput)) << saver.Messages();

  ASSERT_TRUE(pointer.Move(5, 0));
  EXPECT_EQ(saver.Wait(kPatience), 0) << saver.Messages();
}

// While the compositor shows none of its surfaces the saver draws nothing and does not tick: it
// waits with no deadline; shown again, it goes on making frames. A stopped compositor answers no
// frame callback, as one answers none while a lock covers the saver; outputs turned off (as an
// idle daemon turns the monitors off) are told by wlr-output-power-management too.
struct UnseenCase {
  const char* name;
  bool outputsOff;  // else the compositor stopped
};

void PrintTo(const UnseenCase& unseen, std::ostream* out) {
  *out << unseen.name;
}

class SaverUnseen : public OnCompositor<UnseenCase> {};

TEST_P(SaverUnseen, WaitsWithNothingShownAndGoesOnWhenShownAgain) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the wait is read from /proc/PID/syscall with x86-64's numbers";
#endif
  ShowScreen();
  Process saver;
  ASSERT_TRUE(StartSaver(saver, {"/s"}, kSnowTime));
  ASSERT_TRUE(WaitUntilShowing(saver)) << saver.Messages();
  ASSERT_TRUE(KeepsCommitting(saver, kCommitsAfterInput)) << saver.Messages();
  EXPECT_FALSE(WaitsWithoutDeadline(saver.pid())) << "a saver shown waits for its next tick";

  bool waited = false;
  if (TestCase().outputsOff) {
    compositor_.Message({"output", "*", "power", "off"});
    if (compositor_.Query("get_outputs", ".[] | select(.power == false) | .name").empty()) {
      GTEST_SKIP() << kind_.name << " does not turn its headless outputs off";
    }
    waited = Eventually(kPatience, [&] { return WaitsWithoutDeadline(saver.pid()); });
    EXPECT_TRUE(compositor_.Message({"output", "*", "power", "on"}));
  } else {
    compositor_.Freeze();
    waited = Eventually(kPatience, [&] { return WaitsWithoutDeadline(saver.pid()); });
    compositor_.Thaw();
  }
  EXPECT_TRUE(waited) << "it went on ticking with nothing shown";
  EXPECT_TRUE(KeepsCommitting(saver, kCommitsAfterInput)) << saver.Messages();
  saver.Signal(SIGTERM);
  EXPECT_EQ(saver.Wait(kPatience), Process::EndedBy(SIGTERM)) << saver.Messages();
}

const UnseenCase kCompositorStopped{"compositor_stopped", false};
const UnseenCase kOutputsOff{"outputs_off", true};

INSTANTIATE_TEST_SUITE_P(Unseen, SaverUnseen,
                         ::testing::Combine(::testing::Values(kSway),
                                            ::testing::Values(kCompositorStopped, kOutputsOff)),
                         CaseName<UnseenCase>);
INSTANTIATE_TEST_SUITE_P(Trixie, SaverUnseen,
                         ::testing::Combine(::testing::ValuesIn(kTrixieCompositors),
                                            ::testing::Values(kCompositorStopped, kOutputsOff)),
                         CaseName<UnseenCase>);
INSTANTIATE_TEST_SUITE_P(Sid, SaverUnseen,
                         ::testing::Combine(::testing::ValuesIn(kSidCompositors),
                                            ::testing::Values(kCompositorStopped, kOutputsOff)),
                         CaseName<UnseenCase>);

// SIGTERM and SIGINT end it, by the signal itself as XScreenSaver's hacks end, while it shows
// still frames (nothing comes from the compositor then) and while every frame changes.
struct SignalCase {
  const char* name;
  int signal;
  const char* time;
};

void PrintTo(const SignalCase& signal, std::ostream* out) {
  *out << signal.name;
}

class SaverEndsOnSignal : public OnCompositor<SignalCase> {};

TEST_P(SaverEndsOnSignal, ByTheSignal) {
  ShowScreen();
  Process saver;
  ASSERT_TRUE(StartSaver(saver, {"/s"}, TestCase().time));
  ASSERT_TRUE(WaitUntilShowing(saver)) << saver.Messages();
  saver.Signal(TestCase().signal);
  EXPECT_EQ(saver.Wait(kPatience), Process::EndedBy(TestCase().signal)) << saver.Messages();
}

// A compositor that answers nothing (stopped, not gone) does not hold it back.
TEST_P(SaverEndsOnSignal, WhileTheCompositorIsStopped) {
  ShowScreen();
  Process saver;
  ASSERT_TRUE(StartSaver(saver, {"/s"}, TestCase().time));
  ASSERT_TRUE(WaitUntilShowing(saver)) << saver.Messages();
  compositor_.Freeze();
  saver.Signal(TestCase().signal);
  const int exitCode = saver.Wait(kPatience);
  compositor_.Thaw();
  EXPECT_EQ(exitCode, Process::EndedBy(TestCase().signal)) << saver.Messages();
}

const SignalCase kTermSnow{"term_snow", SIGTERM, "1766003600"};

INSTANTIATE_TEST_SUITE_P(
    Signals, SaverEndsOnSignal,
    ::testing::Combine(::testing::Values(kSway),
                       ::testing::Values(SignalCase{"term_still_frames", SIGTERM, "1234567"},
                                         kTermSnow,
                                         SignalCase{"interrupt_still_frames", SIGINT, "1234567"})),
    CaseName<SignalCase>);
INSTANTIATE_TEST_SUITE_P(Trixie, SaverEndsOnSignal,
                         ::testing::Combine(::testing::ValuesIn(kTrixieCompositors),
                                            ::testing::Values(kTermSnow)),
                         CaseName<SignalCase>);
INSTANTIATE_TEST_SUITE_P(Sid, SaverEndsOnSignal,
                         ::testing::Combine(::testing::ValuesIn(kSidCompositors),
                                            ::testing::Values(kTermSnow)),
                         CaseName<SignalCase>);

// The screen is read through ext-image-copy-capture where the compositor offers it (sway 1.11+,
// labwc 0.9+), else through wlr-screencopy (sway 1.7), as the saver's protocol log shows.
class ScreenRead : public OnCompositor<Layout> {
 protected:
  ScreenRead() { outputs_ = TestCase().outputs; }
};

TEST_P(ScreenRead, ThroughTheStandardCaptureWhereOffered) {
  ShowScreen();
  Process saver;
  ASSERT_TRUE(StartSaver(saver, {"/s"}));
  ASSERT_TRUE(WaitUntilShowing(saver)) << saver.Messages();
  const bool offered =
      saver.LogLinesWith("wl_registry@", "\"ext_image_copy_capture_manager_v1\"") > 0 &&
      saver.LogLinesWith("wl_registry@", "\"ext_output_image_capture_source_manager_v1\"") > 0;
  const int sessions = saver.LogLinesWith("ext_image_copy_capture_manager_v1@", ".create_session(");
  const int screencopies = saver.LogLinesWith("zwlr_screencopy_manager_v1@", ".capture_output(");
  const std::string kind = kind_.name;
  EXPECT_EQ(offered, kind == kSway112.name || kind == kLabwc.name)
      << kind << ": sway 1.12 and labwc 0.20 offer it, the others here do not";
  if (offered) {
    EXPECT_EQ(sessions, static_cast<int>(outputs_.size())) << saver.Messages();
    EXPECT_EQ(screencopies, 0);
  } else {
    EXPECT_EQ(sessions, 0);
    EXPECT_EQ(screencopies, static_cast<int>(outputs_.size())) << saver.Messages();
  }
  saver.Signal(SIGTERM);
  EXPECT_EQ(saver.Wait(kPatience), Process::EndedBy(SIGTERM)) << saver.Messages();
}

INSTANTIATE_TEST_SUITE_P(Layouts, ScreenRead,
                         ::testing::Combine(::testing::Values(kSway),
                                            ::testing::Values(kOneOutput, kTwoOutputs)),
                         CaseName<Layout>);
INSTANTIATE_TEST_SUITE_P(Trixie, ScreenRead,
                         ::testing::Combine(::testing::ValuesIn(kTrixieCompositors),
                                            ::testing::Values(kOneOutput)),
                         CaseName<Layout>);
INSTANTIATE_TEST_SUITE_P(Sid, ScreenRead,
                         ::testing::Combine(::testing::ValuesIn(kSidCompositors),
                                            ::testing::Values(kOneOutput, kTwoOutputs)),
                         CaseName<Layout>);

// Under the sways: outputs made and unplugged through swaymsg.
class OutputComes : public OnCompositor<Layout> {
 protected:
  OutputComes() { outputs_ = TestCase().outputs; }
};
class OutputGoes : public OutputComes {};

// An output plugged in while the saver runs is covered at once by its part of the saver's window
// (black: it lies beyond the screen that the saver read), and the first output goes on.
TEST_P(OutputComes, ANewOutputIsCoveredAtOnceAndTheOthersGoOn) {
  ShowScreen();
  // The new output's own background, there as soon as the output is, which the saver must hide.
  const Output added{"HEADLESS-2", 320, 0, 160, 120, 1};
  Background background;
  std::string error;
  ASSERT_TRUE(background.Start(compositor_, {added}, {MakeTestCard(160, 120)}, error)) << error;
  Process saver;
  ASSERT_TRUE(StartSaver(saver, {"/s"}, kSnowTime));
  ASSERT_TRUE(WaitUntilShowing(saver)) << saver.Messages();
  ASSERT_EQ(saver.LogLinesWith(kLayerSurface), 1);

  ASSERT_TRUE(compositor_.Message({"create_output"}));
  ASSERT_TRUE(
      compositor_.Message({"output", added.name, "resolution", "160x120", "position", "320", "0"}));
  ASSERT_TRUE(Eventually(kPatience, [&] { return saver.LogLinesWith(kLayerSurface) == 2; }))
      << saver.Messages();
  // The new layer surface's wl_surface, and a buffer on it: the overlay over swaybg's picture.
  const std::string log = saver.ErrorOutput();
  const std::size_t second = log.find(kLayerSurface, log.find(kLayerSurface) + 1);
  const std::size_t named = log.find("wl_surface@", second);
  ASSERT_NE(named, std::string::npos);
  const std::string surface = log.substr(named, log.find_first_of(",)", named) - named);
  EXPECT_TRUE(Eventually(kPatience, [&] {
    return saver.LogLinesWith(" -> " + surface + ".", kAttach) > 0;
  })) << surface;
  EXPECT_TRUE(
      Eventually(kPatience,
                 [&] {
                   Picture shot;
                   return compositor_.Screenshot(added.name, shot, error) && shot.width == 160 &&
                          std::all_of(shot.pixels.begin(), shot.pixels.end(),
                                      [](std::uint32_t pixel) { return (pixel & 0xFFFFFF) == 0; });
                 }))
      << error << saver.Messages();
  EXPECT_TRUE(KeepsCommitting(saver, kCommitsAfterInput)) << saver.Messages();
  saver.Signal(SIGTERM);
  EXPECT_EQ(saver.Wait(kPatience), Process::EndedBy(SIGTERM)) << saver.Messages();
}

// An output unplugged while the saver runs takes its surface with it; the saver goes on on the
// others.
TEST_P(OutputGoes, AnOutputUnpluggedLeavesTheSaverRunningOnTheOthers) {
  const std::string picture = ShowScreen();
  const std::set<std::string> frames = HeadlessFrames(picture, kSnowTime).front();
  Process saver;
  ASSERT_TRUE(StartSaver(saver, {"/s"}, kSnowTime));
  ASSERT_TRUE(WaitUntilShowing(saver)) << saver.Messages();
  ASSERT_EQ(saver.LogLinesWith(kLayerSurface), 2);
  if (!compositor_.Message({"output", "HEADLESS-2", "unplug"})) {
    saver.Signal(SIGTERM);
    saver.Wait(kPatience);
    GTEST_SKIP() << "this sway cannot unplug a headless output (sway 1.12 can)";
  }
  EXPECT_TRUE(Eventually(kPatience, [&] {
    return !saver.Running() || saver.LogLinesWith("wl_registry@", ".global_remove(") > 0;
  })) << saver.Messages();
  EXPECT_TRUE(KeepsCommitting(saver, kCommitsAfterInput)) << saver.Messages();
  std::string error;
  EXPECT_TRUE(Eventually(kPatience, [&] {
    Picture shot;
    return compositor_.Screenshot("HEADLESS-1", shot, error) && frames.count(Digest(shot)) != 0;
  })) << error;
  saver.Signal(SIGTERM);
  EXPECT_EQ(saver.Wait(kPatience), Process::EndedBy(SIGTERM)) << saver.Messages();
}

const Layout kOneOf320{"one_output", {{"HEADLESS-1", 0, 0, 320, 240, 1}}};
const Layout kTwoSideBySide{
    "two_outputs", {{"HEADLESS-1", 0, 0, 320, 240, 1}, {"HEADLESS-2", 320, 0, 160, 120, 1}}};
INSTANTIATE_TEST_SUITE_P(Layouts, OutputComes,
                         ::testing::Combine(::testing::Values(kSway), ::testing::Values(kOneOf320)),
                         CaseName<Layout>);
INSTANTIATE_TEST_SUITE_P(Trixie, OutputComes,
                         ::testing::Combine(::testing::Values(kSway110),
                                            ::testing::Values(kOneOf320)),
                         CaseName<Layout>);
INSTANTIATE_TEST_SUITE_P(Sid, OutputComes,
                         ::testing::Combine(::testing::Values(kSway112),
                                            ::testing::Values(kOneOf320)),
                         CaseName<Layout>);
// sway 1.12 unplugs headless outputs; sway 1.7 and 1.10 cannot.
INSTANTIATE_TEST_SUITE_P(Sid, OutputGoes,
                         ::testing::Combine(::testing::Values(kSway112),
                                            ::testing::Values(kTwoSideBySide)),
                         CaseName<Layout>);

TEST_F(SaverOnWayland, TheCompositorGoingAwayEndsItWithTheLostDisplayCode) {
  ShowScreen();
  Process saver;
  ASSERT_TRUE(StartSaver(saver, {"/s"}));
  ASSERT_TRUE(WaitUntilShowing(saver)) << saver.Messages();
  compositor_.Stop(SIGKILL);
  EXPECT_EQ(saver.Wait(kPatience), kLostDisplayExit) << saver.Messages();
  EXPECT_NE(saver.Messages().find("lost"), std::string::npos) << saver.Messages();
}

// A second /s while one runs ends at once with no saver of its own; once the first has ended,
// the next starts as usual.
TEST_F(SaverOnWayland, ASecondFullScreenSaverStartsNothing) {
  ShowScreen();
  Process first;
  ASSERT_TRUE(StartSaver(first, {"/s"}));
  ASSERT_TRUE(WaitUntilShowing(first)) << first.Messages();

  Process second;
  ASSERT_TRUE(StartSaver(second, {"/s"}));
  EXPECT_EQ(second.Wait(kPatience), 0) << second.Messages();
  EXPECT_EQ(second.LogLinesWith(kLayerSurface), 0) << "the second made a surface";
  EXPECT_TRUE(first.Running());
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(kPatience), Process::EndedBy(SIGTERM)) << first.Messages();

  Process third;
  ASSERT_TRUE(StartSaver(third, {"/s"}));
  EXPECT_TRUE(WaitUntilShowing(third)) << "the first left its lock: " << third.Messages();
  third.Signal(SIGTERM);
  EXPECT_EQ(third.Wait(kPatience), Process::EndedBy(SIGTERM)) << third.Messages();
}

// The requests that show in another program's window have none to show in on Wayland.
struct Refused {
  const char* name;
  std::vector<std::string> arguments;
  const char* option;  // what the line names
};

void PrintTo(const Refused& refused, std::ostream* out) {
  *out << refused.name;
}

class SaverRefuses : public SaverOnWayland, public ::testing::WithParamInterface<Refused> {};

TEST_P(SaverRefuses, WithOneLineAndNoWindow) {
  Process saver;
  ASSERT_TRUE(StartSaver(saver, GetParam().arguments));
  const int exitCode = saver.Wait(kPatience);
  EXPECT_NE(exitCode, 0);
  EXPECT_NE(exitCode, -1) << "still running";
  EXPECT_LT(exitCode, 1000) << "ended by a signal";
  const std::vector<std::string> lines = NonEmptyLines(saver.Messages());
  ASSERT_EQ(lines.size(), 1u) << saver.Messages();
  EXPECT_NE(lines.front().find("Wayland"), std::string::npos) << lines.front();
  EXPECT_NE(lines.front().find(GetParam().option), std::string::npos) << lines.front();
  EXPECT_EQ(saver.LogLinesWith(kLayerSurface) + saver.LogLinesWith(kToplevel), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, SaverRefuses,
    ::testing::Values(Refused{"preview_p", {"/p", "1"}, "/p"}, Refused{"root", {"-root"}, "-root"},
                      Refused{"window_id", {"-window-id", "0x1234"}, "-window-id"}),
    [](const auto& info) { return std::string(info.param.name); });

// Windows on an output at scale 1 and at 1.25: drawn in the output's pixels, so that a window's
// pixels on the screen are the headless host's (the About box, 260x165, is whole units at 1.25).
class WindowsOnWayland : public OnCompositor<Layout> {
 protected:
  WindowsOnWayland() { outputs_ = TestCase().outputs; }
  double Scale() const { return outputs_.front().scale; }
  int Pixels(int units) const { return static_cast<int>(std::lround(units * Scale())); }
};

// -window: a window of its own, sized by the compositor (sway tiles it over the output), showing
// the preview frames of that size over the screen from before; closing it ends the saver.
TEST_P(WindowsOnWayland, OwnWindowShowsThePreviewFramesAndEndsWhenClosed) {
  const std::string picture = ShowScreen();
  Process saver;
  ASSERT_TRUE(StartSaver(saver, {"-window"}, kSnowTime));
  std::string view;
  ASSERT_TRUE(Eventually(kPatience, [&] {
    view = ViewNamed("Zorvan");
    return !view.empty() || !saver.Running();
  })) << saver.Messages();
  ASSERT_FALSE(view.empty()) << saver.Messages();
  int x = 0, y = 0, width = 0, height = 0;
  std::istringstream(view) >> x >> y >> width >> height;
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  // The view's place and size are logical: the window draws their pixels.
  x = Pixels(x), y = Pixels(y), width = Pixels(width), height = Pixels(height);
  const std::set<std::string> frames = PreviewFrames(picture, width, height);
  ASSERT_FALSE(frames.empty());
  std::string error;
  EXPECT_TRUE(Eventually(kPatience,
                         [&] {
                           Picture shot;
                           return compositor_.Screenshot("HEADLESS-1", shot, error) &&
                                  frames.count(Digest(Crop(shot, x, y, width, height))) != 0;
                         }))
      << error << saver.Messages();
  EXPECT_EQ(saver.LogLinesWith(kLayerSurface), 0) << "-window is a window, not a layer";

  ASSERT_TRUE(compositor_.Message({"[title=\"Zorvan\"]", "kill"}));
  EXPECT_EQ(saver.Wait(kPatience), 0) << saver.Messages();
}

// /c: the About box in a window of the box's own fixed size in pixels (which sway floats), as the
// headless host draws it; Return presses OK, which ends it with 1.
TEST_P(WindowsOnWayland, AboutBoxHasItsSizeAndReturnEndsItWithOne) {
  const std::string frames = compositor_.runtimeFolder() + "/about";
  ASSERT_EQ(mkdir(frames.c_str(), 0700), 0);
  ASSERT_EQ(
      RunCommand(CommandLine({ZORVAN_PROGRAM, "--headless", "--frames", frames, "/c"})).exitCode,
      1);
  Picture headless;
  std::string error;
  ASSERT_TRUE(ReadPictureFile(frames + "/frame-000001.png", headless, error)) << error;

  Process about;
  ASSERT_TRUE(StartSaver(about, {"/c"}));
  std::string view;
  ASSERT_TRUE(Eventually(kPatience, [&] {
    view = ViewNamed("About");
    return !view.empty() || !about.Running();
  })) << about.Messages();
  ASSERT_FALSE(view.empty()) << about.Messages();
  int x = 0, y = 0, width = 0, height = 0;
  std::string type;
  std::istringstream(view) >> x >> y >> width >> height >> type;
  EXPECT_NEAR(width, headless.width / Scale(), 1);
  EXPECT_NEAR(height, headless.height / Scale(), 1);
  EXPECT_EQ(type, "floating_con") << "a window of a fixed size floats";
  // Centred on the output, as on X11.
  EXPECT_NEAR(x, (outputs_.front().width / Scale() - width) / 2, 1);
  EXPECT_NEAR(y, (outputs_.front().height / Scale() - height) / 2, 1);
  // It draws what the headless host draws, pixel for pixel.
  x = Pixels(x), y = Pixels(y);
  std::string shown;
  EXPECT_TRUE(Eventually(kPatience, [&] {
    Picture shot;
    if (!compositor_.Screenshot("HEADLESS-1", shot, error) || x < 0 || y < 0 ||
        x + headless.width > shot.width || y + headless.height > shot.height) {
      return false;
    }
    shown = Digest(Crop(shot, x, y, headless.width, headless.height));
    return shown == Digest(headless);
  })) << error;
  ASSERT_TRUE(TypeKey(compositor_, "Return"));
  EXPECT_EQ(about.Wait(kPatience), 1) << about.Messages();
}

const Layout kScale125Windows{"scale_1_25", {{"HEADLESS-1", 0, 0, 320, 240, 1.25}}};
// Under the sways, whose tree the tests read: sway 1.7 gives the scale through the output's mode,
// 1.10 and 1.12 through wp_fractional_scale_v1.
INSTANTIATE_TEST_SUITE_P(Scales, WindowsOnWayland,
                         ::testing::Combine(::testing::Values(kSway, kSway110, kSway112),
                                            ::testing::Values(kOneOutput, kScale125Windows)),
                         CaseName<Layout>);

// swayidle -w starts the saver after the idle time, in the foreground, and waits for it; the
// saver ends itself on a key.
TEST_F(SaverOnWayland, SwayidleStartsItAfterTheIdleTimeAndAKeyEndsIt) {
  const std::string picture = ShowScreen();
  std::set<std::string> frames = HeadlessFrames(picture, kSnowTime).front();
  frames.erase(Digest(shownScreen_));  // the saver's frame, not the picture under it
  const std::string log = compositor_.runtimeFolder() + "/saver.log";
  const std::string code = compositor_.runtimeFolder() + "/saver.code";
  const std::string command = "WAYLAND_DEBUG=1 " +
                              CommandLine({ZORVAN_PROGRAM, "--time", kSnowTime, "/s"}) + " 2>" +
                              CommandLine({log}) + "; echo $? >" + CommandLine({code});
  Process swayidle;
  ASSERT_TRUE(
      swayidle.Start({"swayidle", "-w", "timeout", "1", command}, compositor_.ClientEnvironment()));
  const auto logLines = [&](const std::string& a, const std::string& b) {
    std::ifstream in(log);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
      count += line.find(a) != std::string::npos && line.find(b) != std::string::npos;
    }
    return count;
  };
  const auto ended = [&] { return access(code.c_str(), F_OK) == 0; };
  ASSERT_TRUE(Eventually(kPatience, [&] {
    return ended() || logLines(kSurfaceRequest, kAttach) > 0;
  })) << swayidle.ErrorOutput();
  ASSERT_FALSE(ended()) << "the saver ended by itself:\n" << ReadWholeFile(log);
  std::string error;
  EXPECT_TRUE(Eventually(kPatience, [&] {
    Picture shot;
    return compositor_.Screenshot("HEADLESS-1", shot, error) && frames.count(Digest(shot)) != 0;
  })) << error;
  ASSERT_TRUE(TypeKey(compositor_, "a"));
  std::string exitCode;
  EXPECT_TRUE(Eventually(kPatience, [&] {
    std::ifstream in(code);
    return static_cast<bool>(std::getline(in, exitCode));
  })) << "the saver did not end on the key";
  EXPECT_EQ(exitCode, "0");
  EXPECT_TRUE(swayidle.Running()) << swayidle.ErrorOutput();
}

// The idle chain of the README, without -w: swayidle starts the saver, and at the next timeout
// the locker, which takes the seat from it; the saver ends and shows nothing over the lock. With
// -w swayidle would wait for the saver, and no later timeout would come while it runs.
TEST_F(SaverOnWayland, SwayidleWithoutWaitingShowsTheSaverThenTheLockAndLeavesNoSaver) {
  if (FindProgram("swaylock").empty()) GTEST_SKIP() << "swaylock is not installed";
  const std::string picture = ShowScreen();
  std::set<std::string> frames = HeadlessFrames(picture, kSnowTime).front();
  frames.erase(Digest(Screen()));  // the saver's frame, not the picture under it
  HeldKeyboard keyboard;
  std::string error;
  ASSERT_TRUE(keyboard.Start(compositor_, error)) << error;
  const std::string code = compositor_.runtimeFolder() + "/saver.code";
  const std::string saverCommand = CommandLine({ZORVAN_PROGRAM, "--time", kSnowTime, "/s"}) +
                                   "; echo $? >" + CommandLine({code});
  // swaylock without -f, so that it stays in swayidle's process group and ends with it.
  Process swayidle;
  ASSERT_TRUE(swayidle.Start(
      {"swayidle", "timeout", "1", saverCommand, "timeout", "3", "swaylock -C /dev/null -c 336699"},
      compositor_.ClientEnvironment()));
  const auto ended = [&] { return access(code.c_str(), F_OK) == 0; };
  EXPECT_TRUE(Eventually(kPatience, [&] {
    Picture shot;
    return ended() ||
           (compositor_.Screenshot("HEADLESS-1", shot, error) && frames.count(Digest(shot)) != 0);
  })) << error;
  EXPECT_FALSE(ended()) << "the saver ended before it was seen";
  EXPECT_TRUE(Eventually(kPatience,
                         [&] {
                           Picture shot;
                           return compositor_.Screenshot("HEADLESS-1", shot, error) &&
                                  std::all_of(shot.pixels.begin(), shot.pixels.end(),
                                              [](std::uint32_t pixel) {
                                                return (pixel & 0xffffff) == 0x336699;
                                              });
                         }))
      << "the lock is not shown alone " << error;
  std::string exitCode;
  EXPECT_TRUE(Eventually(kPatience, [&] {
    std::ifstream in(code);
    return static_cast<bool>(std::getline(in, exitCode));
  })) << "the saver runs on under the lock";
  EXPECT_EQ(exitCode, "0");
  EXPECT_TRUE(swayidle.Running()) << swayidle.ErrorOutput();
}

// The display is chosen by WAYLAND_DISPLAY where DISPLAY is not set, else by the options:
// --wayland where both are set, --x11 for X (here a display with no server, which it says).
struct DisplayChoice {
  const char* name;
  std::vector<std::string> arguments;
  const char* display;  // DISPLAY; empty: unset
  int exitCode;         // -1: it runs, on Wayland
  const char* message;
};

void PrintTo(const DisplayChoice& choice, std::ostream* out) {
  *out << choice.name;
}

class SaverChoosesItsDisplay : public SaverOnWayland,
                               public ::testing::WithParamInterface<DisplayChoice> {};

TEST_P(SaverChoosesItsDisplay, ByTheEnvironmentAndTheOptions) {
  const DisplayChoice& choice = GetParam();
  std::vector<std::string> arguments{ZORVAN_PROGRAM, "--time", kTime};
  arguments.insert(arguments.end(), choice.arguments.begin(), choice.arguments.end());
  std::map<std::string, std::string> environment = compositor_.ClientEnvironment();
  environment["WAYLAND_DEBUG"] = "1";
  environment["DISPLAY"] = choice.display;
  Process saver;
  ASSERT_TRUE(saver.Start(arguments, environment));
  if (choice.exitCode == -1) {
    EXPECT_TRUE(WaitUntilShowing(saver)) << saver.Messages();
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.Wait(kPatience), Process::EndedBy(SIGTERM)) << saver.Messages();
  } else {
    EXPECT_EQ(saver.Wait(kPatience), choice.exitCode) << saver.Messages();
    EXPECT_NE(saver.Messages().find(choice.message), std::string::npos) << saver.Messages();
    EXPECT_EQ(saver.LogLinesWith(kSurfaceRequest), 0) << "it showed on Wayland";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, SaverChoosesItsDisplay,
    ::testing::Values(
        DisplayChoice{"wayland_display_alone", {"/s"}, "", -1, ""},
        DisplayChoice{"wayland_option_over_display", {"--wayland", "/s"}, ":4000", -1, ""},
        DisplayChoice{"both_set_x11_first", {"/s"}, ":4000", 255, "cannot open the X display"},
        DisplayChoice{"x11_option", {"--x11", "/s"}, ":4000", 255, "cannot open the X display"}),
    [](const auto& info) { return std::string(info.param.name); });

// weston offers neither layer-shell nor screen capture: one line that names what is missing,
// exit code 2, no surface.
TEST(SaverOnWeston, IsRefusedWithOneLineNamingWhatIsMissing) {
  if (!LinksWayland(ZORVAN_PROGRAM)) GTEST_SKIP() << "this build has no Wayland backend";
  Compositor weston;
  std::string error;
  ASSERT_TRUE(weston.StartWeston(320, 240, error)) << error;
  Process saver;
  std::map<std::string, std::string> environment = weston.ClientEnvironment();
  environment["WAYLAND_DEBUG"] = "1";
  ASSERT_TRUE(saver.Start({ZORVAN_PROGRAM, "/s"}, environment));
  EXPECT_EQ(saver.Wait(kPatience), kMissingProtocolExit) << saver.Messages();
  const std::vector<std::string> lines = NonEmptyLines(saver.Messages());
  ASSERT_EQ(lines.size(), 1u) << saver.Messages();
  EXPECT_TRUE(lines.front().find("layer") != std::string::npos ||
              lines.front().find("screencopy") != std::string::npos)
      << lines.front();
  EXPECT_EQ(saver.LogLinesWith(kSurfaceRequest), 0) << "a surface was made";
}

}  // namespace
}  // namespace waytest
