// The screen-saver command line: the request letter, the ':' of "/c:N" and the decimal handle.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/scrnsave/command_line.h"

namespace {

struct LineCase {
  const char* line;
  char request;
  bool colon;
  bool hasHandle;
  std::uintptr_t handle;
};

void PrintTo(const LineCase& line, std::ostream* out) {
  *out << '"' << line.line << '"';
}

class SaverCommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(SaverCommandLineTest, GivesTheLetterAndTheHandle) {
  const LineCase& expected = GetParam();
  const SaverCommandLine parsed = ReadSaverCommandLine(expected.line);
  EXPECT_EQ(parsed.request, expected.request);
  EXPECT_EQ(parsed.colon, expected.colon);
  EXPECT_EQ(parsed.hasHandle, expected.hasHandle);
  EXPECT_EQ(parsed.handle, expected.handle);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SaverCommandLineTest,
    ::testing::Values(
        LineCase{"", '\0', false, false, 0}, LineCase{" \t-/-/ ", '\0', false, false, 0},
        LineCase{"/s", 's', false, false, 0}, LineCase{"-S", 's', false, false, 0},
        LineCase{"s", 's', false, false, 0}, LineCase{" \t//s", 's', false, false, 0},
        LineCase{"/p 123", 'p', false, true, 123}, LineCase{"/P:45", 'p', true, true, 45},
        LineCase{"-l \t: 7", 'l', false, true, 7}, LineCase{"/c:99", 'c', true, true, 99},
        LineCase{"/c 99", 'c', false, true, 99}, LineCase{"/c :5", 'c', false, true, 5},
        LineCase{"/c:", 'c', true, false, 0}, LineCase{"/c: x", 'c', true, false, 0},
        LineCase{"/p", 'p', false, false, 0}, LineCase{"/px", 'p', false, false, 0},
        LineCase{"/p -5", 'p', false, false, 0}, LineCase{"/p 00012", 'p', false, true, 12},
        LineCase{"/p 12abc", 'p', false, true, 12}, LineCase{"/p 0", 'p', false, true, 0},
        LineCase{"/x", 'x', false, false, 0}, LineCase{"/a 3", 'a', false, true, 3},
        LineCase{"-sync", 's', false, false, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(SaverCommandLine, ANullLineIsAnEmptyOne) {
  const SaverCommandLine parsed = ReadSaverCommandLine(nullptr);
  EXPECT_EQ(parsed.request, '\0');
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
  over.back() = static_cast<char>(over.back() + 1);
  for (const std::string& line : {"/p " + over, "/p " + std::to_string(largest) + "0"}) {
    parsed = ReadSaverCommandLine(line.c_str());
    EXPECT_EQ(parsed.request, 'p') << line;
    EXPECT_FALSE(parsed.hasHandle) << line;
  }
}

}  // namespace
