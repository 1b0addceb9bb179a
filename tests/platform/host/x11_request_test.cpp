// The X11 host's reading of its request (Windows and XScreenSaver forms), without a display.
#include <gtest/gtest.h>

#include "platform/host/x11_request.h"

namespace {

// What a request must parse to; window is 0 in the cases whose kind names no window.
struct RequestCase {
  const char* request;
  X11Request::Kind kind;
  unsigned long window;
  bool fps;
};

void PrintTo(const RequestCase& request, std::ostream* out) {
  *out << '"' << request.request << '"';
}

class X11RequestParsing : public ::testing::TestWithParam<RequestCase> {};

TEST_P(X11RequestParsing, GivesTheKindAndWindow) {
  const RequestCase& expected = GetParam();
  // Made anew for each case, so the fields that a request leaves alone are checked at their
  // defaults.
  X11Request parsed;
  std::string error;
  ASSERT_TRUE(ParseX11Request(expected.request, parsed, error)) << error;
  EXPECT_EQ(parsed.kind, expected.kind);
  EXPECT_EQ(parsed.window, expected.window);
  EXPECT_EQ(parsed.fps, expected.fps);
}

using Kind = X11Request::Kind;
// The hexadecimal and decimal ids are one number: 0x3a00007 is 58*1048576+7 = 60817415. When
// options meet, -window-id wins over -root in either order, and -root wins over -window; -fps
// alone implies the saver's own window. A /p without a usable number still parses, as PassThrough.
INSTANTIATE_TEST_SUITE_P(
    Requests, X11RequestParsing,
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
                      RequestCase{"-window-id 0x20 -root", Kind::Preview, 0x20, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Unlike a bad /p, a bad -window-id is an error here. 0x100000000 is 2^32, one past the largest
// 32-bit id; 0 names no window; -root /s mixes the two forms, and -geometry lacks its value.
TEST(X11RequestParsing, RefusesMalformedXScreenSaverOptions) {
  for (const char* request :
       {"-window-id", "-window-id 0x", "-window-id 0xZZ", "-window-id -5", "-window-id 0",
        "-window-id 0x100000000", "-root /s", "-root -geometry"}) {
    X11Request parsed;
    // Declared inside the loop, so a message left by one request cannot pass for that of the next.
    std::string error;
    EXPECT_FALSE(ParseX11Request(request, parsed, error)) << request;
    EXPECT_FALSE(error.empty()) << request;
  }
}

}  // namespace
