// A display host's reading of its request (Windows and XScreenSaver forms), without a display.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/host/options/display_request.h"

namespace {

// The command line of `request`'s words, split at blanks, as the shell splits it.
bool Parse(const std::string& request, HostOptions& options, std::string& error) {
  // Reading with >> skips runs of blanks, so an empty request leaves just the program's name in
  // the list.
  std::istringstream stream(request);
  std::vector<std::string> words{"zorvan"};
  for (std::string word; stream >> word;) words.push_back(word);
  // The pointers are taken only once the list of words is complete: a push_back that reallocates
  // moves the strings, and pointers into them taken earlier could dangle.
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  return ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

// A request and what must come of it; `window` is 0 wherever the place is not GivenWindow.
struct RequestCase {
  const char* request;
  SaverPlace place;
  unsigned long window;
  bool fps;
};

// GoogleTest finds this by its name and prints the request in its messages instead of the struct's
// raw bytes.
void PrintTo(const RequestCase& request, std::ostream* out) {
  *out << '"' << request.request << '"';
}

class DisplayRequestParsing : public ::testing::TestWithParam<RequestCase> {};

TEST_P(DisplayRequestParsing, GivesThePlaceAndWindow) {
  const RequestCase& expected = GetParam();
  HostOptions options;
  std::string error;
  // Parsing must succeed even for "/p x1" or "/p 0": a Windows form with an unusable window is no
  // error at this stage, but comes out as SaverPlace::Request.
  ASSERT_TRUE(Parse(expected.request, options, error)) << error;
  const DisplayRequest parsed = DisplayRequestOf(options);
  EXPECT_EQ(parsed.place, expected.place);
  EXPECT_EQ(parsed.window, expected.window);
  // The frame rate flag is read from the options themselves, as it is independent of the place:
  // "-fps /p 12" gives both.
  EXPECT_EQ(options.fps, expected.fps);
}

// The rows also fix which word wins: a window id beats -root in either order, and -root beats
// -window. 4294967296 is 2^32, one more than 32 bits hold, so "/p" with it gives no window, just
// as with 0.
INSTANTIATE_TEST_SUITE_P(
    Requests, DisplayRequestParsing,
    ::testing::Values(RequestCase{"", SaverPlace::Request, 0, false},
                      RequestCase{"/s", SaverPlace::Request, 0, false},
                      RequestCase{"/c:77", SaverPlace::Request, 0, false},
                      RequestCase{"/p 4194305", SaverPlace::GivenWindow, 4194305, false},
                      RequestCase{"-P:12", SaverPlace::GivenWindow, 12, false},
                      RequestCase{"/l 99", SaverPlace::GivenWindow, 99, false},
                      RequestCase{"/p", SaverPlace::Request, 0, false},     // the entry refuses it
                      RequestCase{"/p x1", SaverPlace::Request, 0, false},  // likewise
                      RequestCase{"-window-id 0x3a00007", SaverPlace::GivenWindow, 0x3a00007,
                                  false},
                      RequestCase{"-window-id 60817415", SaverPlace::GivenWindow, 60817415, false},
                      RequestCase{"-root", SaverPlace::Root, 0, false},
                      RequestCase{"-root -fps", SaverPlace::Root, 0, true},
                      RequestCase{"-window", SaverPlace::OwnWindow, 0, false},
                      RequestCase{"-fps", SaverPlace::OwnWindow, 0, true},
                      RequestCase{"-root -root", SaverPlace::Root, 0, false},
                      RequestCase{"-window --root", SaverPlace::Root, 0, false},
                      RequestCase{"--root --window-id 0x20", SaverPlace::GivenWindow, 0x20, false},
                      RequestCase{"-window-id 0x20 -root", SaverPlace::GivenWindow, 0x20, false},
                      RequestCase{"/s -fps", SaverPlace::Request, 0, true},
                      RequestCase{"-fps /p 12", SaverPlace::GivenWindow, 12, true},
                      RequestCase{"-geometry 640x360", SaverPlace::OwnWindow, 0, false},
                      RequestCase{"-mono /s", SaverPlace::Request, 0, false},
                      RequestCase{"/p 0", SaverPlace::Request, 0, false},
                      RequestCase{"/p 4294967296", SaverPlace::Request, 0, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Unlike "/p", -window-id makes 0 and 2^32 (0x100000000) errors, as it does a missing value, a
// bare "0x", wrong digits and a minus sign. The last two requests fail for other reasons: -root
// together with a Windows form, and -geometry without its value.
TEST(DisplayRequestParsing, RefusesMalformedXScreenSaverOptions) {
  for (const char* request :
       {"-window-id", "-window-id 0x", "-window-id 0xZZ", "-window-id -5", "-window-id 0",
        "-window-id 0x100000000", "-root /s", "-root -geometry"}) {
    // Made anew for each request, so that a message left by the one before cannot satisfy the
    // check that a refusal explains itself.
    HostOptions options;
    std::string error;
    EXPECT_FALSE(Parse(request, options, error)) << request;
    EXPECT_FALSE(error.empty()) << request;
  }
}

}  // namespace
