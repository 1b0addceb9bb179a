// The X11 host's reading of its request (Windows and XScreenSaver forms) and the key names.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/host/x11_host.h"
#include "platform/layer/x11/x11_backend.h"

namespace {

// Checks request strings through ParseX11Request and keysyms through layer::VirtualKeyOfKeysym
// against fixed tables. Accepted requests run as one parameterized test per row, comparing kind,
// window and fps; malformed ones share a loop that expects false and a non-empty message. The
// tests open no display themselves.
struct RequestCase {
  const char* request;
  X11Request::Kind kind;
  unsigned long window;
  bool fps;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing row is named by its
// request text instead of the raw bytes of the struct.
void PrintTo(const RequestCase& request, std::ostream* out) {
  *out << '"' << request.request << '"';
}

class X11RequestParsing : public ::testing::TestWithParam<RequestCase> {};

TEST_P(X11RequestParsing, GivesTheKindAndWindow) {
  const RequestCase& expected = GetParam();
  X11Request parsed;
  std::string error;
  ASSERT_TRUE(ParseX11Request(expected.request, parsed, error)) << error;
  EXPECT_EQ(parsed.kind, expected.kind);
  EXPECT_EQ(parsed.window, expected.window);
  EXPECT_EQ(parsed.fps, expected.fps);
}

using Kind = X11Request::Kind;
// 0x3a00007 and 60817415 are the same window, in hexadecimal and in decimal. A window id wins over
// --root in either order, while --root after -window gives Root. Test names use the row index
// because the request texts hold characters that test names can't.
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

TEST(X11RequestParsing, RefusesMalformedXScreenSaverOptions) {
  // Besides missing, unparsable, negative and zero ids, 0x100000000 is 2^32, one past the 32-bit
  // range, which a 64-bit unsigned long would still hold.
  for (const char* request :
       {"-window-id", "-window-id 0x", "-window-id 0xZZ", "-window-id -5", "-window-id 0",
        "-window-id 0x100000000", "-root /s", "-root -geometry"}) {
    X11Request parsed;
    std::string error;
    EXPECT_FALSE(ParseX11Request(request, parsed, error)) << request;
    EXPECT_FALSE(error.empty()) << request;
  }
}

TEST(VirtualKeys, NameTheKeysThatTheDialogAndTheSaverUse) {
  struct Case {
    unsigned long keysym;
    unsigned virtualKey;
  };
  // Variants fold together: both Enter keys give 0x0D and a lower-case letter gives the upper-case
  // code. Ranges count up from their first key: F12 is 0x70 + 11 = 0x7B, keypad 3 is 0x60 + 3 =
  // 0x63.
  for (const Case& key :
       {Case{XK_Return, 0x0D}, Case{XK_KP_Enter, 0x0D}, Case{XK_Escape, 0x1B}, Case{XK_space, 0x20},
        Case{XK_Tab, 0x09}, Case{XK_a, 'A'}, Case{XK_Z, 'Z'}, Case{XK_5, '5'}, Case{XK_F1, 0x70},
        Case{XK_F12, 0x7B}, Case{XK_Left, 0x25}, Case{XK_Down, 0x28}, Case{XK_Shift_R, 0x10},
        Case{XK_Control_L, 0x11}, Case{XK_KP_3, 0x63}}) {
    EXPECT_EQ(layer::VirtualKeyOfKeysym(key.keysym), key.virtualKey) << key.keysym;
  }
}

TEST(VirtualKeys, AKeyWithoutAWindowsNameIsStillAKey) {
  // Only a non-zero result is required, not a particular code, even for keysym 0 (NoSymbol).
  EXPECT_NE(layer::VirtualKeyOfKeysym(XK_EuroSign), 0u);
  EXPECT_NE(layer::VirtualKeyOfKeysym(0), 0u);
}

}  // namespace
