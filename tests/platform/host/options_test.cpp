// The host program's options: XScreenSaver's conventions (-help, -version, -display, -sync) beside
// the host's own, what goes to the request, and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/options.h"

namespace {

bool Parse(std::vector<std::string> words, HostOptions& options, std::string& error) {
  words.insert(words.begin(), "zorvan");
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  return ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

struct AcceptedCase {
  const char* name;
  std::vector<std::string> words;
  bool help, version, sync;
  const char* display;
  const char* request;
};

void PrintTo(const AcceptedCase& accepted, std::ostream* out) {
  *out << accepted.name;
}

class AcceptedOptions : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedOptions, SetWhatTheySay) {
  const AcceptedCase& expected = GetParam();
  HostOptions options;
  std::string error;
  ASSERT_TRUE(Parse(expected.words, options, error)) << error;
  EXPECT_EQ(options.help, expected.help);
  EXPECT_EQ(options.version, expected.version);
  EXPECT_EQ(options.sync, expected.sync);
  EXPECT_EQ(options.display, expected.display);
  EXPECT_EQ(options.request, expected.request);
}

INSTANTIATE_TEST_SUITE_P(
    Words, AcceptedOptions,
    ::testing::Values(
        AcceptedCase{"HelpTwoDashes", {"--help"}, true, false, false, "", ""},
        AcceptedCase{"HelpOneDash", {"-help"}, true, false, false, "", ""},
        AcceptedCase{"HelpShort", {"-h"}, true, false, false, "", ""},
        AcceptedCase{"HelpAfterARequest", {"/s", "-h"}, true, false, false, "", "/s"},
        AcceptedCase{"VersionTwoDashes", {"--version"}, false, true, false, "", ""},
        AcceptedCase{"VersionOneDash", {"-version"}, false, true, false, "", ""},
        AcceptedCase{"Display", {"-display", ":3", "-root"}, false, false, false, ":3", "-root"},
        AcceptedCase{"DisplayTwoDashes",
                     {"--display", "host:0.1", "--window-id", "0x20"},
                     false,
                     false,
                     false,
                     "host:0.1",
                     "-window-id 0x20"},
        // -sync no longer reaches the request, where its first letter asked for the full screen.
        AcceptedCase{"SyncAlone", {"-sync"}, false, false, true, "", ""},
        AcceptedCase{
            "SyncWithRoot", {"-root", "--sync", "-fps"}, false, false, true, "", "-root -fps"},
        AcceptedCase{"WindowsRequest", {"/p", "77"}, false, false, false, "", "/p 77"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::vector<std::string> words;
  const char* message;  // a part of the error line
};

void PrintTo(const RefusedCase& refused, std::ostream* out) {
  *out << refused.name;
}

class RefusedOptions : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedOptions, WithALineThatSaysWhy) {
  HostOptions options;
  std::string error;
  EXPECT_FALSE(Parse(GetParam().words, options, error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Words, RefusedOptions,
    ::testing::Values(
        RefusedCase{"DisplayWithoutName", {"-root", "-display"}, "needs the name"},
        RefusedCase{"DisplayEmpty", {"-display", "", "/s"}, "needs the name"},
        RefusedCase{"DisplayHeadless",
                    {"--headless", "-display", ":1", "/s"},
                    "--headless runs without one"},
        RefusedCase{"SyncHeadless", {"--headless", "-sync", "/s"}, "--headless runs without one"},
        RefusedCase{"Unknown", {"--bogus"}, "unknown option --bogus"},
        RefusedCase{"ScreenOnADisplay", {"--screen", "a.png", "/s"}, "--screen needs --headless"},
        RefusedCase{"TicksOnADisplay", {"-root", "--ticks", "5"}, "--ticks needs --headless"},
        RefusedCase{"DigestOnADisplay", {"/s", "--digest"}, "--digest needs --headless"},
        RefusedCase{"FramesOnADisplay", {"--frames", "out", "/s"}, "--frames needs --headless"},
        RefusedCase{
            "AnimationOnADisplay", {"--animation", "a.gif", "/s"}, "--animation needs --headless"},
        RefusedCase{"PreviewOnADisplay", {"--preview", "10x10"}, "--preview needs --headless"},
        RefusedCase{"MemoryReportOnADisplay",
                    {"--report-memory-at", "9", "/s"},
                    "--report-memory-at needs --headless"},
        RefusedCase{
            "ControlCharactersEscaped", {"--headless", "--time", "1\n2\x1b"}, "not \"1\\n2\\x1b\""},
        RefusedCase{"UnknownEscaped", {"--a\rb"}, "unknown option --a\\rb"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the value, the error is one line, and a long value is cut.
TEST(RefusedOptions, ShowALongValueCutOnOneLine) {
  HostOptions options;
  std::string error;
  const std::string value = std::string(5000, 'x') + "\n" + std::string(5000, 'y');
  EXPECT_FALSE(Parse({"--headless", "--ticks", value, "/s"}, options, error));
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_LT(error.size(), 200u) << error;
  EXPECT_NE(error.find("xxx...\""), std::string::npos) << error;
}

TEST(AcceptedOptions, HeadlessOnlyOptionsWithHelpStillGiveTheUsage) {
  HostOptions options;
  std::string error;
  EXPECT_TRUE(Parse({"--digest", "--help"}, options, error)) << error;
  EXPECT_TRUE(options.help);
}

}  // namespace
