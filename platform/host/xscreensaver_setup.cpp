// Editing ~/.xscreensaver's programs list line by line, leaving every other line as it was.
#include "platform/host/xscreensaver_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/output_file.h"

// Edits the text of ~/.xscreensaver as a vector of physical lines, so that untouched lines are
// joined again exactly as they were read. RunXScreenSaverSetup reads the file and a fallback list
// from XScreenSaver's defaults, AddToPrograms works out the new text in memory, and the file is
// written only when an entry or a list was added. FindPrograms yields a Resource of indexes,
// through which Entries looks for an existing zorvan and InsertEntry places the new line. Those
// indexes fit just the vector they were found in, and go stale once a line is inserted.
const char kXScreenSaverEntry[] = "                zorvan --root                   \\n\\";

namespace {

// Where Debian's xscreensaver keeps its defaults; ZORVAN_XSCREENSAVER_DEFAULTS names another.
const char* const kDefaultsFiles[] = {
    "/etc/X11/app-defaults/XScreenSaver",
    "/etc/X11/app-defaults/XScreenSaver-nogl",
    "/usr/share/X11/app-defaults/XScreenSaver",
};

// A '\r' stays at the end of its line, for Join to put back. A final newline adds no empty line:
// "a\nb\n" and "a\nb" both give two lines, so whoever joins them must know which it was.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A '\r' after the backslash is ignored, so files with "\r\n" endings continue too. A space after
// the backslash ends the resource. For an empty line find_last_not_of gives npos, and npos + 1
// wraps to 0, which leaves an empty string.
bool Continues(const std::string& line) {
  const std::string trimmed = line.substr(0, line.find_last_not_of("\r") + 1);
  return !trimmed.empty() && trimmed.back() == '\\';
}

// A resource of the text: its first and last lines.
struct Resource {
  // Both are inclusive indexes into the line vector; they are equal for a list held on one line.
  std::size_t first = 0, last = 0;
  // An offset into the untrimmed first line, so the value starts at colon + 1.
  std::size_t colon = 0;  // where the key ends on the first line
};

// The programs resource, written "programs:", "*programs:" or "xscreensaver.programs:".
bool FindPrograms(const std::vector<std::string>& lines, Resource& found) {
  for (std::size_t index = 0; index < lines.size(); ++index) {
    // A comment ends with its line, whatever it ends with; a resource may continue.
    const std::string trimmed = Trim(lines[index]);
    if (trimmed.empty() || trimmed[0] == '!' || trimmed[0] == '#') continue;
    // The loop below moves index to the resource's last line, so continuation lines are never
    // taken for keys, even when they hold a colon such as "GL: name".
    const std::size_t start = index;
    while (index + 1 < lines.size() && Continues(lines[index])) ++index;
    const std::string& line = lines[start];
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = Trim(line.substr(0, colon));
    // At most one prefix is removed, and the rest must match exactly: "*programs" and
    // "XScreenSaver.programs" both become "programs", while "*foo.programs" becomes "foo.programs"
    // and is passed over.
    for (const char* prefix :
         {"xscreensaver.", "XScreenSaver.", "xscreensaver*", "XScreenSaver*", "*"}) {
      if (key.rfind(prefix, 0) == 0) {
        key = key.substr(std::strlen(prefix));
        break;
      }
    }
    if (key != "programs") continue;
    found.first = start;
    found.last = index;
    found.colon = colon;
    return true;
  }
  return false;
}

// One physical line's entries text: without the key, the continuation and the "\n" separators.
std::string EntryText(const std::string& line) {
  // A line holding nothing but "\n\" comes out empty, which is how InsertEntry recognises lines at
  // the list's end that carry no entry.
  std::string text = line.substr(0, line.find_last_not_of("\r") + 1);
  if (!text.empty() && text.back() == '\\') text.pop_back();
  std::size_t at = 0;
  while ((at = text.find("\\n", at)) != std::string::npos) text.replace(at, 2, " ");
  return Trim(text);
}

// Whether an entry ("[-] [visual:] program args") runs zorvan; `disabled` tells its '-'.
bool NamesZorvan(std::string entry, bool& disabled) {
  // Example: "- GL: /usr/bin/zorvan --root" sets disabled and leaves "GL: /usr/bin/zorvan --root",
  // then loses the visual, then the arguments, then the folder, and "zorvan" remains. `disabled`
  // is also set for other programs' entries, so it tells something about zorvan only when the
  // result is true.
  entry = Trim(entry);
  disabled = !entry.empty() && entry[0] == '-';
  if (disabled) entry = Trim(entry.substr(1));
  const std::size_t colon = entry.find(':');
  const std::size_t space = entry.find_first_of(" \t");
  // A colon is a visual's only when it comes before the first blank; in "foo -display :0" it
  // belongs to an argument and the entry stays whole.
  if (colon != std::string::npos && (space == std::string::npos || colon < space)) {
    entry = Trim(entry.substr(colon + 1));
  }
  std::string program = entry.substr(0, entry.find_first_of(" \t"));
  const std::size_t slash = program.rfind('/');
  if (slash != std::string::npos) program = program.substr(slash + 1);
  return program == "zorvan";
}

// The entries of the resource, split at their "\n" separators.
std::vector<std::string> Entries(const std::vector<std::string>& lines, const Resource& resource) {
  // The physical lines are glued together first, because an entry may run over several lines and
  // one line may hold several entries.
  std::string value;
  for (std::size_t index = resource.first; index <= resource.last; ++index) {
    std::string line =
        index == resource.first ? lines[index].substr(resource.colon + 1) : lines[index];
    line = line.substr(0, line.find_last_not_of('\r') + 1);
    if (!line.empty() && line.back() == '\\') line.pop_back();
    value += line;
  }
  std::vector<std::string> entries;
  std::size_t start = 0;
  for (;;) {
    // This looks for the two characters backslash and 'n' as written in the file, not for a
    // newline.
    const std::size_t end = value.find("\\n", start);
    const std::string entry =
        Trim(value.substr(start, end == std::string::npos ? end : end - start));
    // Empty pieces come from a separator at the start or end of the value, or from two in a row;
    // they are not entries.
    if (!entry.empty()) entries.push_back(entry);
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return entries;
}

// Each line gets a "\n" and the last one is taken off again when finalNewline is false, so the
// edit does not add a newline to a file that ended without one.
std::string Join(const std::vector<std::string>& lines, bool finalNewline) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  if (!finalNewline && !text.empty()) text.pop_back();
  return text;
}

// Puts the entry before the list's last one; a list on one line gets it after that line.
void InsertEntry(std::vector<std::string>& lines, const Resource& resource) {
  // Trailing lines without an entry are stepped over, so that the new one goes before a real
  // entry. The walk stops at the key's line, which is never tested itself.
  std::size_t lastEntry = resource.last;
  while (lastEntry > resource.first && EntryText(lines[lastEntry]).empty()) --lastEntry;
  if (lastEntry > resource.first) {
    // The new line brings its own separator and continuation, so the old last entry follows it
    // unchanged and still ends the list.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastEntry), kXScreenSaverEntry);
    return;
  }
  // The whole list is on the key's line: it must now continue onto the entry, which ends it.
  std::string& keyLine = lines[resource.first];
  const bool empty = Trim(keyLine.substr(resource.colon + 1)).empty();
  // "programs: foo" becomes "programs: foo \n\", with a separator to keep foo apart from the new
  // entry. An empty "programs:" needs just the continuation, as there is no entry to separate.
  keyLine += empty ? "\t\\" : " \\n\\";
  std::string entry = kXScreenSaverEntry;
  entry.pop_back();  // the last entry ends with its "\n" alone
  // keyLine must not be used after this: the insertion may move the vector's strings and leave the
  // reference dangling.
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(resource.first + 1), entry);
}

// On failure `code` holds the errno value, which lets the caller tell a missing file (ENOENT) from
// one that cannot be read. `text` may then hold part of the file and must not be used as its
// content.
bool ReadWholeFile(const std::string& path, std::string& text, int& code) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    code = errno;
    return false;
  }
  char buffer[8192];
  std::size_t got = 0;
  text.clear();
  // A preferences file is small; anything past a few megabytes is not one.
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < (8u << 20)) {
    text.append(buffer, got);
  }
  // The error is taken before fclose, which may change errno.
  code = std::ferror(file) ? errno : 0;
  std::fclose(file);
  // The loop stops once 8 MiB are held, so reaching that size counts as too large. Failing here
  // keeps a cut-off text from being edited and written back over the whole file.
  if (code == 0 && text.size() >= (8u << 20)) code = EFBIG;
  return code == 0;
}

}  // namespace

std::string ProgramsResource(const std::string& text) {
  std::vector<std::string> lines = SplitLines(text);
  Resource resource;
  if (!FindPrograms(lines, resource)) return {};
  std::vector<std::string> own(lines.begin() + static_cast<std::ptrdiff_t>(resource.first),
                               lines.begin() + static_cast<std::ptrdiff_t>(resource.last + 1));
  // The key is replaced and all after the colon is kept: "*programs:\tfoo" becomes
  // "programs:\tfoo". The offset still holds because own[0] is a copy of the line it was measured
  // on.
  own[0] = "programs:" + own[0].substr(resource.colon + 1);
  return Join(own, true);
}

ProgramsEdit AddToPrograms(const std::string& text, const std::string& defaultPrograms,
                           std::string& edited) {
  std::vector<std::string> lines = SplitLines(text);
  Resource resource;
  if (FindPrograms(lines, resource)) {
    bool anyDisabled = false;
    // The whole list is looked through before zorvan is reported as disabled, since an enabled
    // entry further down takes precedence over a disabled one.
    for (const std::string& entry : Entries(lines, resource)) {
      bool disabled = false;
      if (!NamesZorvan(entry, disabled)) continue;
      if (!disabled) {
        edited = text;
        return ProgramsEdit::AlreadyListed;
      }
      anyDisabled = true;
    }
    if (anyDisabled) {
      edited = text;
      return ProgramsEdit::ListedDisabled;
    }
    InsertEntry(lines, resource);
    edited = Join(lines, text.empty() || text.back() == '\n');
    return ProgramsEdit::Added;
  }
  // No list: XScreenSaver runs its defaults' list, which the new one must keep.
  std::string list = defaultPrograms.empty() ? "programs:\n" : defaultPrograms;
  std::vector<std::string> listLines = SplitLines(list);
  Resource listResource;
  // The result is not checked, so defaultPrograms must be empty or hold a programs resource.
  // ProgramsResource returns just that, and the "programs:" stand-alone line is found as well.
  FindPrograms(listLines, listResource);
  bool disabled = false;
  bool listed = false;
  for (const std::string& entry : Entries(listLines, listResource))
    listed |= NamesZorvan(entry, disabled);
  // Defaults that name zorvan already, disabled or not, are taken over without a second entry; the
  // result is AddedList all the same.
  if (!listed) InsertEntry(listLines, listResource);
  edited = text;
  // The first newline ends an unfinished last line, so that the new key starts a line of its own;
  // the second leaves a blank line between. An empty text gets neither.
  if (!edited.empty() && edited.back() != '\n') edited += '\n';
  if (!edited.empty()) edited += '\n';
  edited += Join(listLines, true);
  return ProgramsEdit::AddedList;
}

int RunXScreenSaverSetup() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return Fail(kExitHostError, "HOME is not set: no ~/.xscreensaver to set up");
  }
  const std::string path = std::string(home) + "/.xscreensaver";
  std::string text;
  int code = 0;
  const bool exists = ReadWholeFile(path, text, code);
  // A missing file is the normal first run and goes on with an empty text. Any other error stops
  // here, before a file whose content is unknown could be replaced.
  if (!exists && code != ENOENT) {
    return Fail(kExitHostError, "cannot read " + path + " (" + std::strerror(code) + ")");
  }

  // The defaults' programs list, for a file that has none.
  std::string defaultsPath, defaultPrograms;
  std::vector<std::string> candidates;
  if (const char* chosen = std::getenv("ZORVAN_XSCREENSAVER_DEFAULTS")) {
    // The variable's file replaces the built-in ones instead of being tried before them. Either
    // way candidates has at least one element, which the messages using candidates.front() rely
    // on.
    candidates.push_back(chosen);
  } else {
    candidates.assign(std::begin(kDefaultsFiles), std::end(kDefaultsFiles));
  }
  for (const std::string& candidate : candidates) {
    std::string defaults;
    int ignored = 0;
    if (!ReadWholeFile(candidate, defaults, ignored)) continue;
    defaultPrograms = ProgramsResource(defaults);
    // A defaults file without a programs list is passed over like an unreadable one, so the next
    // candidate gets its turn.
    if (defaultPrograms.empty()) continue;
    defaultsPath = candidate;
    break;
  }

  std::string edited;
  std::string header;
  if (!exists) {
    header =
        "# XScreenSaver Preferences File\n"
        "# Made by zorvan --xscreensaver-setup: the programs list of " +
        (defaultsPath.empty() ? std::string("zorvan alone")
                              : "XScreenSaver's defaults (" + defaultsPath + ") with zorvan") +
        ".\n# The other settings are XScreenSaver's defaults until its settings change them.\n\n";
  }
  const ProgramsEdit edit = AddToPrograms(text, defaultPrograms, edited);
  // The header goes on after the edit, so AddToPrograms sees an empty text and puts the list at
  // its very start.
  if (!exists) edited = header + edited;
  std::string said;
  switch (edit) {
    case ProgramsEdit::AlreadyListed:
      said = path + " lists zorvan already: nothing changed";
      break;
    case ProgramsEdit::ListedDisabled:
      said = path +
             " lists zorvan, disabled (its line starts with '-'): nothing changed; XScreenSaver's "
             "settings enable it";
      break;
    case ProgramsEdit::Added:
      said = "added zorvan --root to the programs list of " + path;
      break;
    case ProgramsEdit::AddedList:
      if (!exists && !defaultsPath.empty()) {
        said = "made " + path + " from XScreenSaver's defaults (" + defaultsPath +
               ") with zorvan --root in its programs list";
      } else if (!exists) {
        said = "made " + path +
               " with a programs list of zorvan --root alone: XScreenSaver's defaults were not "
               "found (" +
               candidates.front() + ")";
      } else if (!defaultsPath.empty()) {
        said = "added a programs list to " + path + ": XScreenSaver's defaults (" + defaultsPath +
               ") with zorvan --root";
      } else {
        said = "added a programs list of zorvan --root alone to " + path +
               ": XScreenSaver's defaults were not found (" + candidates.front() + ")";
      }
      break;
  }
  if (edit == ProgramsEdit::AlreadyListed || edit == ProgramsEdit::ListedDisabled) {
    std::printf("%s: %s\n", kProgramName, said.c_str());
  } else {
    // Success is printed after Commit has succeeded, so a failed write never follows a message
    // that says the entry was added.
    OutputFile file;
    std::string reason;
    if (!file.Open(path, reason))
      return Fail(kExitHostError, "cannot write " + path + " (" + reason + ")");
    std::fwrite(edited.data(), 1, edited.size(), file.Stream());
    if (!file.Commit(reason))
      return Fail(kExitHostError, "cannot write " + path + " (" + reason + ")");
    std::printf("%s: %s\n", kProgramName, said.c_str());
    std::printf(
        "%s: XScreenSaver's settings (xscreensaver-settings) now list Zorvan; "
        "xscreensaver-command -restart makes a running daemon read the file again\n",
        kProgramName);
  }
  if (geteuid() == 0) {
    std::printf("%s: note: the XScreenSaver daemon does not start hacks for root\n", kProgramName);
  }
  std::string reason;
  // Output is buffered, so a failed write may show up only at this flush. The settings file may
  // already have been changed when this error is returned.
  if (!FlushStandardOutput(reason)) {
    return Fail(kExitHostError, "cannot write to standard output (" + reason + ")");
  }
  return 0;
}
