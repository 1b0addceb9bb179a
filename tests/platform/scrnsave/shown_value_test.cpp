// Values echoed in error lines: control characters and bytes that are no UTF-8 escaped, UTF-8
// kept, long values cut with "...".
#include "platform/scrnsave/shown_value.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Joins the pieces that EscapeValuePieces passes to its callback, in order, so that a test can
// compare the whole result.
std::string ShownValue(const std::string& text, std::size_t longest = kLongestShownValue) {
  std::string shown;
  EscapeValuePieces(
      text.data(), text.size(), longest,
      [](const char* piece, std::size_t length, void* context) {
        // The lambda captures nothing, so the string to fill comes in through context, which is
        // the &shown given as the last argument.
        static_cast<std::string*>(context)->append(piece, length);
      },
      &shown);
  return shown;
}

struct ShownCase {
  const char* name;
  // A std::string and not a C string, so that the Nul case can hold a zero byte; it passes the
  // length 3 for that reason.
  std::string text;
  std::string shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShownCase.
void PrintTo(const ShownCase& shown, std::ostream* out) {
  *out << shown.name;
}

class ShownValueTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownValueTest, EscapesWhatATerminalWouldObey) {
  EXPECT_EQ(ShownValue(GetParam().text), GetParam().shown);
}

// Each name becomes part of a test name, so it must be unique and without spaces or punctuation.
// The C1Control literal is split because \x9b2 would otherwise be read as one hex escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, ShownValueTest,
    ::testing::Values(ShownCase{"Plain", "/tmp/frames dir", "/tmp/frames dir"},
                      ShownCase{"Empty", "", ""}, ShownCase{"Newline", "a\nb", "a\\nb"},
                      ShownCase{"CarriageReturnAndTab", "a\rb\tc", "a\\rb\\tc"},
                      ShownCase{"Escape", "\x1b[31mred", "\\x1b[31mred"},
                      ShownCase{"DeleteAndBell", "\x7f\x07", "\\x7f\\x07"},
                      ShownCase{"Nul", std::string("a\0b", 3), "a\\x00b"},
                      ShownCase{"BackslashKept", "C:\\saver", "C:\\saver"},
                      ShownCase{"Utf8Kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                                "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
                      ShownCase{"C1Control",
                                "\xc2\x9b"
                                "2J",
                                "\\xc2\\x9b2J"},
                      ShownCase{"StrayContinuation", "\x80x", "\\x80x"},
                      ShownCase{"Overlong", "\xc0\xaf", "\\xc0\\xaf"},
                      ShownCase{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                      ShownCase{"BeyondUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
                      ShownCase{"CutShort", "\xe2\x82", "\\xe2\\x82"},
                      ShownCase{"Latin1", "caf\xe9", "caf\\xe9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShownValue, CutsAfterTheLongestNumberOfCharactersWithAnEllipsis) {
  const std::string exact(kLongestShownValue, 'a');
  EXPECT_EQ(ShownValue(exact), exact);
  // The dots come on top of the limit: one character too many gives kLongestShownValue characters
  // plus three.
  EXPECT_EQ(ShownValue(exact + "b"), exact + "...");
  EXPECT_EQ(ShownValue(std::string(10000, 'a')), exact + "...");
  // Characters, not bytes: an escaped byte and a UTF-8 letter each count as one.
  std::string letters, shownLetters;
  // The letter is two bytes before and after; the newline is one byte that becomes two. Counting
  // bytes on either side would cut this text too early.
  for (std::size_t i = 0; i < kLongestShownValue; ++i) {
    letters += i % 2 == 0 ? "\xc3\xa9" : "\n";
    shownLetters += i % 2 == 0 ? "\xc3\xa9" : "\\n";
  }
  EXPECT_EQ(ShownValue(letters), shownLetters);
  EXPECT_EQ(ShownValue(letters + "z"), shownLetters + "...");
  EXPECT_EQ(ShownValue("abcdef", 3), "abc...");
}

TEST(ShownValue, ShowingTwiceChangesNothingMore) {
  const std::string once = ShownValue("a\nb\x1b\xff" + std::string(100, 'c'));
  // The limit is raised because an escape counts as one character when made but as several when
  // read again: \x1b is now four plain characters.
  EXPECT_EQ(ShownValue(once, 1000), once);
  EXPECT_EQ(once.find('\n'), std::string::npos);
}

}  // namespace
