// zorvan --xscreensaver-setup's edit of a programs list: where Zorvan's entry goes, what counts
// as listed already, and that every other line stays as it was.
#include "platform/host/xscreensaver/xscreensaver_setup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/test_process.h"

namespace {

std::string Fixture(const std::string& name) {
  return ReadWholeFile(std::string(ZORVAN_HOST_FIXTURES) + "/" + name);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// A hand-written ~/.xscreensaver as XScreenSaver's settings leave it: comments, settings, a
// programs list over many lines with entries disabled by '-', and settings after it.
TEST(XScreenSaverSetup, AddsOneLineBeforeTheLastEntryOfARealFile) {
  const std::string original = Fixture("xscreensaver-home.txt");
  ASSERT_NE(original.find("xanalogtv"), std::string::npos);
  std::string edited;
  EXPECT_EQ(AddToPrograms(original, "", edited), ProgramsEdit::Added);
  const std::vector<std::string> before = Lines(original), after = Lines(edited);
  ASSERT_EQ(after.size(), before.size() + 1);
  std::size_t at = 0;
  while (at < before.size() && before[at] == after[at]) ++at;
  EXPECT_EQ(after[at], kXScreenSaverEntry);
  EXPECT_NE(before[at].find("xanalogtv -root"), std::string::npos) << before[at];
  for (std::size_t index = at; index < before.size(); ++index) {
    EXPECT_EQ(after[index + 1], before[index]);
  }
  // The second time finds it and changes nothing.
  std::string again;
  EXPECT_EQ(AddToPrograms(edited, "", again), ProgramsEdit::AlreadyListed);
  EXPECT_EQ(again, edited);
}

TEST(XScreenSaverSetup, ListsOfEveryShape) {
  const std::string entry = kXScreenSaverEntry;
  std::string last = entry;
  last.pop_back();
  struct Case {
    const char* name;
    std::string text;
    ProgramsEdit edit;
    std::string expected;  // for an edit
  };
  const Case cases[] = {
      {"AppDefaultsKey", "*programs: \\\n\tmaze -root \\n\\\n\tqix -root \\n\n*mode: one\n",
       ProgramsEdit::Added,
       "*programs: \\\n\tmaze -root \\n\\\n" + entry + "\n\tqix -root \\n\n*mode: one\n"},
      {"OneLine", "timeout: 1\nprograms: maze -root\nlock: False\n", ProgramsEdit::Added,
       "timeout: 1\nprograms: maze -root \\n\\\n" + last + "\nlock: False\n"},
      {"Empty", "programs:\nlock: False", ProgramsEdit::Added,
       "programs:\t\\\n" + last + "\nlock: False"},
      {"CommentNamingPrograms", "! programs: zorvan -root\nprograms: \\\n  a \\n\\\n  b \\n\n",
       ProgramsEdit::Added,
       "! programs: zorvan -root\nprograms: \\\n  a \\n\\\n" + entry + "\n  b \\n\n"},
      {"CommentEndingInABackslash", "! old: \\\nprograms: qix -root\n", ProgramsEdit::Added,
       "! old: \\\nprograms: qix -root \\n\\\n" + last + "\n"},
      {"ListedWithAVisual", "programs: \\\n  GL: zorvan -root \\n\\\n  qix -root \\n\n",
       ProgramsEdit::AlreadyListed, ""},
      {"ListedByPath", "programs: \\\n  /usr/libexec/xscreensaver/zorvan --root \\n\n",
       ProgramsEdit::AlreadyListed, ""},
      {"ListedDisabled", "programs: \\\n- GL: zorvan -root \\n\\\n  qix -root \\n\n",
       ProgramsEdit::ListedDisabled, ""},
      {"OtherNamesAreNotZorvan", "programs: \\\n  zorvanish -root \\n\\\n  xzorvan -root \\n\n",
       ProgramsEdit::Added,
       "programs: \\\n  zorvanish -root \\n\\\n" + entry + "\n  xzorvan -root \\n\n"},
      // Lines that end "\r\n" get lines that end so: a bare '\r' inside a line would make an
      // entry of its own, a hack with no name.
      {"CrlfList", "timeout: 1\r\nprograms: \\\r\n  a \\n\\\r\n  b \\n\r\nlock: False\r\n",
       ProgramsEdit::Added,
       "timeout: 1\r\nprograms: \\\r\n  a \\n\\\r\n" + entry + "\r\n  b \\n\r\nlock: False\r\n"},
      {"CrlfOneLine", "programs: qix -root\r\nlock: False\r\n", ProgramsEdit::Added,
       "programs: qix -root \\n\\\r\n" + last + "\r\nlock: False\r\n"},
      {"CrlfEmpty", "programs:\r\n", ProgramsEdit::Added, "programs:\t\\\r\n" + last + "\r\n"},
      // The daemon reads the last of two lists: that is the one edited, and the one that counts.
      {"TwoListsTheLastEdited",
       "programs: \\\n  a \\n\\\n  b \\n\nprograms: \\\n  c \\n\\\n  d \\n\n", ProgramsEdit::Added,
       "programs: \\\n  a \\n\\\n  b \\n\nprograms: \\\n  c \\n\\\n" + entry + "\n  d \\n\n"},
      {"TwoListsZorvanOnlyInTheFirst",
       "programs: \\\n  zorvan -root \\n\\\n  b \\n\n*programs: \\\n  c \\n\\\n  d \\n\n",
       ProgramsEdit::Added,
       "programs: \\\n  zorvan -root \\n\\\n  b \\n\n*programs: \\\n  c \\n\\\n" + entry +
           "\n  d \\n\n"},
      {"TwoListsZorvanInTheLast", "programs: a -root\nprograms: \\\n  zorvan -root \\n\n",
       ProgramsEdit::AlreadyListed, ""},
      // Entries end at their "\n", not at the end of a line: one that goes on over two lines
      // keeps both, Zorvan's line before the first.
      {"LastEntryOverTwoLines",
       "programs: \\\n  maze -root \\n\\\n  qix --root -segments 100 \\\n  -solid \\n\\\n\nlock: "
       "False\n",
       ProgramsEdit::Added,
       "programs: \\\n  maze -root \\n\\\n" + entry +
           "\n  qix --root -segments 100 \\\n  -solid \\n\\\n\nlock: False\n"},
      {"OnlyEntryOverTheKeyLine", "programs: qix -segments 100 \\\n -solid\n", ProgramsEdit::Added,
       "programs: qix -segments 100 \\\n -solid \\n\\\n" + last + "\n"},
      // The last entry starts after another's "\n" on its line: Zorvan's goes after it.
      {"LastEntryStartsInsideALine", "programs: \\\n  a \\n  b \\\n  -x \\n\n", ProgramsEdit::Added,
       "programs: \\\n  a \\n  b \\\n  -x \\n\\\n" + last + "\n"},
      // A list that would not read back as itself with Zorvan's entry is left as it was.
      {"ContinuedIntoTheEndOfTheFile", "programs: \\\n  a \\n\\", ProgramsEdit::NotUnderstood, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string edited;
    EXPECT_EQ(AddToPrograms(c.text, "", edited), c.edit);
    EXPECT_EQ(edited, c.edit == ProgramsEdit::Added ? c.expected : c.text);
    if (c.edit != ProgramsEdit::Added) continue;
    // Read back as the daemon reads it: the same entries, in order, and Zorvan's.
    std::vector<std::string> after = ProgramEntries(edited);
    const auto zorvan = std::find(after.begin(), after.end(), "zorvan --root");
    ASSERT_NE(zorvan, after.end());
    after.erase(zorvan);
    EXPECT_EQ(after, ProgramEntries(c.text));
  }
}

// Without a programs list XScreenSaver runs its defaults' list: the one added keeps it.
TEST(XScreenSaverSetup, AFileWithoutAListGetsTheDefaultsList) {
  const std::string defaults = ProgramsResource(Fixture("xscreensaver-app-defaults.txt"));
  ASSERT_EQ(defaults.rfind("programs:", 0), 0u) << defaults;
  EXPECT_NE(defaults.find("superquadrics --root"), std::string::npos);
  EXPECT_EQ(defaults.find("*mode"), std::string::npos);
  EXPECT_EQ(defaults.find("SuperQuadrics"), std::string::npos);

  const std::string settings = "# mine\ntimeout: 0:05:00\nlock: True";
  std::string edited;
  EXPECT_EQ(AddToPrograms(settings, defaults, edited), ProgramsEdit::AddedList);
  EXPECT_EQ(edited.rfind(settings + "\n\nprograms:", 0), 0u) << edited;
  const std::size_t zorvan = edited.find(kXScreenSaverEntry);
  ASSERT_NE(zorvan, std::string::npos) << edited;
  EXPECT_LT(edited.find("noseguy --root"), zorvan);
  EXPECT_GT(edited.find("squirtorus --root"), zorvan);
  std::string again;
  EXPECT_EQ(AddToPrograms(edited, defaults, again), ProgramsEdit::AlreadyListed);

  // No defaults: a list of Zorvan alone.
  EXPECT_EQ(AddToPrograms("", "", edited), ProgramsEdit::AddedList);
  std::string last = kXScreenSaverEntry;
  last.pop_back();
  EXPECT_EQ(edited, "programs:\t\\\n" + last + "\n");
  EXPECT_EQ(AddToPrograms(edited, "", again), ProgramsEdit::AlreadyListed);

  // A file whose lines end "\r\n" gets the list with its lines ending so.
  EXPECT_EQ(AddToPrograms("timeout: 0:05:00\r\nlock: True", defaults, edited),
            ProgramsEdit::AddedList);
  EXPECT_EQ(edited.rfind("timeout: 0:05:00\r\nlock: True\r\n\r\nprograms:", 0), 0u) << edited;
  for (std::size_t at = 0; at < edited.size(); ++at) {
    const bool lineFeedAlone = edited[at] == '\n' && (at == 0 || edited[at - 1] != '\r');
    const bool returnAlone =
        edited[at] == '\r' && (at + 1 == edited.size() || edited[at + 1] != '\n');
    ASSERT_FALSE(lineFeedAlone || returnAlone) << "a bare line end at " << at << " of " << edited;
  }
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The names in a folder that start with '.': a temporary file left behind.
int HiddenFilesIn(const std::string& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    count += entry.path().filename().string().front() == '.';
  }
  return count;
}

// What must not be replaced is refused at once, with a line that says why, and left as it was.
TEST(XScreenSaverSettingsFile, RefusesWhatItMustNotReplace) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& folder)> make;  // gives the path to edit
    std::string reason;                                          // part of the line
  };
  const Case cases[] = {
      {"Folder",
       [](const std::string& folder) {
         mkdir((folder + "/.xscreensaver").c_str(), 0700);
         return folder + "/.xscreensaver";
       },
       "(Is a directory)"},
      // Opened for reading, a FIFO would wait for a writer that never comes.
      {"Fifo",
       [](const std::string& folder) {
         mkfifo((folder + "/.xscreensaver").c_str(), 0600);
         return folder + "/.xscreensaver";
       },
       "it is a FIFO, not a settings file"},
      {"Device",
       [](const std::string& folder) {
         symlink("/dev/null", (folder + "/.xscreensaver").c_str());
         return folder + "/.xscreensaver";
       },
       "it is a device, not a settings file"},
      {"ReadOnly",
       [](const std::string& folder) {
         WriteText(folder + "/.xscreensaver", "programs: qix -root\n");
         chmod((folder + "/.xscreensaver").c_str(), 0444);
         return folder + "/.xscreensaver";
       },
       "is read-only (mode 0444)"},
      {"LinkToNothing",
       [](const std::string& folder) {
         symlink((folder + "/missing").c_str(), (folder + "/.xscreensaver").c_str());
         return folder + "/.xscreensaver";
       },
       "is a link to nothing that can be read"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = ScratchPath("refuses-" + std::to_string(index++));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string path = c.make(folder);
    struct stat before {};
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    // A FIFO opened for reading without care blocks: the read runs apart, with a bound.
    std::future<std::pair<bool, std::string>> read = std::async(std::launch::async, [&] {
      SettingsFile file;
      std::string reason;
      const bool opened = ReadSettingsFile(path, file, reason);
      return std::make_pair(opened, reason);
    });
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Free the reader that waits, so that the test ends.
      const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
      ADD_FAILURE() << "the read waits on " << path;
      if (writer >= 0) close(writer);
    }
    const auto [opened, reason] = read.get();
    EXPECT_FALSE(opened);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(HiddenFilesIn(folder), 1) << "only the .xscreensaver";
  }
}

// The file written is the one read: a change made meanwhile (by XScreenSaver's settings, say) is
// kept, not overwritten, whether the file was rewritten in place or replaced.
TEST(XScreenSaverSettingsFile, ACopyChangedSinceItWasReadIsNotOverwritten) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
  };
  const Case cases[] = {
      {"Appended",
       [](const std::string& path) { std::ofstream(path, std::ios::app) << "lock: True\n"; }},
      {"ReplacedWithAsLong",
       [](const std::string& path) {
         WriteText(path + ".new", "programs: xyz -root\n");
         std::rename((path + ".new").c_str(), path.c_str());
       }},
      {"Removed", [](const std::string& path) { std::remove(path.c_str()); }},
  };
  int index = 0;
  // Before the write, and at the last moment: after the file was last looked at, just before it
  // is replaced (XScreenSaver's settings take no lock that a writer could wait on).
  for (const bool lastMoment : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (lastMoment ? " at the last moment" : ""));
      const std::string folder = ScratchPath("changed-" + std::to_string(index++));
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
      const std::string path = folder + "/.xscreensaver";
      WriteText(path, "programs: qix -root\n");
      SettingsFile file;
      std::string reason;
      ASSERT_TRUE(ReadSettingsFile(path, file, reason)) << reason;
      bool present = false;
      std::string changed;
      const auto change = [&] {
        c.change(path);
        present = access(path.c_str(), F_OK) == 0;
        changed = present ? ReadWholeFile(path) : "";
      };
      if (!lastMoment) change();
      EXPECT_EQ(WriteSettingsFile(file, "edited\n", reason,
                                  lastMoment ? std::function<void()>(change) : nullptr),
                SettingsWrite::ChangedSinceRead);
      EXPECT_EQ(access(path.c_str(), F_OK) == 0, present);
      EXPECT_EQ(present ? ReadWholeFile(path) : "", changed);
      EXPECT_EQ(HiddenFilesIn(folder), present ? 1 : 0);
    }
  }
  // A file made where there was none, at the last moment, is not overwritten either.
  const std::string folder = ScratchPath("made-meanwhile");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string path = folder + "/.xscreensaver";
  SettingsFile file;
  std::string reason;
  ASSERT_TRUE(ReadSettingsFile(path, file, reason)) << reason;
  ASSERT_FALSE(file.exists);
  EXPECT_EQ(WriteSettingsFile(file, "edited\n", reason,
                              [&] { WriteText(path, "programs: xyz -root\n"); }),
            SettingsWrite::ChangedSinceRead);
  EXPECT_EQ(ReadWholeFile(path), "programs: xyz -root\n");
  EXPECT_EQ(HiddenFilesIn(folder), 1);
}

// An edit keeps the file's mode, and a new file takes the umask's; a file that appears where
// there was none is not overwritten either.
TEST(XScreenSaverSettingsFile, WritesWithTheFilesModeOrANewFilesOwn) {
  const std::string folder = ScratchPath("modes");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string path = folder + "/.xscreensaver";
  WriteText(path, "programs: qix -root\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  SettingsFile file;
  std::string reason;
  ASSERT_TRUE(ReadSettingsFile(path, file, reason)) << reason;
  EXPECT_TRUE(file.exists);
  EXPECT_EQ(file.text, "programs: qix -root\n");
  ASSERT_EQ(WriteSettingsFile(file, "edited\n", reason), SettingsWrite::Written) << reason;
  EXPECT_EQ(ReadWholeFile(path), "edited\n");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_EQ(HiddenFilesIn(folder), 1);

  const std::string fresh = folder + "/new";
  const mode_t mask = umask(027);
  SettingsFile none;
  ASSERT_TRUE(ReadSettingsFile(fresh, none, reason)) << reason;
  umask(mask);
  EXPECT_FALSE(none.exists);
  ASSERT_EQ(WriteSettingsFile(none, "made\n", reason), SettingsWrite::Written) << reason;
  ASSERT_EQ(stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  SettingsFile late;
  const std::string other = folder + "/other";
  ASSERT_TRUE(ReadSettingsFile(other, late, reason)) << reason;
  WriteText(other, "theirs\n");
  EXPECT_EQ(WriteSettingsFile(late, "mine\n", reason), SettingsWrite::ChangedSinceRead);
  EXPECT_EQ(ReadWholeFile(other), "theirs\n");
}

}  // namespace
