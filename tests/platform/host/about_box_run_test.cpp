// The program end to end: a configure request on the headless host shows the About box, writes
// it as one frame, is closed by a click on OK and exits with 1.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/pictures/picture.h"
#include "platform/layer/dialog.h"
#include "platform/layer/dialog_internal.h"
#include "platform/layer/text.h"
#include "tests/support/host_run.h"
#include "tests/support/scratch_folder.h"

#ifndef ZORVAN_PROGRAM
#error "ZORVAN_PROGRAM names the program under test"
#endif

namespace {

// Runs the built program once for each spelling of the configure request and checks what the run
// leaves behind: the exit code, the digest line it prints and the picture in a scratch folder made
// for that run. The folder's listing serves the test, which wants exactly one file there, and the
// clean-up, since rmdir removes only an empty folder. The picture is then judged by its size and
// by counts of its pixels' colours, not against a stored image.
std::vector<std::string> FilesIn(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

class AboutBoxRun : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    directory_ = MakeScratchFolder("zorvan-about");
    // A fatal failure here skips the test's body, so the program is not run without a folder to
    // write to.
    ASSERT_FALSE(directory_.empty());
  }
  void TearDown() override {
    for (const std::string& name : FilesIn(directory_))
      std::remove((directory_ + "/" + name).c_str());
    rmdir(directory_.c_str());
  }
  std::string directory_;
};

TEST_P(AboutBoxRun, ShowsOneFrameOfTheBoxAndExitsWithOne) {
  const DigestRun run = RunHeadless(ZORVAN_PROGRAM, "--frames " + directory_ + " " + GetParam());
  EXPECT_EQ(run.exitCode, 1) << run.output;
  // One digest line for the one frame.
  ASSERT_EQ(run.output.size(), 2 + 64 + 1u) << run.output;
  EXPECT_EQ(run.output.substr(0, 2), "1 ");
  // The search starts after "1 " and must stop at 66, so 64 lower-case hex digits follow the
  // prefix and one last character ends the line.
  EXPECT_EQ(run.output.find_first_not_of("0123456789abcdef", 2), 2 + 64u);
  EXPECT_EQ(run.digests.size(), 1u) << run.badLine;

  ASSERT_EQ(FilesIn(directory_), std::vector<std::string>{"frame-000001.png"});
  Picture picture;
  std::string error;
  ASSERT_TRUE(ReadPictureFile(directory_ + "/frame-000001.png", picture, error)) << error;

  // The box's size from the dialog font's base units.
  layer::TextFace face;
  ASSERT_TRUE(face.Open(layer::kDialogFontPath, 8, layer::kDialogDpi, error)) << error;
  // MulDiv rounds to the nearest: an average width of 6 would give 145 * 6 / 4 = 217.5, hence 218,
  // plus the frame on both sides.
  EXPECT_EQ(picture.width, MulDiv(145, face.AverageCharWidth(), 4) + 2 * layer::kDialogFrame);
  EXPECT_EQ(picture.height,
            MulDiv(86, face.Height(), 8) + 2 * layer::kDialogFrame + layer::kDialogCaption);

  int caption = 0, text = 0, face_ = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t pixel = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
      // The top frame's rows count as caption here, so text is looked for only below the bar.
      const bool inCaption = y < layer::kDialogFrame + layer::kDialogCaption;
      if (inCaption && pixel == layer::kCaptionColour) ++caption;
      if (!inCaption && pixel == layer::kTextColour) ++text;
      if (pixel == layer::kFaceColour) ++face_;
    }
  }
  EXPECT_GT(caption, picture.width * 10) << "a dark caption bar";
  EXPECT_GT(text, 50) << "black text";
  EXPECT_GT(face_, picture.width * picture.height / 2) << "a grey face";
}

// Indexed by the parameter's position, so the order must follow the Values below and a new request
// needs a name here. The requests cannot serve themselves: test names allow no slash and may not
// be empty.
const char* const kRequestNames[] = {"slash_c", "empty_line", "dash_capital_c",
                                     "c_with_an_owner_handle"};

INSTANTIATE_TEST_SUITE_P(ConfigureRequests, AboutBoxRun,
                         ::testing::Values("/c", "", "-C", "/c:4242"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(kRequestNames[info.index]);
                         });

}  // namespace
