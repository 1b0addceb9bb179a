// The screen-saver command line: the request its letter names, the ':' of "/c:N" and the decimal
// handle.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/scrnsave/command_line.h"

namespace {

// One row of the table: the line handed to ReadSaverCommandLine and the four fields it must come
// back with. Where hasHandle is false the rows still want handle 0, so a number that is refused
// may leave no partial value behind.
struct LineCase {
  const char* line;
  SaverRequest request;
  // True when the ':' directly follows the letter. "/c:99" sets it, while "/c :5" does not,
  // although the number behind that later ':' is still read.
  bool colon;
  bool hasHandle;
  std::uintptr_t handle;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase. Without it a failing row would be shown as raw bytes instead of its text.
void PrintTo(const LineCase& line, std::ostream* out) {
  *out << '"' << line.line << '"';
}

class SaverCommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(SaverCommandLineTest, GivesTheRequestAndTheHandle) {
  const LineCase& expected = GetParam();
  const SaverCommandLine parsed = ReadSaverCommandLine(expected.line);
  EXPECT_EQ(parsed.request, expected.request);
  EXPECT_EQ(parsed.colon, expected.colon);
  EXPECT_EQ(parsed.hasHandle, expected.hasHandle);
  EXPECT_EQ(parsed.handle, expected.handle);
}

using R = SaverRequest;
// Blanks, tabs, '/' and '-' before the letter are skipped; if nothing follows them the request is
// None, while a letter with no meaning gives Unknown. Only the first letter counts, so "-sync"
// saves. The number ends at the first character that is no digit: "12abc" gives 12, and "-5" gives
// no handle at all.
INSTANTIATE_TEST_SUITE_P(
    Lines, SaverCommandLineTest,
    ::testing::Values(
        LineCase{"", R::None, false, false, 0}, LineCase{" \t-/-/ ", R::None, false, false, 0},
        LineCase{"/s", R::Save, false, false, 0}, LineCase{"-S", R::Save, false, false, 0},
        LineCase{"s", R::Save, false, false, 0}, LineCase{" \t//s", R::Save, false, false, 0},
        LineCase{"/p 123", R::Preview, false, true, 123},
        LineCase{"/P:45", R::Preview, true, true, 45},
        LineCase{"-l \t: 7", R::Preview, false, true, 7},
        LineCase{"/c:99", R::Configure, true, true, 99},
        LineCase{"/c 99", R::Configure, false, true, 99},
        LineCase{"/c :5", R::Configure, false, true, 5},
        LineCase{"/c:", R::Configure, true, false, 0},
        LineCase{"/c: x", R::Configure, true, false, 0},
        LineCase{"/p", R::Preview, false, false, 0}, LineCase{"/px", R::Preview, false, false, 0},
        LineCase{"/p -5", R::Preview, false, false, 0},
        LineCase{"/p 00012", R::Preview, false, true, 12},
        LineCase{"/p 12abc", R::Preview, false, true, 12},
        LineCase{"/p 0", R::Preview, false, true, 0}, LineCase{"/x", R::Unknown, false, false, 0},
        LineCase{"/a 3", R::ChangePassword, false, true, 3},
        LineCase{"-sync", R::Save, false, false, 0}, LineCase{"/C", R::Configure, false, false, 0},
        LineCase{"-A", R::ChangePassword, false, false, 0},
        LineCase{"/L 8", R::Preview, false, true, 8},
        LineCase{"-bogus", R::Unknown, false, false, 0},
        LineCase{"7", R::Unknown, false, false, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(SaverCommandLine, ANullLineIsAnEmptyOne) {
  const SaverCommandLine parsed = ReadSaverCommandLine(nullptr);
  EXPECT_EQ(parsed.request, SaverRequest::None);
  EXPECT_FALSE(parsed.hasHandle);
}

TEST(SaverCommandLine, TheLargestHandleIsReadAndOneMoreIsNoHandle) {
  const std::uintptr_t largest = std::numeric_limits<std::uintptr_t>::max();
  const std::string fits = "/p " + std::to_string(largest);
  SaverCommandLine parsed = ReadSaverCommandLine(fits.c_str());
  EXPECT_TRUE(parsed.hasHandle);
  EXPECT_EQ(parsed.handle, largest);

  // One more than the largest, and ten times it: neither may wrap around to a small handle.
  std::string over = std::to_string(largest);
  // Raising the last digit needs no carry: the largest value ends in 5, for 64 bits
  // (18446744073709551615) as for 32 bits (4294967295).
  over.back() = static_cast<char>(over.back() + 1);
  // The two lines overflow at different steps of reading a decimal: the first when its last digit
  // is added, the second already when the value so far is multiplied by ten.
  for (const std::string& line : {"/p " + over, "/p " + std::to_string(largest) + "0"}) {
    parsed = ReadSaverCommandLine(line.c_str());
    // A number that does not fit costs only the handle; the request named by the letter still
    // stands.
    EXPECT_EQ(parsed.request, SaverRequest::Preview) << line;
    EXPECT_FALSE(parsed.hasHandle) << line;
  }
}

}  // namespace
