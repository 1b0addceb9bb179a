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
        RefusedCase{"Unknown", {"--bogus"}, "unknown option --bogus"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
