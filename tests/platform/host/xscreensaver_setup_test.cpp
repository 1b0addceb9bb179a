// zorvan --xscreensaver-setup's edit of a programs list: where Zorvan's entry goes, what counts
// as listed already, and that every other line stays as it was.
#include "platform/host/xscreensaver_setup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Fixture(const std::string& name) {
  std::ifstream file(std::string(ZORVAN_HOST_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string edited;
    EXPECT_EQ(AddToPrograms(c.text, "", edited), c.edit);
    EXPECT_EQ(edited, c.edit == ProgramsEdit::Added ? c.expected : c.text);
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
}

}  // namespace
