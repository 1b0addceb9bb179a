// The host program's options: every row of the table sets its field and nothing else, the
// request that the other words make, and each refusal with its line.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/host/options/options.h"

namespace {

// Builds the argc and argv that ParseHostOptions expects, with the program name in front as main
// would get it, so the tables list only the words typed after it. The words are taken by value
// because the name is inserted into them. The result and the error text come straight from
// ParseHostOptions.
bool Parse(std::vector<std::string> words, HostOptions& options, std::string& error) {
  words.insert(words.begin(), "zorvan");
  // These pointers borrow the strings' own storage, so the program name has to be inserted before
  // the loop: a later insert would move the strings and leave the pointers dangling. The array
  // ends at the last word, with no null pointer after it, so argc alone tells the parser where to
  // stop.
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  return ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

// Every field, so that an option that sets a field besides its own is seen too.
void ExpectSameOptions(const HostOptions& got, const HostOptions& expected) {
  // EXPECT rather than ASSERT, so one run reports all the fields that differ. The list is kept by
  // hand: a field added to HostOptions needs its line here, or an option that sets it by mistake
  // goes unnoticed.
  EXPECT_EQ(got.help, expected.help);
  EXPECT_EQ(got.version, expected.version);
  EXPECT_EQ(got.xscreensaverSetup, expected.xscreensaverSetup);
  EXPECT_EQ(got.displaySystem, expected.displaySystem);
  EXPECT_EQ(got.display, expected.display);
  EXPECT_EQ(got.sync, expected.sync);
  EXPECT_EQ(got.place, expected.place);
  EXPECT_EQ(got.windowId, expected.windowId);
  EXPECT_EQ(got.fps, expected.fps);
  // The geometry is compared part by part, so a failure names the part that differs.
  EXPECT_EQ(got.geometry.sized, expected.geometry.sized);
  EXPECT_EQ(got.geometry.width, expected.geometry.width);
  EXPECT_EQ(got.geometry.height, expected.geometry.height);
  EXPECT_EQ(got.geometry.placed, expected.geometry.placed);
  EXPECT_EQ(got.geometry.x, expected.geometry.x);
  EXPECT_EQ(got.geometry.y, expected.geometry.y);
  EXPECT_EQ(got.geometry.fromRight, expected.geometry.fromRight);
  EXPECT_EQ(got.geometry.fromBottom, expected.geometry.fromBottom);
  EXPECT_EQ(got.headless, expected.headless);
  EXPECT_EQ(got.screenFile, expected.screenFile);
  EXPECT_EQ(got.time, expected.time);
  EXPECT_EQ(got.ticks, expected.ticks);
  EXPECT_EQ(got.digest, expected.digest);
  EXPECT_EQ(got.fpsReport, expected.fpsReport);
  EXPECT_EQ(got.framesDirectory, expected.framesDirectory);
  EXPECT_EQ(got.animationFile, expected.animationFile);
  EXPECT_EQ(got.preview, expected.preview);
  EXPECT_EQ(got.previewWidth, expected.previewWidth);
  EXPECT_EQ(got.previewHeight, expected.previewHeight);
  EXPECT_EQ(got.reportMemoryAt, expected.reportMemoryAt);
  // The request is checked twice over: as the joined text, which the refusals quote, and below as
  // what was read from that text.
  EXPECT_EQ(got.requestLine, expected.requestLine);
  EXPECT_EQ(got.request.request, expected.request.request);
  EXPECT_EQ(got.request.colon, expected.request.colon);
  EXPECT_EQ(got.request.hasHandle, expected.request.hasHandle);
  EXPECT_EQ(got.request.handle, expected.request.handle);
}

// One command line that must be taken. A row states only how the result differs from a default
// HostOptions, so a field it leaves out is thereby required to keep its default.
struct AcceptedCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits and underscores, as GoogleTest demands.
  const char* name;
  std::vector<std::string> words;
  std::function<void(HostOptions&)> expect;  // what the words change in the default options
};

// GoogleTest finds this by argument-dependent lookup, which is why it stands in the namespace of
// the type. Without it a failure would show the parameter as raw bytes.
void PrintTo(const AcceptedCase& accepted, std::ostream* out) {
  *out << accepted.name;
}

class AcceptedOptions : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedOptions, SetTheirFieldAndNothingElse) {
  HostOptions options;
  std::string error;
  // ASSERT, because after a refusal the comparison would only add noise; the parser's own error is
  // printed instead.
  ASSERT_TRUE(Parse(GetParam().words, options, error)) << error;
  HostOptions expected;
  // The row's function edits a second, default HostOptions, which then stands for the whole
  // expected result.
  GetParam().expect(expected);
  ExpectSameOptions(options, expected);
}

// Builds the expected request of a row. The defaults fit a bare letter such as /s; a handle needs
// hasHandle as well as its number, so that a handle of 0 can be told from none. The colon comes
// last because only the form -c:12 sets it.
SaverCommandLine Line(SaverRequest request, bool hasHandle = false, std::uintptr_t handle = 0,
                      bool colon = false) {
  SaverCommandLine line;
  line.request = request;
  line.colon = colon;
  line.hasHandle = hasHandle;
  line.handle = handle;
  return line;
}

// The table serves two tests: each row is a case of its own, and CoverEveryRowOfTheTable gathers
// the words of all rows. Removing a row can therefore fail the second test too, when it was the
// only one to give some option.
const AcceptedCase kAccepted[] = {
    // XScreenSaver's conventions.
    {"HelpTwoDashes", {"--help"}, [](HostOptions& o) { o.help = true; }},
    {"HelpOneDash", {"-help"}, [](HostOptions& o) { o.help = true; }},
    {"HelpShort", {"-h"}, [](HostOptions& o) { o.help = true; }},
    {"HelpAfterARequest",
     {"/s", "-h"},
     [](HostOptions& o) {
       // Help does not wipe out what came before it: the request /s is still recorded next to the
       // flag.
       o.help = true;
       o.requestLine = "/s";
       o.request = Line(SaverRequest::Save);
     }},
    // The usage whatever else is given, even what only the headless host takes.
    {"HelpWithAHeadlessOption",
     {"--digest", "--help"},
     [](HostOptions& o) {
       // On a display --digest is refused without --headless, as DigestOnADisplay shows below;
       // --help lifts that check. The flag is still set, and headless stays at its default.
       o.help = true;
       o.digest = true;
     }},
    {"VersionTwoDashes", {"--version"}, [](HostOptions& o) { o.version = true; }},
    {"VersionOneDash", {"-version"}, [](HostOptions& o) { o.version = true; }},
    {"Display",
     {"-display", ":3", "-root"},
     [](HostOptions& o) {
       o.display = ":3";
       o.place = SaverPlace::Root;
     }},
    {"DisplayTwoDashes",
     {"--display", "host:0.1", "--window-id", "0x20"},
     [](HostOptions& o) {
       // The display name is kept as typed, while the window id is read as a number: 0x20 is 32.
       // Giving an id also selects the place, with no further option.
       o.display = "host:0.1";
       o.place = SaverPlace::GivenWindow;
       o.windowId = 0x20;
     }},
    // -sync does not reach the request, where its first letter would ask for the full screen.
    {"SyncAlone", {"-sync"}, [](HostOptions& o) { o.sync = true; }},
    {"SyncWithRoot",
     {"-root", "--sync", "-fps"},
     [](HostOptions& o) {
       // With a place already given, -fps leaves it alone: the result is Root and not a window of
       // its own, unlike -fps by itself further down.
       o.sync = true;
       o.place = SaverPlace::Root;
       o.fps = true;
     }},
    {"Window", {"-window"}, [](HostOptions& o) { o.place = SaverPlace::OwnWindow; }},
    {"WindowIdDecimal",
     {"-window-id", "60817415"},
     [](HostOptions& o) {
       // Without the 0x prefix the id is read as decimal.
       o.place = SaverPlace::GivenWindow;
       o.windowId = 60817415;
     }},
    // -fps and -geometry alone: a window of its own, as a hack started by hand.
    {"FpsAlone",
     {"-fps"},
     [](HostOptions& o) {
       o.fps = true;
       o.place = SaverPlace::OwnWindow;
     }},
    {"NoFpsUndoesFps",
     {"-root", "-fps", "--no-fps"},
     [](HostOptions& o) { o.place = SaverPlace::Root; }},
    {"FpsAfterNoFpsWins",
     {"-no-fps", "-window", "-fps"},
     [](HostOptions& o) {
       // The last of -fps and -no-fps decides, even with another option between them. In the row
       // above the order is reversed, and fps ends at its default.
       o.fps = true;
       o.place = SaverPlace::OwnWindow;
     }},
    {"GeometrySizeAndPlace",
     {"-window", "-geometry", "640x360+10+20"},
     [](HostOptions& o) {
       o.place = SaverPlace::OwnWindow;
       // The size and the offsets have a flag each, since either may be given without the other.
       // Plus signs count from the left and the top, so fromRight and fromBottom stay unset.
       o.geometry.sized = o.geometry.placed = true;
       o.geometry.width = 640;
       o.geometry.height = 360;
       o.geometry.x = 10;
       o.geometry.y = 20;
     }},
    {"GeometryAloneFromTheCorner",
     {"--geometry", "-5-0"},
     [](HostOptions& o) {
       // The value starts with a dash and must still be taken as the value of --geometry, not as
       // an option. -5-0 gives x = 5 from the right and y = 0 from the bottom: the distances are
       // stored without their sign, and only fromBottom tells -0 from +0.
       o.place = SaverPlace::OwnWindow;
       o.geometry.placed = o.geometry.fromRight = o.geometry.fromBottom = true;
       o.geometry.x = 5;
     }},
    // Accepted and of no effect: the frame period, the visual and the resources are our own.
    {"DelayMonoInstallVisualPairXrm",
     {"-delay", "20000", "-mono", "--install", "-visual", "TrueColor", "-pair", "-xrm", "*foo: bar",
      "-window"},
     [](HostOptions& o) { o.place = SaverPlace::OwnWindow; }},
    {"NoEffectAloneIsTheAboutBox", {"-mono", "--delay", "0"}, [](HostOptions&) {}},
    {"XScreenSaverSetup",
     {"--xscreensaver-setup"},
     [](HostOptions& o) { o.xscreensaverSetup = true; }},
    {"X11",
     {"--x11", "/s"},
     [](HostOptions& o) {
       // Options are taken out of the line before the request is joined, so requestLine is "/s"
       // without --x11.
       o.displaySystem = DisplaySystem::X11;
       o.requestLine = "/s";
       o.request = Line(SaverRequest::Save);
     }},
    {"WaylandLastWins",
     {"--x11", "--wayland", "-window"},
     [](HostOptions& o) {
       // The two options write the same field, so the later one replaces the earlier and no
       // conflict is reported.
       o.displaySystem = DisplaySystem::Wayland;
       o.place = SaverPlace::OwnWindow;
     }},
    {"FpsReport",
     {"--fps-report", "--time", "1000", "/s"},
     [](HostOptions& o) {
       // --fps-report and --time are taken without --headless, unlike --ticks or --digest, which
       // are refused on a display.
       o.fpsReport = true;
       o.time = 1000;
       o.requestLine = "/s";
       o.request = Line(SaverRequest::Save);
     }},
    // The headless host's own.
    {"HeadlessAll",
     {"--headless", "--screen", "a.png", "--time", "0", "--ticks", "7", "--digest", "--frames",
      "out", "--animation", "a.gif", "--report-memory-at", "3", "/s"},
     [](HostOptions& o) {
       // --preview is missing here because it takes the place of a request and this line ends in
       // /s; the next row has it. A time of 0 is valid, while --ticks and --report-memory-at count
       // from 1.
       o.headless = true;
       o.screenFile = "a.png";
       o.time = 0;
       o.ticks = 7;
       o.digest = true;
       o.framesDirectory = "out";
       o.animationFile = "a.gif";
       o.reportMemoryAt = 3;
       o.requestLine = "/s";
       o.request = Line(SaverRequest::Save);
     }},
    {"HeadlessPreview",
     {"--headless", "--preview", "152x112"},
     [](HostOptions& o) {
       // No request is expected: requestLine and request keep their defaults, and the size 152x112
       // is split into its two fields.
       o.headless = true;
       o.preview = true;
       o.previewWidth = 152;
       o.previewHeight = 112;
     }},
    // The request: the screen-saver grammar, the words joined.
    {"WindowsRequest",
     {"/p", "77"},
     [](HostOptions& o) {
       // Two words become one line with a single space between them, and the 77 is read as the
       // handle. The colon flag stays false, which separates this form from -c:12 in the next row.
       o.requestLine = "/p 77";
       o.request = Line(SaverRequest::Preview, true, 77);
     }},
    {"DashedRequests",
     {"-c:12"},
     [](HostOptions& o) {
       o.requestLine = "-c:12";
       o.request = Line(SaverRequest::Configure, true, 12, true);
     }},
    {"DashedSaveUpperCase",
     {"-S"},
     [](HostOptions& o) {
       // The letter is read without regard to case, but requestLine keeps it as typed.
       o.requestLine = "-S";
       o.request = Line(SaverRequest::Save);
     }},
    {"PasswordWithHandle",
     {"-a", "5"},
     [](HostOptions& o) {
       o.requestLine = "-a 5";
       o.request = Line(SaverRequest::ChangePassword, true, 5);
     }},
    // A slash is the Windows form whatever its letter: the saver refuses /x, with its own line.
    {"UnknownSlashedRequestGoesToTheSaver",
     {"/x"},
     [](HostOptions& o) {
       // The line is taken with the request Unknown. With a dash the same letter is refused here
       // as an unknown option; see UnknownLetter among the refusals.
       o.requestLine = "/x";
       o.request = Line(SaverRequest::Unknown);
     }},
};

// The row's name replaces GoogleTest's running number, so a case can be picked as
// Words/AcceptedOptions.SetTheirFieldAndNothingElse/HelpShort.
INSTANTIATE_TEST_SUITE_P(Words, AcceptedOptions, ::testing::ValuesIn(kAccepted),
                         [](const auto& info) { return std::string(info.param.name); });

// Each row of the table is given in at least one accepted case above, so each one's field is
// checked.
TEST(AcceptedOptions, CoverEveryRowOfTheTable) {
  // Rows are told apart by address, so -help and --help count as the same row. This relies on
  // FindHostOption returning a pointer into kHostOptionRows itself: a pointer to a copy would
  // never match the addresses compared below.
  std::set<const HostOptionRow*> given;
  for (const AcceptedCase& accepted : kAccepted) {
    for (const std::string& word : accepted.words) {
      // The lists also hold values and requests, such as ":3" and "/s". What is not an option
      // finds no row and is passed over.
      if (const HostOptionRow* row = FindHostOption(word)) given.insert(row);
    }
  }
  // Walks the real table and not the cases, so a new option without an accepted case fails here
  // and is printed by name.
  for (std::size_t index = 0; index < kHostOptionRowCount; ++index) {
    EXPECT_EQ(given.count(&kHostOptionRows[index]), 1u) << kHostOptionRows[index].name;
  }
}

// One command line that must be refused. Its error names the option with the dashes the user
// typed, so the rows for -fps and --sync differ in more than the name.
struct RefusedCase {
  const char* name;
  std::vector<std::string> words;
  const char* line;  // the whole error line
};

void PrintTo(const RefusedCase& refused, std::ostream* out) {
  *out << refused.name;
}

class RefusedOptions : public ::testing::TestWithParam<RefusedCase> {};

// Checks the verdict and the text only; what options holds after a refusal is not examined.
TEST_P(RefusedOptions, WithTheirLine) {
  HostOptions options;
  std::string error;
  EXPECT_FALSE(Parse(GetParam().words, options, error));
  // Compared whole and not searched for a part, so a changed word or quote in a message has to be
  // changed in its row too.
  EXPECT_EQ(error, GetParam().line);
}

// Some rows fix which complaint wins. For -fps -window /c the error names -window, since -fps can
// go with a request. --help does not excuse --xscreensaver-setup from standing alone. Control
// characters in a value are written as escapes: a real line feed appears as \n and the byte 0x1b
// as \x1b. The geometry 10000x10000 is well formed but has 100,000,000 pixels, above the
// 33,554,432 allowed.
INSTANTIATE_TEST_SUITE_P(
    Words, RefusedOptions,
    ::testing::Values(
        RefusedCase{"DisplayWithoutName",
                    {"-root", "-display"},
                    "-display needs a value: the name of an X display"},
        RefusedCase{
            "DisplayEmpty", {"-display", "", "/s"}, "-display needs the name of an X display"},
        RefusedCase{"DisplayHeadless",
                    {"--headless", "-display", ":1", "/s"},
                    "-display is for an X display; --headless runs without one"},
        RefusedCase{"SyncHeadless",
                    {"--headless", "--sync", "/s"},
                    "--sync is for an X display; --headless runs without one"},
        RefusedCase{"FpsHeadless",
                    {"--headless", "-fps", "/s"},
                    "-fps is for a display; --headless runs without one"},
        RefusedCase{"WaylandHeadless",
                    {"--headless", "--wayland", "/s"},
                    "--wayland is for a display; --headless runs without one"},
        RefusedCase{"Unknown", {"--bogus"}, "unknown option --bogus"},
        // Neither an option nor a request of the screen-saver grammar.
        RefusedCase{"UnknownOneDash", {"-bogus"}, "unknown option -bogus"},
        RefusedCase{"UnknownLetter", {"-x"}, "unknown option -x"},
        RefusedCase{"RequestLetterWithMore", {"-save"}, "unknown option -save"},
        RefusedCase{"DashThenSlash", {"-/5"}, "unknown option -/5"},
        RefusedCase{"HostOptionWithOneDash", {"-headless"}, "unknown option -headless"},
        RefusedCase{"ShortHelpWithTwoDashes", {"--h"}, "unknown option --h"},
        RefusedCase{"ScreenOnADisplay",
                    {"--screen", "a.png", "/s"},
                    "--screen needs --headless: on a display the saver's frames go to the screen"},
        RefusedCase{"TicksOnADisplay",
                    {"-root", "--ticks", "5"},
                    "--ticks needs --headless: on a display the saver's frames go to the screen"},
        RefusedCase{"DigestOnADisplay",
                    {"/s", "--digest"},
                    "--digest needs --headless: on a display the saver's frames go to the screen"},
        RefusedCase{"FramesOnADisplay",
                    {"--frames", "out", "/s"},
                    "--frames needs --headless: on a display the saver's frames go to the screen"},
        RefusedCase{
            "AnimationOnADisplay",
            {"--animation", "a.gif", "/s"},
            "--animation needs --headless: on a display the saver's frames go to the screen"},
        RefusedCase{"PreviewOnADisplay",
                    {"--preview", "10x10"},
                    "--preview needs --headless: on a display the saver's frames go to the screen"},
        RefusedCase{"MemoryReportOnADisplay",
                    {"--report-memory-at", "9", "/s"},
                    "--report-memory-at needs --headless: on a display the saver's frames go to "
                    "the screen"},
        RefusedCase{"ScreenMissing",
                    {"--headless", "/s", "--screen"},
                    "--screen needs a value: a file name"},
        RefusedCase{"ScreenEmpty", {"--headless", "--screen", ""}, "--screen needs a file name"},
        RefusedCase{"FramesEmpty", {"--headless", "--frames", ""}, "--frames needs a directory"},
        RefusedCase{
            "AnimationEmpty", {"--headless", "--animation", ""}, "--animation needs a file name"},
        RefusedCase{"TicksZero",
                    {"--headless", "--ticks", "0"},
                    "--ticks takes a number of ticks from 1, not \"0\""},
        RefusedCase{"MemoryReportZero",
                    {"--headless", "--report-memory-at", "0"},
                    "--report-memory-at takes a frame number from 1, not \"0\""},
        RefusedCase{"TimeOverflow",
                    {"--time", "99999999999999999999999"},
                    "--time takes the calendar time in seconds, not \"99999999999999999999999\""},
        RefusedCase{"ControlCharactersEscaped",
                    {"--headless", "--time", "1\n2\x1b"},
                    "--time takes the calendar time in seconds, not \"1\\n2\\x1b\""},
        RefusedCase{"UnknownEscaped", {"--a\rb"}, "unknown option --a\\rb"},
        // A size too large for a number is shown as given, not as what it wrapped to.
        RefusedCase{"PreviewOverflow",
                    {"--headless", "--preview", "99999999999x1"},
                    "--preview takes a size WxH such as 152x112, not \"99999999999x1\""},
        RefusedCase{"PreviewWithRequest",
                    {"--headless", "--preview", "10x10", "/s"},
                    "--preview takes the place of the request \"/s\""},
        RefusedCase{"WindowIdMissing", {"-window-id"}, "-window-id needs a value: an X window id"},
        RefusedCase{"WindowIdBad",
                    {"-window-id", "0xZZ"},
                    "-window-id takes an X window id such as 0x3a00007 or 60817415, not \"0xZZ\""},
        RefusedCase{
            "RootWithRequest", {"-root", "/s"}, "-root takes the place of the request \"/s\""},
        RefusedCase{"WindowIdWithRequest",
                    {"/p", "5", "-window-id", "5"},
                    "-window-id takes the place of the request \"/p 5\""},
        RefusedCase{"FpsWithRequestAndWindow",
                    {"-fps", "-window", "/c"},
                    "-window takes the place of the request \"/c\""},
        RefusedCase{"GeometryMissing",
                    {"-window", "-geometry"},
                    "-geometry needs a value: a geometry such as 640x360+10+10"},
        RefusedCase{"GeometryBad",
                    {"-window", "-geometry", "640x"},
                    "-geometry takes WxH+X+Y, WxH or +X+Y such as 640x360+10+10, at most "
                    "33554432 pixels, not \"640x\""},
        RefusedCase{"GeometryTooLarge",
                    {"-geometry", "10000x10000"},
                    "-geometry takes WxH+X+Y, WxH or +X+Y such as 640x360+10+10, at most "
                    "33554432 pixels, not \"10000x10000\""},
        RefusedCase{"DelayNotANumber",
                    {"-delay", "soon"},
                    "-delay takes a number of microseconds, not \"soon\""},
        RefusedCase{"VisualEmpty", {"-visual", ""}, "-visual needs the name or id of a visual"},
        RefusedCase{"XrmMissing", {"-window", "-xrm"}, "-xrm needs a value: a resource line"},
        RefusedCase{"SetupWithMore",
                    {"--xscreensaver-setup", "/s"},
                    "--xscreensaver-setup takes nothing more"},
        RefusedCase{"SetupAfterHelp",
                    {"--help", "--xscreensaver-setup"},
                    "--xscreensaver-setup takes nothing more"}),
    [](const auto& info) { return std::string(info.param.name); });

// The host that runs the saver is chosen before the options are checked against it: each row's
// hosts decide, on X11 and on Wayland alike, and the requests that Wayland cannot serve are refused
// there with their line.
struct HostCase {
  const char* name;
  std::vector<std::string> words;
  // The environment is part of the row, so the outcome does not depend on the session the tests
  // run in.
  const char* waylandDisplay;  // $WAYLAND_DISPLAY, nullptr for none
  const char* xDisplay;        // $DISPLAY
  // Compared only where the line is taken; the 0 in a refused row is a filler.
  unsigned host;               // the host chosen, 0 where the line is refused
  const char* line;            // the refusal's line, nullptr where it is taken
};

void PrintTo(const HostCase& each, std::ostream* out) {
  *out << each.name;
}

// The table below and the loop over the X11 options share this name but not this fixture:
// GoogleTest registers the table's cases under Environments/HostChoice, and the plain TEST under
// HostChoice alone.
class HostChoice : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostChoice, DecidesWhatTheLineMayHold) {
  const HostCase& each = GetParam();
  // A copy, because the parameter is const and the program name has to go in front. As in Parse,
  // that comes before any pointer is taken.
  std::vector<std::string> words = each.words;
  words.insert(words.begin(), "zorvan");
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  // This is the reason for not using Parse: the overload called here takes the display variables
  // as an argument.
  DisplayEnvironment environment;
  environment.waylandDisplay = each.waylandDisplay;
  environment.xDisplay = each.xDisplay;
  HostOptions options;
  std::string error;
  const bool taken =
      ParseHostOptions(static_cast<int>(argv.size()), argv.data(), environment, options, error);
  // The presence of a refusal line decides which outcome the row expects.
  if (each.line == nullptr) {
    // Stops at an unexpected refusal, because the host means nothing then; the error says why it
    // was refused.
    ASSERT_TRUE(taken) << error;
    EXPECT_EQ(options.host, each.host);
  } else {
    EXPECT_FALSE(taken);
    EXPECT_EQ(error, each.line);
  }
}

// The common end of the refusals on Wayland. It starts with a space because the option as typed is
// put directly in front: "-root" followed by " is for an X display, ...".
constexpr const char* kOnWaylandLine =
    " is for an X display, and the saver runs on Wayland (-window shows it in a window of its "
    "own; --x11 runs it on X11)";

// With both displays present /s goes to X11; with Wayland alone it goes there. An option outweighs
// the environment: --wayland wins although $DISPLAY is set, -display :3 picks X11 although it is
// not, and --headless ignores both. -geometry is judged by its value and not as a whole: on
// Wayland 640x360 is taken, but 640x360+10+10 is refused for its offsets.
INSTANTIATE_TEST_SUITE_P(
    Environments, HostChoice,
    ::testing::Values(
        HostCase{
            "HeadlessAnywhere", {"--headless", "/s"}, "wayland-0", ":0", kHeadlessHost, nullptr},
        HostCase{"X11WhereBoth", {"/s"}, "wayland-0", ":0", kX11Host, nullptr},
        HostCase{"WaylandAlone", {"/s"}, "wayland-0", nullptr, kWaylandHost, nullptr},
        HostCase{"WaylandAsked", {"--wayland", "/s"}, "wayland-0", ":0", kWaylandHost, nullptr},
        HostCase{"DisplayOptionPicksX11",
                 {"-display", ":3", "-root"},
                 "wayland-0",
                 nullptr,
                 kX11Host,
                 nullptr},
        HostCase{"RootOnX11", {"-root"}, nullptr, ":0", kX11Host, nullptr},
        HostCase{"RootOnWayland",
                 {"-root"},
                 "wayland-0",
                 nullptr,
                 0,
                 "-root is for an X display, and the saver runs on Wayland (-window shows it in "
                 "a window of its own; --x11 runs it on X11)"},
        HostCase{"WindowIdOnWayland",
                 {"--window-id", "0x20"},
                 "wayland-0",
                 "",
                 0,
                 "--window-id is for an X display, and the saver runs on Wayland (-window shows "
                 "it in a window of its own; --x11 runs it on X11)"},
        HostCase{"SyncOnWayland",
                 {"-sync", "/s"},
                 "wayland-0",
                 nullptr,
                 0,
                 "-sync is for an X display, and the saver runs on Wayland (-window shows it in "
                 "a window of its own; --x11 runs it on X11)"},
        HostCase{"DisplayWithWaylandAsked",
                 {"--wayland", "-display", ":1", "/s"},
                 "w",
                 nullptr,
                 0,
                 "-display is for an X display, and the saver runs on Wayland (-window shows it "
                 "in a window of its own; --x11 runs it on X11)"},
        HostCase{"PreviewOnWayland",
                 {"/p", "1234"},
                 "wayland-0",
                 nullptr,
                 0,
                 "the preview \"/p 1234\" needs another program's window, which Wayland does "
                 "not give to a client (-window shows the saver in a window of its own)"},
        HostCase{"PreviewOnX11", {"/p", "1234"}, nullptr, ":0", kX11Host, nullptr},
        HostCase{"GeometrySizeOnWayland",
                 {"-geometry", "640x360"},
                 "wayland-0",
                 nullptr,
                 kWaylandHost,
                 nullptr},
        HostCase{"GeometryPlaceOnWayland",
                 {"-geometry", "640x360+10+10"},
                 "wayland-0",
                 nullptr,
                 0,
                 "-geometry's offsets are for an X display: on Wayland the compositor places "
                 "the window (WxH sizes it)"},
        HostCase{"GeometryPlaceOnX11", {"-geometry", "+10+10"}, nullptr, ":0", kX11Host, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Every option that one display system alone takes is refused on the other one with its line.
TEST(HostChoice, RefusesEachX11OptionOnWayland) {
  // Only the Wayland display is set, and the command line asks for --wayland as well, so the
  // choice of host is never in doubt.
  DisplayEnvironment wayland;
  wayland.waylandDisplay = "wayland-0";
  for (std::size_t index = 0; index < kHostOptionRowCount; ++index) {
    const HostOptionRow& row = kHostOptionRows[index];
    // An exact comparison: rows that X11 shares with another host are skipped. -geometry's
    // offsets, refused on Wayland by their value, are covered by the table above.
    if (row.hosts != kX11Host) continue;
    // The table's names carry no dashes. One dash is enough here as long as each X11 option
    // accepts it; one that took only two dashes would be refused as unknown, with another line.
    // The string is a named variable because argv keeps a pointer into it.
    const std::string word = "-" + std::string(row.name);
    std::vector<const char*> argv = {"zorvan", "--wayland", word.c_str()};
    // An option that takes a value would otherwise be refused for lacking one. 0x20 passes as a
    // window id and equally as a plain name, so the host is what the error is about.
    if (row.value != nullptr) argv.push_back("0x20");
    HostOptions options;
    std::string error;
    EXPECT_FALSE(
        ParseHostOptions(static_cast<int>(argv.size()), argv.data(), wayland, options, error))
        << word;
    EXPECT_EQ(error, word + kOnWaylandLine);
  }
}

// Whatever the value, the error is one line, and a long value is cut.
TEST(RefusedOptions, ShowALongValueCutOnOneLine) {
  HostOptions options;
  std::string error;
  // 10,001 characters with a line feed in the middle: one value that is both too long and not a
  // single line.
  const std::string value = std::string(5000, 'x') + "\n" + std::string(5000, 'y');
  EXPECT_FALSE(Parse({"--headless", "--ticks", value, "/s"}, options, error));
  EXPECT_EQ(error.find('\n'), std::string::npos);
  // The limit covers the whole message, not only the quoted value, so the explanation around it
  // has to fit as well.
  EXPECT_LT(error.size(), 200u) << error;
  // The cut is marked by three dots inside the closing quote. The x before them shows that the
  // start of the value is what is kept.
  EXPECT_NE(error.find("xxx...\""), std::string::npos) << error;
}

// X's geometry forms, and what is refused.
TEST(WindowGeometryForms, ReadAsXReadsThem) {
  // The expected parts of one geometry. x and y are distances from the edge that fromRight and
  // fromBottom name, so they are not negative: -10+20 gives x = 10 with fromRight set.
  struct Form {
    const char* text;
    bool sized;
    int width, height;
    bool placed;
    int x, y;
    bool fromRight, fromBottom;
  };
  // A leading = and a capital X are allowed. 640x360-0-7 must set fromRight although its distance
  // is 0. 8192x4096 is exactly 33,554,432 pixels, the most that is taken.
  for (const Form& form : {
           Form{"640x360", true, 640, 360, false, 0, 0, false, false},
           Form{"=640X360", true, 640, 360, false, 0, 0, false, false},
           Form{"+10+20", false, 0, 0, true, 10, 20, false, false},
           Form{"-10+20", false, 0, 0, true, 10, 20, true, false},
           Form{"640x360-0-7", true, 640, 360, true, 0, 7, true, true},
           Form{"8192x4096", true, 8192, 4096, false, 0, 0, false, false},
       }) {
    // A fresh object for each form, so nothing left from the one before can satisfy a check.
    WindowGeometry geometry;
    ASSERT_TRUE(ParseWindowGeometry(form.text, geometry)) << form.text;
    EXPECT_EQ(geometry.sized, form.sized) << form.text;
    EXPECT_EQ(geometry.width, form.width) << form.text;
    EXPECT_EQ(geometry.height, form.height) << form.text;
    EXPECT_EQ(geometry.placed, form.placed) << form.text;
    EXPECT_EQ(geometry.x, form.x) << form.text;
    EXPECT_EQ(geometry.y, form.y) << form.text;
    EXPECT_EQ(geometry.fromRight, form.fromRight) << form.text;
    EXPECT_EQ(geometry.fromBottom, form.fromBottom) << form.text;
  }
  // Half a form is refused, not filled in: 640x has no height and +10 no second offset. Anything
  // left over is refused too, even one space. 8193x4096 is 4096 pixels over the limit, while
  // 32768x1 is far below it and fails on the length of its side; offsets have a bound as well. In
  // +-5 a second sign stands where a digit must follow.
  for (const char* text :
       {"", "=", "640", "640x", "x360", "0x360", "640x0", "640x360+", "+10", "+10+", "+10+20+",
        "640x360 ", "8193x4096", "32768x1", "+32768+0", "99999999999999999999x1", "640x360+-5+0"}) {
    WindowGeometry geometry;
    EXPECT_FALSE(ParseWindowGeometry(text, geometry)) << text;
  }
}

// The usage names each option with its value, one line each of at most 80 columns.
TEST(HostUsageText, NamesEveryOption) {
  const std::string usage = HostUsage();
  // Searching backwards from position 0 can match only at the very start, so this is a test for a
  // prefix.
  EXPECT_EQ(usage.rfind("usage: zorvan", 0), 0u);
  for (std::size_t index = 0; index < kHostOptionRowCount; ++index) {
    const HostOptionRow& row = kHostOptionRows[index];
    // The line feed and the two spaces tie the match to the start of a usage line, so an option
    // mentioned in another one's description does not count. An option is shown with two dashes
    // only if it accepts no other form.
    std::string written = (row.dashes == Dashes::Two ? "\n  --" : "\n  -") + std::string(row.name);
    if (row.value != nullptr) written += std::string(" ") + row.value;
    // The space after the name, or after its value, closes the match: without it -window would be
    // found in the line of -window-id.
    EXPECT_NE(usage.find(written + " "), std::string::npos) << row.name << "\n" << usage;
  }
  // Built from the constants, so the size in the usage text cannot drift from the size of the
  // window.
  const std::string ownWindow =
      std::to_string(kOwnWindowWidth) + "x" + std::to_string(kOwnWindowHeight);
  EXPECT_NE(usage.find("a window of its own (" + ownWindow + ")"), std::string::npos) << usage;
  std::size_t start = 0;
  // Takes one line per turn: start is its first character and end its line feed, which is not
  // counted in the width. The next line starts one past it.
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
  }
  // After the loop start is one past the last line feed, which is the end of the text only if the
  // text ends with one. For "ab\ncd" start would be 3 and the size 5.
  EXPECT_EQ(start, usage.size()) << "the usage does not end its last line";
}

}  // namespace
