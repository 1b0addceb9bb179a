// Under XScreenSaver on a real X display (a private Xvfb per test): the saver shows the desktop
// (the daemon's screenshot), a picture of the image folder or the test card, as the settings in
// ~/.xscreensaver and the defaults say; what the user starts (/s) grabs the screen regardless.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "platform/host/pictures/picture.h"
#include "tests/support/host_run.h"
#include "platform/scrnsave/saver_window_class.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/x11_test_support.h"

namespace x11test {
namespace {

// The whole screen of the private server, and so the size of the picture painted on its root and
// of the daemon's screenshot.
constexpr int kWidth = 320, kHeight = 240;
constexpr int kWindowWidth = 120, kWindowHeight = 90;
// The window ends at 180+120=300 and 130+90=220, inside the 320x240 screen, and lies clear of the
// top left 120x90 corner.
constexpr int kWindowX = 180, kWindowY = 130;
// Given to the saver and to the headless run alike: their frames can be compared only when both
// start from the same time.
const std::string kTime = "1234567";
// Goes to the headless run only; the live saver runs until it is signalled, so this must cover
// more frames than it shows before a match.
const std::string kTicks = "400";
constexpr int kPatience = 15000;

enum class Shown { Desktop, FolderPicture, TestCard };

struct Case {
  const char* name;
  std::string user;        // ~/.xscreensaver; empty: none
  std::string defaults;    // the defaults file; empty: none
  // Changes both what is put in the folder and what the saver must say on stderr.
  bool badFolder = false;  // the image folder holds only pictures that fail to read
  bool windowId = false;   // the settings' preview (-window-id) instead of the daemon's
  Shown shown;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// The folder's path is known only once the test runs, so the static case table carries this mark
// and Settings() puts the path in.
const char kFolderSetting[] = "@FOLDER@";  // stands for the test's image folder

class SaverUnderXScreenSaver : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs,
    // with folder_ perhaps still empty.
    if (FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(server_.Start(kWidth, kHeight, error)) << error;
    display_ = server_.display();
    folder_ = MakeScratchFolder("zorvan-x11-image");
    ASSERT_FALSE(folder_.empty());
    ASSERT_EQ(mkdir((folder_ + "/home").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder_ + "/pictures").c_str(), 0700), 0);
  }

  void TearDown() override {
    std::error_code ignored;
    // The error_code overload does not throw, so a failed removal cannot fail a test that has
    // passed.
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  // Replaces the first mark only, so a settings text may name the folder once; a text without the
  // mark comes back as it was.
  std::string Settings(std::string text) const {
    const std::size_t at = text.find(kFolderSetting);
    if (at != std::string::npos) {
      // sizeof counts the terminating NUL: 9 for the mark's 8 characters, hence the 1 taken off.
      text.replace(at, sizeof kFolderSetting - 1, folder_ + "/pictures");
    }
    return text;
  }

  void Write(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before a saver started later reads it.
    std::ofstream(path, std::ios::binary) << text;
  }

  std::set<std::string> HeadlessFrames(const std::string& picture,
                                       std::vector<std::string> request) {
    std::vector<std::string> words = {"--screen", picture, "--time", kTime, "--ticks", kTicks};
    words.insert(words.end(), request.begin(), request.end());
    // The leading :: is needed, as the member of the same name hides the global function that runs
    // the program.
    return ::HeadlessFrames(ZORVAN_PROGRAM, words);
  }

  std::set<std::string> PreviewFrames(const std::string& picture) {
    return HeadlessFrames(
        picture, {"--preview", std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight)});
  }

  bool ShowsOneOf(Window window, const std::set<std::string>& frames) {
    return ShowsHeadlessFrame(display_, window, frames, kPatience);
  }

  // HOME and the defaults path both point into the scratch folder, so a case that writes neither
  // file runs with no settings at all.
  std::map<std::string, std::string> Environment() const {
    return {{"DISPLAY", server_.name()},
            {"HOME", folder_ + "/home"},
            {"ZORVAN_XSCREENSAVER_DEFAULTS", folder_ + "/defaults"},
            {"XSCREENSAVER_WINDOW", ""}};
  }

  XServer server_;
  Display* display_ = nullptr;
  std::string folder_;
};

TEST_P(SaverUnderXScreenSaver, ShowsWhatTheSettingsAllow) {
  const Case& c = GetParam();
  // An empty text writes no file, which tests a missing file and not an empty one.
  if (!c.user.empty()) Write(folder_ + "/home/.xscreensaver", Settings(c.user));
  if (!c.defaults.empty()) Write(folder_ + "/defaults", Settings(c.defaults));

  // What was on the screen: on the root now, and in the daemon's screenshot.
  const Picture desktop = MakePicture(kWidth, kHeight, 1);
  // The root gets variant 0 and the screenshot variant 1, so a saver that read the live root
  // instead of the daemon's screenshot would not match the expected frames.
  PaintRoot(display_, MakePicture(kWidth, kHeight, 0));
  ASSERT_TRUE(WritePpm(folder_ + "/desktop.ppm", desktop));
  // The folder's picture, of the window's size, so that it is shown as it is.
  const Picture folderPicture = MakePicture(kWindowWidth, kWindowHeight, 2);
  if (c.badFolder) {
    // Just the eight bytes of the PNG signature with no image after them; together with the empty
    // .jpg, the folder has files with picture names but nothing to decode.
    Write(folder_ + "/pictures/cut.png", std::string("\x89PNG\r\n\x1a\n", 8));
    Write(folder_ + "/pictures/empty.jpg", "");
  } else {
    ASSERT_TRUE(WritePpm(folder_ + "/pictures/only.ppm", folderPicture));
  }
  ASSERT_TRUE(WritePpm(folder_ + "/card.ppm", MakeTestCard(kWindowWidth, kWindowHeight)));
  const std::string expected = c.shown == Shown::Desktop         ? folder_ + "/desktop.ppm"
                               : c.shown == Shown::FolderPicture ? folder_ + "/pictures/only.ppm"
                                                                 : folder_ + "/card.ppm";
  // The headless run takes the expected picture as its screen, so one comparison serves the
  // desktop, the folder's picture and the test card.
  const std::set<std::string> frames = PreviewFrames(expected);
  ASSERT_FALSE(frames.empty());

  const Window window = MakeWindow(display_, kWindowX, kWindowY, kWindowWidth, kWindowHeight);
  // Set before the saver starts and in every case, so that those expecting another picture prove
  // that the saver leaves an available screenshot alone.
  const Pixmap screenshot = SetDaemonScreenshot(display_, window, desktop);

  std::map<std::string, std::string> environment = Environment();
  std::vector<std::string> arguments = {ZORVAN_PROGRAM, "--time", kTime};
  if (c.windowId) {
    arguments.insert(arguments.end(), {"-window-id", Hex(window)});
  } else {
    arguments.push_back("-root");
    // The daemon's form names the window through the environment beside -root; with -window-id the
    // variable stays empty.
    environment["XSCREENSAVER_WINDOW"] = Hex(window);
  }
  Child saver;
  ASSERT_TRUE(saver.Start(arguments, environment));
  EXPECT_TRUE(ShowsOneOf(window, frames)) << saver.ErrorOutput();
  saver.Signal(SIGTERM);
  // The saver must die by the signal itself, not exit with a code of its own.
  EXPECT_EQ(saver.Wait(kPatience), Child::EndedBy(SIGTERM)) << saver.ErrorOutput();
  const std::string said = saver.ErrorOutput();
  if (c.badFolder) {
    // Two unreadable pictures must still give a single line.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("could be read"), std::string::npos) << said;
    EXPECT_NE(said.find(": the test card instead"), std::string::npos) << said;
  } else {
    EXPECT_EQ(said, "");
  }
  // Freed only after the saver has ended, since it may read the pixmap while it runs.
  XFreePixmap(display_, screenshot);
}

const char kDebian[] =
    "*grabDesktopImages:\tFalse\n*chooseRandomImages:\tFalse\n*imageDirectory:\t\n";

// A case's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores. In user_refuses_over_defaults the user's False beats the default True,
// and random images are on but no folder is named, which leaves the test card.
INSTANTIATE_TEST_SUITE_P(
    Settings, SaverUnderXScreenSaver,
    ::testing::Values(
        Case{"desktop_allowed_by_the_user", "grabDesktopImages: True\n", kDebian, false, false,
             Shown::Desktop},
        Case{"desktop_allowed_by_the_defaults", "", "XScreenSaver.grabDesktopImages: True\n", false,
             false, Shown::Desktop},
        Case{"debians_defaults", "", kDebian, false, false, Shown::TestCard},
        Case{"set_nowhere", "", "", false, false, Shown::TestCard},
        Case{"user_refuses_over_defaults", "grabDesktopImages: False\n",
             "*grabDesktopImages: True\n*chooseRandomImages: True\n", false, false,
             Shown::TestCard},
        Case{"folder_of_the_user",
             "grabDesktopImages: False\nchooseRandomImages: True\nimageDirectory: @FOLDER@\n",
             kDebian, false, false, Shown::FolderPicture},
        Case{"folder_of_the_defaults", "",
             "*grabDesktopImages: False\n*chooseRandomImages: True\n*imageDirectory: @FOLDER@\n",
             false, false, Shown::FolderPicture},
        Case{"folder_without_a_good_picture",
             "chooseRandomImages: True\nimageDirectory: @FOLDER@\n", kDebian, true, false,
             Shown::TestCard},
        Case{"settings_preview_with_debians_defaults", "", kDebian, false, true, Shown::TestCard},
        Case{"settings_preview_allowed", "grabDesktopImages: True\n", "", false, true,
             Shown::Desktop}),
    [](const auto& info) { return std::string(info.param.name); });

// The user's own start of the saver grabs the screen, whatever XScreenSaver's settings say.
TEST_F(SaverUnderXScreenSaver, AFullScreenSaverStartedByTheUserGrabsTheScreen) {
  // Both files refuse the desktop, so a match can come only from /s passing over them. This is a
  // TEST_F on a parameterised fixture: it runs once and must not call GetParam().
  Write(folder_ + "/home/.xscreensaver", "grabDesktopImages: False\n");
  Write(folder_ + "/defaults", kDebian);
  const Picture screen = MakePicture(kWidth, kHeight, 0);
  PaintRoot(display_, screen);
  ASSERT_TRUE(WritePpm(folder_ + "/screen.ppm", screen));
  // No --preview here: the frames are those of the full 320x240 screen.
  const std::set<std::string> frames = HeadlessFrames(folder_ + "/screen.ppm", {"/s"});
  ASSERT_FALSE(frames.empty());
  Child saver;
  ASSERT_TRUE(saver.Start({ZORVAN_PROGRAM, "--time", kTime, "/s"}, Environment()));
  // The saver's own window, which shows nothing of the root but what the saver draws.
  Window window = 0;
  ASSERT_TRUE(Eventually(kPatience, [&] {
    const std::vector<Window> windows = WindowsOfClass(display_, kSaverWindowClass);
    // Polled, because the window appears some time after the process starts; 0 means not there
    // yet.
    window = windows.empty() ? 0 : windows.front();
    return window != 0;
  })) << saver.ErrorOutput();
  EXPECT_TRUE(ShowsOneOf(window, frames)) << saver.ErrorOutput();
  saver.Signal(SIGTERM);
  EXPECT_EQ(saver.Wait(kPatience), Child::EndedBy(SIGTERM)) << saver.ErrorOutput();
}

}  // namespace
}  // namespace x11test
