// The picture that the saver starts from under XScreenSaver: the settings read as the daemon
// reads them, the choice they make, pictures fitted to the screen, the image folder's pick and
// its fall back to the test card.
#include "platform/host/pictures/picture_fit.h"
#include "platform/host/xscreensaver/image_folder.h"
#include "platform/host/xscreensaver/image_source.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/pictures/jpeg_picture.h"
#include "tests/support/scratch_folder.h"
#include "tests/platform/host/jpeg_encoder.h"
#include "tests/support/test_process.h"

namespace {

std::string Fixture(const std::string& name) {
  return ReadWholeFile(std::string(ZORVAN_HOST_FIXTURES) + "/" + name);
}

// The settings test compares these words instead of the enumerators, so that a failed choice
// prints as "desktop" against "test card" and not as two numbers. A value outside the enumerators
// falls past the switch to "?".
const char* Name(ImageSource source) {
  switch (source) {
    case ImageSource::Desktop:
      return "desktop";
    case ImageSource::ImageFolder:
      return "image folder";
    case ImageSource::TestCard:
      return "test card";
  }
  return "?";
}

// Each combination of the three settings, in the user's file, in the defaults, in neither, and
// in the user's file over defaults that say the opposite of each.
TEST(ImageSettings, EachCombinationInEachPlaceChoosesItsPicture) {
  struct Row {
    bool grab, choose, folder;
    ImageSource expected;  // when set in a file
  };
  // The order of preference in numbers of rows: grabbing wins in the first four whatever the other
  // two say, and the image folder needs both its switch and a path, which one row alone has. The
  // rest end at the test card.
  const Row rows[] = {
      {true, true, true, ImageSource::Desktop},
      {true, true, false, ImageSource::Desktop},
      {true, false, true, ImageSource::Desktop},
      {true, false, false, ImageSource::Desktop},
      {false, true, true, ImageSource::ImageFolder},
      {false, true, false, ImageSource::TestCard},  // nothing to choose from
      {false, false, true, ImageSource::TestCard},
      {false, false, false, ImageSource::TestCard},
  };
  // The prefix is put before each of the three names: "" writes lines as the user's file has them,
  // "*" and "XScreenSaver." write the forms found in the defaults. Tabs and spaces after the colon
  // are mixed on purpose of coverage, since both must be skipped. A folder that is off is written
  // as a name with an empty value, not left out.
  auto resources = [](const std::string& prefix, bool grab, bool choose, bool folder) {
    return prefix + "grabDesktopImages:\t" + (grab ? "True" : "False") + "\n" + prefix +
           "chooseRandomImages: " + (choose ? "True" : "False") + "\n" + prefix +
           "imageDirectory:\t" + (folder ? "/srv/pictures" : "") + "\n";
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("grab ") + (row.grab ? "on" : "off") + ", choose " +
                 (row.choose ? "on" : "off") + ", folder " + (row.folder ? "set" : "empty"));
    const std::string user = resources("", row.grab, row.choose, row.folder);
    const std::string defaults = resources("*", row.grab, row.choose, row.folder);
    // Taken alone, the opposite of a row leads to a different picture than the row does: grabbing
    // off where the row has it on, and the desktop where the row has it off. A default that
    // wrongly won would therefore show. For off, on, empty the defaults name /srv/pictures, and
    // the user's empty value must still hide it, or the image folder would be chosen.
    const std::string opposite = resources("XScreenSaver.", !row.grab, !row.choose, !row.folder);
    struct Place {
      const char* name;
      std::string userText, defaultsText;
      ImageSource expected;
    };
    // The second and third places give a user's text that holds other lines but none of the three
    // settings, so the first falls through to the defaults and the other to the built-in values,
    // which end at the test card.
    const Place places[] = {
        {"in the user's file", user, "", row.expected},
        {"in the defaults", "# nothing\n", defaults, row.expected},
        {"in neither", "timeout: 0:10:00\n", "*timeout: 0:10:00\n", ImageSource::TestCard},
        {"the user's over the defaults", user, opposite, row.expected},
    };
    for (const Place& place : places) {
      SCOPED_TRACE(place.name);
      const ImageSettings settings = ImageSettingsOf(place.userText, place.defaultsText, "/home/u");
      // Compared as text through Name(), so the two sides are C strings and need the STREQ form;
      // EXPECT_EQ would compare their addresses.
      EXPECT_STREQ(Name(ChooseImageSource(settings)), Name(place.expected));
    }
  }
}

TEST(ImageSettings, ReadAsTheDaemonReadsThem) {
  struct Case {
    const char* name;
    std::string user, defaults;
    bool grab, choose;
    std::string folder;
  };
  // Some rows depend on two rules at once. "maybe" reads as off and still hides the True in the
  // defaults, so a bad value is not the same as a missing one. In the carriage return row the
  // folder loses both its trailing space and the "\r", and "~" becomes the home passed in below,
  // giving /home/u/Pictures. A resource prefixed with another program's name leaves the built-in
  // off in place.
  const Case cases[] = {
      {"DebiansDefaults", "", Fixture("xscreensaver-app-defaults.txt"), false, false, ""},
      {"AHandWrittenFile", Fixture("xscreensaver-home.txt"),
       Fixture("xscreensaver-app-defaults.txt"), true, false, ""},
      {"BooleansAnyCase", "grabDesktopImages: yes\nchooseRandomImages: ON\n", "", true, true, ""},
      {"NotABooleanIsOff", "grabDesktopImages: maybe\n", "*grabDesktopImages: True\n", false, false,
       ""},
      {"TheLastLineWins", "grabDesktopImages: True\ngrabDesktopImages: False\n", "", false, false,
       ""},
      {"CommentsAreNotSettings", "! grabDesktopImages: True\n# chooseRandomImages: True\n", "",
       false, false, ""},
      {"CarriageReturns",
       "grabDesktopImages: False\r\nchooseRandomImages: True\r\n"
       "imageDirectory: ~/Pictures \r\n",
       "", false, true, "/home/u/Pictures"},
      {"ClassAndStarForms", "",
       "XScreenSaver.chooseRandomImages: True\nxscreensaver*imageDirectory: /srv/pictures\n", false,
       true, "/srv/pictures"},
      {"AnotherProgramsResourceIsNot", "xterm*grabDesktopImages: True\n", "", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The home folder is an argument here, so the expected paths do not depend on the account that
    // runs the test.
    const ImageSettings settings = ImageSettingsOf(c.user, c.defaults, "/home/u");
    EXPECT_EQ(settings.grabDesktopImages, c.grab);
    EXPECT_EQ(settings.chooseRandomImages, c.choose);
    EXPECT_EQ(settings.imageDirectory, c.folder);
  }
}

// A user's file that exists but cannot be read whole may say "no" to the desktop that the
// defaults allow: the test card stands in, with the reason.
TEST(ImageSettings, AUserFileThatCannotBeReadWholeGivesTheTestCard) {
  const std::string home = ScratchPath("home-unreadable");
  // mkdir fails on a folder that exists, so this also makes sure that no .xscreensaver from an
  // earlier run is there when the defaults are tried on their own.
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  const std::string defaults = home + "/defaults";
  // The defaults allow the desktop. If an unreadable user's file were treated like a missing one,
  // the cases below would choose Desktop instead of the test card.
  std::ofstream(defaults) << "*grabDesktopImages: True\n";
  const std::string user = home + "/.xscreensaver";
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
    const char* reason;
  };
  // Each maker puts a different kind of thing at the same path. The FIFO matters most: opening one
  // for reading normally waits for a writer, and none comes here, so the reader has to look at the
  // type of the file before it waits on it.
  const Case cases[] = {
      {"LargerThanASettingsFile",
       [](const std::string& path) {
         std::ofstream file(path);
         file << "grabDesktopImages: False\n";
         // A line is 2 + 1022 + 1 = 1025 bytes, and 9 * 1024 of them make 9,446,400, past the
         // 8,388,608 bytes of 8 MB. The setting that says no comes first, so a reader that stopped
         // at the limit would have seen it but could not know what follows.
         const std::string comment = "! " + std::string(1022, 'x') + "\n";
         for (int line = 0; line < 9 * 1024; ++line) file << comment;
       },
       "cannot be read whole (larger than 8 MB)"},
      {"AFolder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
       "cannot be read (Is a directory)"},
      {"AFifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "cannot be read (not a regular file)"},
  };
  const char* savedHome = std::getenv("HOME");
  // Copied before setenv, which may overwrite or release the text that getenv pointed to. After
  // this line the pointer serves only to tell whether HOME was set at all.
  const std::string restoreHome = savedHome != nullptr ? savedHome : "";
  setenv("HOME", home.c_str(), 1);
  // Points the reader at the defaults written above in place of an installed file, so the result
  // does not depend on what the machine has.
  setenv("ZORVAN_XSCREENSAVER_DEFAULTS", defaults.c_str(), 1);
  // Without a file of the user's, the defaults decide.
  EXPECT_EQ(ChooseImageSource(ReadImageSettings()), ImageSource::Desktop);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(user);
    const ImageSettings settings = ReadImageSettings();
    EXPECT_EQ(ChooseImageSource(settings), ImageSource::TestCard);
    // Compared whole, not searched for: the reason starts with the full path and one space, then
    // the case's text, so a change of wording in the reader must be made here too.
    EXPECT_EQ(settings.unreadable, user + " " + c.reason);
    // remove_all takes a file, a folder and a FIFO alike. Without it the next mkdir or mkfifo
    // would fail because the path is taken.
    std::filesystem::remove_all(user);
  }
  unsetenv("ZORVAN_XSCREENSAVER_DEFAULTS");
  if (savedHome != nullptr) setenv("HOME", restoreHome.c_str(), 1);
}

// The daemon's window (-root with XSCREENSAVER_WINDOW), its settings' preview (-window-id) and
// a window with its screenshot follow the settings; what the user starts grabs the screen.
TEST(ImageSource, WhoseRunFollowsTheSettings) {
  struct Case {
    const char* request;
    bool windowSet, screenshot, under;
  };
  // The rows pair a request with its surroundings. -root counts only with the daemon's window or a
  // screenshot, while a window id is enough alone, in hexadecimal or decimal. "/p 32" needs the
  // screenshot. "/s" and "-window" stay outside even with the variable set, so the variable alone
  // must not decide.
  const Case cases[] = {
      {"-root", true, false, true},
      {"-root", false, false, false},
      {"-root", false, true, true},
      {"--window-id 0x20", false, false, true},
      {"-root -window-id 32", true, false, true},
      {"/p 32", false, false, false},
      {"/p 32", false, true, true},
      {"/s", true, false, false},
      {"-window", true, false, false},
      {"", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.request) + (c.windowSet ? " XSCREENSAVER_WINDOW" : "") +
                 (c.screenshot ? " screenshot" : ""));
    // The first word takes the place of argv[0], the program's name. An empty request adds nothing
    // after it, which tests a start with no arguments.
    std::vector<std::string> words{"zorvan"};
    std::istringstream stream(c.request);
    for (std::string word; stream >> word;) words.push_back(word);
    // Filled only once the list of words is complete. The pointers lead into the strings, and a
    // later push_back could move those strings and leave the pointers dangling.
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    HostOptions options;
    std::string error;
    ASSERT_TRUE(ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error))
        << error;
    EXPECT_EQ(UnderXScreenSaver(DisplayRequestOf(options), c.windowSet, c.screenshot), c.under);
  }
}

Picture Solid(int width, int height, std::uint32_t colour) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  // The width is widened before the product is formed, so the count is not computed in int. The
  // colour is 0x00RRGGBB, the layout that the checks below take apart by shifts.
  picture.pixels.assign(static_cast<std::size_t>(width) * height, colour);
  return picture;
}

// Where the fitted picture's colour is, as rows and columns [first, end): the rest must be black.
void ExpectPlaced(const Picture& fitted, std::uint32_t colour, int left, int top, int right,
                  int bottom) {
  for (int y = 0; y < fitted.height; ++y) {
    for (int x = 0; x < fitted.width; ++x) {
      const bool inside = x >= left && x < right && y >= top && y < bottom;
      // Pixels are stored row by row from the top, without padding between rows. The assertion
      // leaves this function at the first wrong pixel, so a misplaced picture gives one message
      // with its position and not thousands.
      const std::uint32_t pixel = fitted.pixels[static_cast<std::size_t>(y) * fitted.width + x];
      ASSERT_EQ(pixel, inside ? colour : 0u) << "at " << x << "," << y;
    }
  }
}

// The whole picture, its shape kept, in the middle; black around it.
TEST(ImageSource, FitKeepsTheShapeCentredOnBlack) {
  struct Case {
    const char* name;
    int width, height, screenWidth, screenHeight;
    int left, top, right, bottom;
  };
  // The smaller of the two scales counts, and the spare room is halved, rounding down. 40x20 on
  // 100x100 allows 2.5 and 5, so it becomes 100x50 with 25 rows above and below. 20x40 on 100x50
  // becomes 25x50; the spare 75 columns give a left edge of 37 and a right edge of 62. 800x200
  // shrinks to 100x25, from row 37 to row 62.
  const Case cases[] = {
      {"WideOnASquare", 40, 20, 100, 100, 0, 25, 100, 75},
      {"TallOnAWideScreen", 20, 40, 100, 50, 37, 0, 62, 50},
      {"LargerShrunk", 800, 200, 100, 100, 0, 37, 100, 62},
      {"SameSize", 64, 48, 64, 48, 0, 0, 64, 48},
      {"SameShape", 16, 9, 1280, 720, 0, 0, 1280, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture fitted =
        FitPicture(Solid(c.width, c.height, 0x00C08040), c.screenWidth, c.screenHeight);
    ASSERT_EQ(fitted.width, c.screenWidth);
    ASSERT_EQ(fitted.height, c.screenHeight);
    ExpectPlaced(fitted, 0x00C08040, c.left, c.top, c.right, c.bottom);
  }
  // The picture's parts stay where they were: left red, right blue, doubled in size.
  Picture halves = Solid(4, 2, 0x00FF0000);
  // With four pixels to a row, 2 and 3 are the right half of the first row, and 6 and 7 that of
  // the second.
  halves.pixels[2] = halves.pixels[3] = halves.pixels[6] = halves.pixels[7] = 0x000000FF;
  // Doubled, the picture is 8x4 and lies in rows 2 to 5 of 8. Row 3 is thus inside it and rows 0
  // and 7 are black. The edge pixels must keep their full colour, so scaling must not blend them
  // with the black outside.
  const Picture fitted = FitPicture(halves, 8, 8);
  EXPECT_EQ(fitted.pixels[0], 0u);                   // above the picture
  EXPECT_EQ(fitted.pixels[3 * 8 + 0], 0x00FF0000u);  // its left edge, not faded
  EXPECT_EQ(fitted.pixels[3 * 8 + 7], 0x000000FFu);  // its right edge
  EXPECT_EQ(fitted.pixels[7 * 8 + 3], 0u);           // below
  // At the same size it is the picture itself.
  Picture varied = Solid(5, 3, 0);
  for (std::size_t at = 0; at < varied.pixels.size(); ++at) {
    // The factor gives the 15 pixels different values, so a shift by one pixel or a blend of
    // neighbours would be noticed. The mask keeps the top byte zero as in other pictures here.
    varied.pixels[at] = static_cast<std::uint32_t>(at * 0x00110917u) & 0x00FFFFFF;
  }
  EXPECT_EQ(FitPicture(varied, 5, 3).pixels, varied.pixels);
}

bool WriteJpeg(const std::string& path, const Picture& picture) {
  // Baseline at the highest quality, to keep the colours near enough to the source for the narrow
  // tolerance used by the reading test.
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(picture, false, 100);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  // Flushed before the state is looked at, because a failed write may stay hidden in the stream's
  // buffer until then.
  return static_cast<bool>(file.flush());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(ImageSource, ReadsJpegAndRefusesABadOneWithAReason) {
  const std::string path = ScratchPath("green.jpg");
  ASSERT_TRUE(WriteJpeg(path, Solid(32, 16, 0x0020C040)));
  Picture picture;
  std::string error;
  ASSERT_TRUE(ReadPictureFile(path, picture, error)) << error;
  ASSERT_EQ(picture.width, 32);
  ASSERT_EQ(picture.height, 16);
  // Row 8, column 16: the centre of the 32x16 picture. JPEG is lossy even at quality 100, through
  // rounding and the change of colour space, so each channel may be off by up to 3.
  const std::uint32_t middle = picture.pixels[8 * 32 + 16];
  EXPECT_NEAR(static_cast<int>(middle >> 16), 0x20, 3);
  EXPECT_NEAR(static_cast<int>((middle >> 8) & 0xFF), 0xC0, 3);
  EXPECT_NEAR(static_cast<int>(middle & 0xFF), 0x40, 3);

  // Large and varied enough that half of it ends in the middle of its pixels' data.
  Picture varied = Solid(256, 128, 0);
  for (std::size_t at = 0; at < varied.pixels.size(); ++at) {
    varied.pixels[at] = static_cast<std::uint32_t>(at * 2654435761u) & 0x00FFFFFF;
  }
  const std::string large = ScratchPath("varied.jpg");
  ASSERT_TRUE(WriteJpeg(large, varied));
  const std::string whole = ReadWholeFile(large);
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  };
  // Four bytes hold the start mark and the first two bytes of what follows, so the header itself
  // is cut. In the last row the mark is right, but the byte after the third 0xFF is 'g', which
  // starts no known segment. That must be reported as malformed, not as truncated.
  const Case cases[] = {
      {"CutShort", whole.substr(0, whole.size() / 2), "truncated JPEG file"},
      {"HeaderOnly", whole.substr(0, 4), "truncated JPEG file"},
      {"NotAJpegAfterItsMark", std::string("\xFF\xD8\xFF", 3) + "garbage garbage",
       "malformed JPEG file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad = ScratchPath(std::string(c.name) + ".jpg");
    WriteBytes(bad, c.bytes);
    EXPECT_FALSE(ReadPictureFile(bad, picture, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // The reason is meant to fit one log line, so a message carrying a line break fails even when
    // its words are right.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Pictures that cannot be read are passed over for one that can; with none, one line says so.
TEST(ImageSource, TheFolderGivesAPictureThatReadsOrSaysWhyNone) {
  const std::string folder = ScratchPath("pictures");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((folder + "/deeper").c_str(), 0700), 0);
  WriteBytes(folder + "/empty.png", "");
  WriteBytes(folder + "/cut.png", std::string("\x89PNG\r\n\x1a\n", 8));
  WriteBytes(folder + "/text.ppm", "P6 not a picture");
  WriteBytes(folder + "/deeper/bad.JPG", std::string("\xFF\xD8\xFF\xE0", 4));
  WriteBytes(folder + "/notes.txt", "not looked at");
  ASSERT_EQ(mkfifo((folder + "/waits.png").c_str(), 0600), 0);  // would block a read
  ASSERT_EQ(mkdir((folder + "/folder.jpg").c_str(), 0700), 0);
  // A fixed seed makes the order in which the pictures are tried the same from run to run.
  std::mt19937 random(7);
  Picture picture;
  std::string failure;
  // Four files count as tried: empty.png, cut.png, text.ppm and deeper/bad.JPG. The last shows
  // that subfolders are searched and that the case of the ending does not matter. notes.txt is
  // left out by its ending, and the FIFO and folder.jpg because they are not regular files despite
  // theirs. Adding a file to this folder changes the number expected in the message.
  EXPECT_FALSE(PickFolderPicture(folder, random, picture, failure));
  EXPECT_NE(failure.find("none of the 4 pictures tried in imageDirectory \"" + folder +
                         "\" could be read"),
            std::string::npos)
      << failure;
  EXPECT_EQ(failure.find('\n'), std::string::npos) << failure;

  // One good picture among them is found, whatever the order tried.
  ASSERT_TRUE(WriteJpeg(folder + "/deeper/good.jpeg", Solid(8, 4, 0x00FFFFFF)));
  // Different seeds vary the order, so the good picture is reached after different numbers of bad
  // ones. A width of 8 identifies it, being the only one here that decodes.
  for (unsigned seed = 0; seed < 8; ++seed) {
    std::mt19937 again(seed);
    ASSERT_TRUE(PickFolderPicture(folder, again, picture, failure)) << failure;
    EXPECT_EQ(picture.width, 8);
  }

  // An empty folder and a missing one must give different reasons: the first was searched and held
  // no picture, the second could not be opened.
  const std::string none = ScratchPath("no-pictures");
  ASSERT_EQ(mkdir(none.c_str(), 0700), 0);
  EXPECT_FALSE(PickFolderPicture(none, random, picture, failure));
  EXPECT_NE(failure.find("no PNG, PPM or JPEG picture in imageDirectory"), std::string::npos)
      << failure;
  EXPECT_FALSE(PickFolderPicture(ScratchPath("missing"), random, picture, failure));
  EXPECT_NE(failure.find("cannot be read"), std::string::npos) << failure;

  // Past the time that the choice may take, the folder gives nothing: the test card stands in.
  std::mt19937 late(1);
  // The folder still holds good.jpeg, which the seeds above found, so only the time can make this
  // fail. The deadline is the present moment, already reached when the picking starts to look at
  // the clock.
  EXPECT_FALSE(PickFolderPicture(folder, late, picture, failure, std::chrono::steady_clock::now()));
  EXPECT_NE(failure.find("imageDirectory \"" + folder + "\""), std::string::npos) << failure;
  EXPECT_NE(failure.find("too long"), std::string::npos) << failure;
}

// A backend that must not be asked for the screen: the picture stands for it.
class NoScreen : public layer::Backend {
 public:
  // A size unlike those read in the test, so that the 640 checked at its end can only have come
  // through from this backend.
  int ScreenWidth() override { return 640; }
  int ScreenHeight() override { return 480; }
  // Records a failure without stopping the test, so a PictureScreen that passed the read on would
  // be caught even if its pixels came out right.
  void ReadScreen(int, int, int, int, std::uint32_t*) override { ADD_FAILURE() << "read"; }
  // The remaining methods are inert answers that exist because the interface has to be complete
  // before the class can be created.
  layer::SurfaceId CreateSurface(const layer::SurfaceSpec&) override { return 0; }
  void DestroySurface(layer::SurfaceId) override {}
  void ShowSurface(layer::SurfaceId, const std::uint32_t*, int, int) override {}
  std::uint32_t* LendSurfaceMemory(layer::SurfaceId, int, int) override { return nullptr; }
  void ShowSurfaceRows(layer::SurfaceId, const std::uint32_t*, int, int, int, int) override {}
  layer::DrawingMemory BeginDrawing(layer::SurfaceId) override { return {}; }
  void SetCursorVisible(bool) override {}
  layer::SurfaceId FindSurface(const std::string&, const std::string&) override { return 0; }
  void RaiseSurface(layer::SurfaceId) override {}
  bool PointerPosition(int&, int&) override { return false; }
  bool MonitorArea(int&, int&, int&, int&) override { return false; }
  void Pause(std::int64_t) override {}
  std::int64_t NowMilliseconds() override { return 0; }
  bool WaitEvent(std::int64_t, layer::Event&) override { return false; }
};

// A read of the screen gives the picture (or the test card) at the size read, in place of the
// screen.
TEST(ImageSource, ThePictureScreenStandsForTheScreen) {
  // Declared before the two PictureScreens, and so destroyed after them.
  NoScreen inner;
  // A picture without pixels is how the caller asks for the test card.
  PictureScreen card(inner, Picture{});
  // Filled with a value that neither picture has, so a pixel that the read leaves unwritten makes
  // the comparison fail.
  std::vector<std::uint32_t> read(120 * 90, 0xDEADBEEF);
  card.ReadScreen(0, 0, 120, 90, read.data());
  EXPECT_EQ(read, MakeTestCard(120, 90).pixels);

  PictureScreen picture(inner, Solid(40, 20, 0x00C08040));
  read.assign(100 * 100, 0xDEADBEEF);
  picture.ReadScreen(0, 0, 100, 100, read.data());
  EXPECT_EQ(read, FitPicture(Solid(40, 20, 0x00C08040), 100, 100).pixels);
  EXPECT_EQ(read[0], 0u);
  // Row 50, column 50. The 40x20 picture covers rows 25 to 74 here, so this pixel is inside it,
  // while the first pixel of the buffer is in the black above.
  EXPECT_EQ(read[50 * 100 + 50], 0x00C08040u);
  EXPECT_EQ(picture.ScreenWidth(), 640);
}

}  // namespace
