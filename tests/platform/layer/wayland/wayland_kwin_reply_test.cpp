// KWin's screenshot replies: descriptions that we read and those refused with their reason, and
// the lines that name why the screen could not be read.
#include "platform/layer/wayland/wayland_kwin_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace layer {
namespace {

// The defaults describe a picture that is accepted, so a case spells out only what it changes. The
// numbers stay 64 bits wide, which lets a case describe sizes and strides that no int could hold.
KwinShotDescription Shot(std::int64_t width, std::int64_t height, std::int64_t stride,
                         std::int64_t format = 5, const char* type = "raw") {
  KwinShotDescription shot;
  shot.type = type;
  shot.width = width;
  shot.height = height;
  shot.stride = stride;
  shot.format = format;
  return shot;
}

TEST(KwinReply, ReadsBgraPicturesOfTheOutputsSizeAndNamesWhatIsWrongWithOthers) {
  struct Case {
    const char* name;
    KwinShotDescription shot;
    const char* said;  // empty: read
  };
  // Judged against a 1280x720 output, before anything is allocated.
  const Case cases[] = {
      {"ARGB32 of the output's size", Shot(1280, 720, 5120), ""},
      {"RGB32, smaller than the output", Shot(2, 2, 8, 4), ""},
      {"premultiplied", Shot(2, 2, 8, 6), ""},
      {"rows padded a little", Shot(3, 2, 16), ""},
      {"RGB888", Shot(2, 2, 8, 13), "image format 13"},
      {"no format", Shot(2, 2, 8, -1), "image format -1"},
      {"a PNG", Shot(2, 2, 8, 5, "png"), "type \"png\""},
      {"a type with control characters", Shot(2, 2, 8, 5, "p\x1b[2J"), "type \"p\\x1b[2J\""},
      {"no width", Shot(0, 2, 8), "a picture of 0x2 for an output of 1280x720"},
      {"wider than the output", Shot(1281, 720, 5124), "a picture of 1281x720"},
      {"higher than the output", Shot(2, 40000, 8), "a picture of 2x40000"},
      {"rows too short", Shot(4, 2, 12), "rows of 12 bytes for 4 pixels"},
      {"a huge stride", Shot(1280, 720, 8'000'000), "rows of 8000000 bytes for 1280 pixels"},
      {"a stride past 32 bits", Shot(1280, 720, 2'000'000'000'000), "rows of 2000000000000"},
      {"a negative stride", Shot(1280, 720, -5120), "rows of -5120 bytes"},
  };
  // The refused cases are wrong in one respect each, so the reason found shows which check spoke:
  // 1281 pixels come with a fitting stride of 5124, and format 13 with a good size. Rows need 4
  // bytes a pixel, so 12 bytes are too few for 4 pixels, while 16 for 3 pixels is padding that
  // passes. Padding has a limit too: 8000000 bytes for 1280 pixels is refused.
  for (const Case& test : cases) {
    const std::string problem = KwinShotProblem(test.shot, 1280, 720);
    // An empty `said` needs its own branch: find("") succeeds in any string, so the search below
    // would pass whatever the problem was.
    if (*test.said == '\0') {
      EXPECT_EQ(problem, "") << test.name;
    } else {
      EXPECT_NE(problem.find(test.said), std::string::npos) << test.name << ": " << problem;
    }
  }
}

TEST(KwinReply, CountsThePaddedRowsThatThePipeCarries) {
  struct Case {
    const char* name;
    KwinShotDescription shot;
    std::uint64_t came;
    const char* said;  // empty: all of it
  };
  // The expected count is stride x height, padding included: 3x2 with rows of 16 bytes is 32
  // bytes, not the 24 of its pixels. One row missing from 720 leaves 5120 x 719 = 3681280 of
  // 3686400. A single byte too many, 17 for 16, is a problem as well.
  const Case cases[] = {
      {"all its bytes", Shot(1280, 720, 5120), 5120u * 720, ""},
      {"padded rows, all of them", Shot(3, 2, 16), 32, ""},
      {"cut short", Shot(1280, 720, 5120), 5120u * 719, "3681280 bytes of a 3686400-byte picture"},
      {"more than described", Shot(2, 2, 8), 17, "more than the 16 bytes described"},
      {"nothing came", Shot(2, 2, 8), 0, "0 bytes of a 16-byte picture"},
  };
  for (const Case& test : cases) {
    const std::string problem = KwinPixelsProblem(test.shot, test.came);
    if (*test.said == '\0') {
      EXPECT_EQ(problem, "") << test.name;
    } else {
      EXPECT_NE(problem.find(test.said), std::string::npos) << test.name << ": " << problem;
    }
  }
}

TEST(KwinReply, TellsRefusalMissingServiceAndFailureApart) {
  struct Case {
    const char* errorName;
    KwinFailure failure;
    const char* said;
  };
  // The first error name stands twice because two separate parts of the same line are looked for.
  // Three different D-Bus errors, for an unknown object, service or method, all mean that the
  // screenshot service is missing; a known service that fails, or does not reply, is Failed.
  const Case cases[] = {
      {"org.kde.KWin.ScreenShot2.Error.NoAuthorized", KwinFailure::Refused,
       "Exec=/opt/zorvan/bin/zorvan and X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"},
      {"org.kde.KWin.ScreenShot2.Error.NoAuthorized", KwinFailure::Refused, "(see zorvan(6))"},
      {"org.freedesktop.DBus.Error.UnknownObject", KwinFailure::Missing,
       "KWin offers no screenshot service"},
      {"org.freedesktop.DBus.Error.ServiceUnknown", KwinFailure::Missing,
       "no zwlr_screencopy_manager_v1"},
      {"org.freedesktop.DBus.Error.UnknownMethod", KwinFailure::Missing,
       "org.kde.KWin.ScreenShot2"},
      {"org.kde.KWin.ScreenShot2.Error.InvalidScreen", KwinFailure::Failed,
       "screenshot of the output Virtual-0 failed (org.kde.KWin.ScreenShot2.Error.InvalidScreen): "
       "no such screen"},
      {"org.freedesktop.DBus.Error.NoReply", KwinFailure::Failed, "failed"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(KwinFailureOf(test.errorName), test.failure) << test.errorName;
    // The line is built from the failure just classified, so a wrong classification would also
    // show up as the wrong advice to the user.
    const std::string line =
        KwinFailureLine(KwinFailureOf(test.errorName), "Virtual-0", test.errorName,
                        "no such screen", "/opt/zorvan/bin/zorvan", "zorvan");
    EXPECT_NE(line.find(test.said), std::string::npos) << line;
    // The message has to stay on one line, however much advice it carries.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
}

TEST(KwinReply, ShowsTheServicesWordsEscapedOnOneLine) {
  // Control characters stand in all three texts that come from outside: the output's name, the
  // error's name and its message. Printed raw, the escape sequence would recolour a terminal and
  // the newlines would split the message.
  const std::string line =
      KwinFailureLine(KwinFailure::Failed, "Virtual\n0", "org.example.Error\x1b[31m",
                      "first\nsecond\r\x07", "/opt/zorvan/bin/zorvan", "zorvan");
  // The whole line is compared, so nothing may be dropped or added: only the control characters
  // are rewritten, ESC as \x1b and the bell as \x07, while the printable "[31m" after ESC stays as
  // it is.
  EXPECT_EQ(line,
            "KWin's screenshot of the output Virtual\\n0 failed (org.example.Error\\x1b[31m): "
            "first\\nsecond\\r\\x07");
}

}  // namespace
}  // namespace layer
