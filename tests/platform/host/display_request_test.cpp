// A display host's reading of its request (Windows and XScreenSaver forms), without a display.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/host/display_request.h"

namespace {

// The command line of `request`'s words, split at blanks, as the shell splits it.
bool Parse(const std::string& request, HostOptions& options, std::string& error) {
  std::istringstream stream(request);
  std::vector<std::string> words{"zorvan"};
  for (std::string word; stream >> word;) words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  return ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

struct RequestCase {
  const char* request;
  DisplayRequest::Kind kind;
  unsigned long window;
  bool fps;
};

void PrintTo(const RequestCase& request, std::ostream* out) {
  *out << '"' << request.request << '"';
}

class DisplayRequestParsing : public ::testing::TestWithParam<RequestCase> {};

TEST_P(DisplayRequestParsing, GivesTheKindAndWindow) {
  const RequestCase& expected = GetParam();
  HostOptions options;
  std::string error;
  ASSERT_TRUE(Parse(expected.request, options, error)) << error;
  const DisplayRequest parsed = DisplayRequestOf(options);
  EXPECT_EQ(parsed.kind, expected.kind);
  EXPECT_EQ(parsed.window, expected.window);
  EXPECT_EQ(options.fps, expected.fps);
}

using Kind = DisplayRequest::Kind;
INSTANTIATE_TEST_SUITE_P(
    Requests, DisplayRequestParsing,
    ::testing::Values(RequestCase{"", Kind::PassThrough, 0, false},
                      RequestCase{"/s", Kind::PassThrough, 0, false},
                      RequestCase{"/c:77", Kind::PassThrough, 0, false},
                      RequestCase{"/p 4194305", Kind::Preview, 4194305, false},
                      RequestCase{"-P:12", Kind::Preview, 12, false},
                      RequestCase{"/l 99", Kind::Preview, 99, false},
                      RequestCase{"/p", Kind::PassThrough, 0, false},     // the entry refuses it
                      RequestCase{"/p x1", Kind::PassThrough, 0, false},  // likewise
                      RequestCase{"-window-id 0x3a00007", Kind::Preview, 0x3a00007, false},
                      RequestCase{"-window-id 60817415", Kind::Preview, 60817415, false},
                      RequestCase{"-root", Kind::Root, 0, false},
                      RequestCase{"-root -fps", Kind::Root, 0, true},
                      RequestCase{"-window", Kind::OwnWindow, 0, false},
                      RequestCase{"-fps", Kind::OwnWindow, 0, true},
                      RequestCase{"-root -root", Kind::Root, 0, false},
                      RequestCase{"-window --root", Kind::Root, 0, false},
                      RequestCase{"--root --window-id 0x20", Kind::Preview, 0x20, false},
                      RequestCase{"-window-id 0x20 -root", Kind::Preview, 0x20, false},
                      RequestCase{"/s -fps", Kind::PassThrough, 0, true},
                      RequestCase{"-fps /p 12", Kind::Preview, 12, true},
                      RequestCase{"-geometry 640x360", Kind::OwnWindow, 0, false},
                      RequestCase{"-mono /s", Kind::PassThrough, 0, false},
                      RequestCase{"/p 0", Kind::PassThrough, 0, false},
                      RequestCase{"/p 4294967296", Kind::PassThrough, 0, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(DisplayRequestParsing, RefusesMalformedXScreenSaverOptions) {
  for (const char* request :
       {"-window-id", "-window-id 0x", "-window-id 0xZZ", "-window-id -5", "-window-id 0",
        "-window-id 0x100000000", "-root /s", "-root -geometry"}) {
    HostOptions options;
    std::string error;
    EXPECT_FALSE(Parse(request, options, error)) << request;
    EXPECT_FALSE(error.empty()) << request;
  }
}

}  // namespace
