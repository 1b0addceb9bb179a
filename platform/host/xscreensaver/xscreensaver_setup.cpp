// Editing ~/.xscreensaver's programs list line by line, leaving every other line as it was.
#include "platform/host/xscreensaver/xscreensaver_setup.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/host/options/host.h"
#include "platform/host/pictures/temporary_file.h"
#include "platform/host/xscreensaver/xscreensaver_settings.h"
#include "platform/layer/termination.h"

const char kXScreenSaverEntry[] = "                zorvan --root                   \\n\\";

namespace {

bool FindPrograms(const std::vector<std::string>& lines, ResourceSpan& found) {
  return FindResource(lines, "programs", found);
}

// Whether an entry ("[-] [visual:] program args") runs zorvan; `disabled` tells its '-'.
bool NamesZorvan(std::string entry, bool& disabled) {
  entry = TrimResourceText(entry);
  disabled = !entry.empty() && entry[0] == '-';
  if (disabled) entry = TrimResourceText(entry.substr(1));
  const std::size_t colon = entry.find(':');
  const std::size_t space = entry.find_first_of(" \t");
  if (colon != std::string::npos && (space == std::string::npos || colon < space)) {
    entry = TrimResourceText(entry.substr(colon + 1));
  }
  std::string program = entry.substr(0, entry.find_first_of(" \t"));
  const std::size_t slash = program.rfind('/');
  if (slash != std::string::npos) program = program.substr(slash + 1);
  return program == "zorvan";
}

// The entries of the resource, split at their "\\n" separators.
std::vector<std::string> Entries(const std::vector<std::string>& lines,
                                 const ResourceSpan& resource) {
  const std::string value = ResourceValue(lines, resource);
  std::vector<std::string> entries;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = value.find("\\n", start);
    const std::string entry =
        TrimResourceText(value.substr(start, end == std::string::npos ? end : end - start));
    if (!entry.empty()) entries.push_back(entry);
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return entries;
}

std::string Join(const std::vector<std::string>& lines, bool finalNewline) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  if (!finalNewline && !text.empty()) text.pop_back();
  return text;
}

// The line end of the text's lines: "\r" when its first line ends "\r\n", else none.
std::string CarriageReturnOf(const std::vector<std::string>& lines) {
  return !lines.empty() && !lines.front().empty() && lines.front().back() == '\r' ? "\r" : "";
}

// The resource's value as the daemon joins its lines, and where each line's part of it starts.
struct JoinedValue {
  std::string text;
  std::vector<std::size_t> lineStarts;  // for the lines from the key's on
};

JoinedValue JoinResource(const std::vector<std::string>& lines, const ResourceSpan& resource) {
  JoinedValue joined;
  for (std::size_t index = resource.first; index <= resource.last; ++index) {
    std::string piece =
        index == resource.first ? lines[index].substr(resource.colon + 1) : lines[index];
    piece = piece.substr(0, piece.find_last_not_of('\r') + 1);
    if (index < resource.last && !piece.empty() && piece.back() == '\\') piece.pop_back();
    joined.lineStarts.push_back(joined.text.size());
    joined.text += piece;
  }
  return joined;
}

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

// Where the list's last entry starts in the joined value; npos for an empty list.
std::size_t LastEntryStart(const std::string& value) {
  std::size_t last = std::string::npos;
  for (std::size_t start = 0;;) {
    const std::size_t end = value.find("\\n", start);
    const std::string entry = value.substr(start, end == std::string::npos ? end : end - start);
    if (!IsBlank(entry)) last = start + entry.find_first_not_of(" \t");
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return last;
}

// Puts the entry before the list's last one when that one starts a line of its own (every line
// of the list then stays as it was); else after it, the list's last line continuing onto the
// entry. The lines added end as the key's line does.
void PlaceEntry(std::vector<std::string>& lines, const ResourceSpan& resource) {
  const std::string& keyLine = lines[resource.first];
  const std::string cr = !keyLine.empty() && keyLine.back() == '\r' ? "\r" : "";
  const JoinedValue joined = JoinResource(lines, resource);
  const std::size_t lastStart = LastEntryStart(joined.text);
  if (lastStart != std::string::npos) {
    std::size_t line = joined.lineStarts.size() - 1;
    while (joined.lineStarts[line] > lastStart) --line;
    const std::size_t lineStart = joined.lineStarts[line];
    if (line > 0 && IsBlank(joined.text.substr(lineStart, lastStart - lineStart))) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(resource.first + line),
                   kXScreenSaverEntry + cr);
      return;
    }
  }
  // The list's last line must now continue onto the entry, which ends the list.
  std::string& lastLine = lines[resource.last];
  if (!lastLine.empty() && lastLine.back() == '\r') lastLine.pop_back();
  if (!lastLine.empty() && lastLine.back() == '\\') lastLine.pop_back();  // continued into nothing
  const std::string value = TrimResourceText(joined.text);
  const bool separated = value.size() >= 2 && value.compare(value.size() - 2, 2, "\\n") == 0;
  lastLine += std::string(lastStart == std::string::npos ? "\t"
                          : separated                    ? ""
                                                         : " \\n") +
              "\\" + cr;
  std::string entry = kXScreenSaverEntry;
  entry.pop_back();  // the last entry ends with its "\n" alone
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(resource.last + 1), entry + cr);
}

// Whether `after` holds the entries of `before` in their order with Zorvan's among them.
bool EntriesKeptWithZorvan(const std::vector<std::string>& before,
                           const std::vector<std::string>& after) {
  if (after.size() != before.size() + 1) return false;
  for (std::size_t added = 0; added < after.size(); ++added) {
    bool disabled = false;
    if (!NamesZorvan(after[added], disabled) || disabled) continue;
    std::vector<std::string> others = after;
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(added));
    if (others == before) return true;
  }
  return false;
}

// Places the entry and checks the list that results: false, with `lines` as they were, when the
// list read back is not the one before with Zorvan's entry added.
bool InsertEntry(std::vector<std::string>& lines, const ResourceSpan& resource) {
  const std::vector<std::string> before = Entries(lines, resource);
  std::vector<std::string> edited = lines;
  PlaceEntry(edited, resource);
  ResourceSpan placed;
  if (!FindPrograms(edited, placed) || placed.first != resource.first ||
      !EntriesKeptWithZorvan(before, Entries(edited, placed))) {
    return false;
  }
  lines = std::move(edited);
  return true;
}

// A user's name for a message: the login name, else the number.
std::string UserName(uid_t user) {
  if (const passwd* entry = getpwuid(user)) return entry->pw_name;
  return "user " + std::to_string(user);
}

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Whether `user` may write the file or folder `info` by its permission bits (root by its own
// bits too: a file made read-only stays so).
bool UserMayWrite(uid_t user, const struct stat& info) {
  if (info.st_uid == user) return (info.st_mode & S_IWUSR) != 0;
  bool inGroup = false;
  if (const passwd* entry = getpwuid(user)) {
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(entry->pw_name, entry->pw_gid, groups.data(), &count) < 0) {
      groups.resize(static_cast<std::size_t>(count));
      getgrouplist(entry->pw_name, entry->pw_gid, groups.data(), &count);
    }
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    inGroup = std::find(groups.begin(), groups.end(), info.st_gid) != groups.end();
  }
  if (inGroup) return (info.st_mode & S_IWGRP) != 0;
  return (info.st_mode & S_IWOTH) != 0;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameIn(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

bool SameFile(const struct stat& read, const struct stat& now) {
  return read.st_dev == now.st_dev && read.st_ino == now.st_ino && read.st_size == now.st_size &&
         read.st_mtim.tv_sec == now.st_mtim.tv_sec && read.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
}

// Whether what stands at the file's name now is what was read (or, for a new file, nothing).
bool StillAsRead(const SettingsFile& file) {
  struct stat now {};
  if (fstatat(file.folder, file.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    return !file.exists && errno == ENOENT;
  }
  return file.exists && SameFile(file.info, now);
}

bool WriteAll(int descriptor, const std::string& text, int& code) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(descriptor, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      code = wrote < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

SettingsFile::~SettingsFile() {
  if (folder >= 0) close(folder);
}

bool ReadSettingsFile(const std::string& path, SettingsFile& file, std::string& reason) {
  if (file.folder >= 0) close(file.folder);
  file.folder = -1;
  file.path = file.target = path;
  file.exists = false;
  file.text.clear();
  const uid_t self = geteuid();

  struct stat link {};
  const bool isLink = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  if (isLink) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
      reason = path + " is a link to nothing that can be read (" + std::strerror(errno) + ")";
      return false;
    }
    file.target = resolved;
  }
  const std::string folderPath = FolderOf(file.target);
  file.name = NameIn(file.target);
  file.folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat folderInfo {};
  if (file.folder < 0 || fstat(file.folder, &folderInfo) != 0) {
    reason = "cannot read " + path + " (" + std::strerror(errno) + ")";
    return false;
  }

  // Not blocking on a FIFO or a device, and not following a link put in the file's place since.
  const int descriptor = openat(file.folder, file.name.c_str(),
                                O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0 && (errno != ENOENT || isLink)) {
    reason = "cannot read " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  if (descriptor >= 0) {
    file.exists = true;
    int code = 0;
    bool read = fstat(descriptor, &file.info) == 0;
    if (!read) {
      code = errno;
    } else if (S_ISDIR(file.info.st_mode)) {
      read = false;
      code = EISDIR;
    } else if (!S_ISREG(file.info.st_mode)) {
      close(descriptor);
      reason = "cannot read " + path + ": it is " + KindOf(file.info.st_mode) +
               ", not a settings file; nothing changed";
      return false;
    } else {
      read = ReadDescriptorText(descriptor, file.text, code);
    }
    close(descriptor);
    if (!read) {
      reason = "cannot read " + path + " (" + std::strerror(code) + ")";
      return false;
    }
  }

  // A link is followed only to a file that its owner could have replaced themselves.
  if (isLink && (!UserMayWrite(link.st_uid, file.info) || !UserMayWrite(link.st_uid, folderInfo))) {
    reason = path + " is a link to " + file.target + ", which the link's owner (" +
             UserName(link.st_uid) + ") may not replace: not followed, nothing changed";
    return false;
  }
  // The new file is its owner's as the old one was. Root writes as the owner; anyone else could
  // not give the file back to another owner, and would take it.
  if (file.exists) {
    file.owner = file.info.st_uid;
    file.group = file.info.st_gid;
    file.mode = file.info.st_mode & 07777;
    if (self != 0 && file.owner != self) {
      reason = file.target + " belongs to " + UserName(file.owner) +
               ": replacing it would make it " + UserName(self) + "'s; nothing changed";
      return false;
    }
    if (!UserMayWrite(file.owner, file.info)) {
      reason = file.target + " is read-only (mode " + ModeText(file.mode) +
               "): nothing changed; make it writable (chmod u+w) to let zorvan edit it";
      return false;
    }
  } else {
    // A new file in another user's folder (root setting up a user's home) is that user's.
    const mode_t mask = umask(0);
    umask(mask);
    file.owner = self == 0 ? folderInfo.st_uid : self;
    file.group = self == 0 ? folderInfo.st_gid : getegid();
    file.mode = 0666 & ~mask;
  }
  if (!UserMayWrite(file.owner, folderInfo)) {
    reason = "cannot write " + file.target + ": its folder " + folderPath + " is not writable by " +
             UserName(file.owner) + "; nothing changed";
    return false;
  }
  return true;
}

namespace {

// Puts the temporary in the file's place only while the file is the one read. Where the file
// system can, the two are exchanged in one step and what was taken out is looked at: a change
// that came at the last moment is put back, and reported. False with errno (EAGAIN for a change).
bool ReplaceIfUnchanged(const SettingsFile& file, TemporaryFile& temporary) {
  termination::HeldSignals held;
  if (!file.exists) {
    // Nothing stood there: the name is taken only if nothing stands there still.
    if (renameat2(file.folder, temporary.Name().c_str(), file.folder, file.name.c_str(),
                  RENAME_NOREPLACE) == 0) {
      temporary.Placed();
      return true;
    }
    if (errno == EEXIST) errno = EAGAIN;
    if (errno != EINVAL && errno != ENOSYS) return false;
  } else {
    if (renameat2(file.folder, temporary.Name().c_str(), file.folder, file.name.c_str(),
                  RENAME_EXCHANGE) == 0) {
      struct stat displaced {};
      if (fstatat(file.folder, temporary.Name().c_str(), &displaced, AT_SYMLINK_NOFOLLOW) == 0 &&
          SameFile(file.info, displaced)) {
        temporary.Remove();  // the file as read, now under the temporary's name
        return true;
      }
      // Another program's file: back in its place, ours taken out again. Should that fail, their
      // file stays under the temporary's name rather than be removed with it.
      if (renameat2(file.folder, temporary.Name().c_str(), file.folder, file.name.c_str(),
                    RENAME_EXCHANGE) != 0) {
        const int code = errno;
        temporary.Placed();
        errno = code;
        return false;
      }
      errno = EAGAIN;
      return false;
    }
    if (errno == ENOENT) errno = EAGAIN;  // removed meanwhile
    if (errno != EINVAL && errno != ENOSYS) return false;
  }
  // A file system without exchange: the check, then the rename.
  if (!StillAsRead(file)) {
    errno = EAGAIN;
    return false;
  }
  if (renameat(file.folder, temporary.Name().c_str(), file.folder, file.name.c_str()) != 0) {
    return false;
  }
  temporary.Placed();
  return true;
}

}  // namespace

SettingsWrite WriteSettingsFile(const SettingsFile& file, const std::string& text,
                                std::string& reason, const std::function<void()>& beforeReplace) {
  if (!StillAsRead(file)) return SettingsWrite::ChangedSinceRead;
  TemporaryFile temporary;
  const int descriptor = temporary.Create(file.folder, FolderOf(file.target), file.name);
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return SettingsWrite::Failed;
  }
  int code = 0;
  std::string failed;
  struct stat made {};
  if (fstat(descriptor, &made) != 0) {
    code = errno;
  } else if ((made.st_uid != file.owner || made.st_gid != file.group) &&
             fchown(descriptor, file.owner, file.group) != 0) {
    code = errno;
    failed = "cannot give it to " + UserName(file.owner) + " and its group";
  } else if (fchmod(descriptor, file.mode) != 0) {
    code = errno;
  } else if (!WriteAll(descriptor, text, code)) {
    // `code` says why
  } else if (fsync(descriptor) != 0) {
    code = errno;
  }
  if (close(descriptor) != 0 && code == 0) code = errno;
  if (code == 0 && !StillAsRead(file)) return SettingsWrite::ChangedSinceRead;
  if (code == 0 && beforeReplace) beforeReplace();
  if (code == 0 && !ReplaceIfUnchanged(file, temporary)) {
    if (errno == EAGAIN) return SettingsWrite::ChangedSinceRead;
    code = errno;
  }
  if (code != 0) {
    reason = (failed.empty() ? "" : failed + ": ") + std::strerror(code);
    return SettingsWrite::Failed;
  }
  // The rename itself is on the disk only once the folder is.
  if (fsync(file.folder) != 0) {
    reason = std::string("the folder was not flushed: ") + std::strerror(errno);
    return SettingsWrite::Failed;
  }
  return SettingsWrite::Written;
}

std::vector<std::string> ProgramEntries(const std::string& text) {
  const std::vector<std::string> lines = ResourceLines(text);
  ResourceSpan resource;
  if (!FindPrograms(lines, resource)) return {};
  return Entries(lines, resource);
}

std::string ProgramsResource(const std::string& text) {
  std::vector<std::string> lines = ResourceLines(text);
  ResourceSpan resource;
  if (!FindPrograms(lines, resource)) return {};
  std::vector<std::string> own(lines.begin() + static_cast<std::ptrdiff_t>(resource.first),
                               lines.begin() + static_cast<std::ptrdiff_t>(resource.last + 1));
  own[0] = "programs:" + own[0].substr(resource.colon + 1);
  return Join(own, true);
}

ProgramsEdit AddToPrograms(const std::string& text, const std::string& defaultPrograms,
                           std::string& edited) {
  std::vector<std::string> lines = ResourceLines(text);
  ResourceSpan resource;
  if (FindPrograms(lines, resource)) {
    bool anyDisabled = false;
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
    if (!InsertEntry(lines, resource)) {
      edited = text;
      return ProgramsEdit::NotUnderstood;
    }
    edited = Join(lines, text.empty() || text.back() == '\n');
    return ProgramsEdit::Added;
  }
  // No list: XScreenSaver runs its defaults' list, which the new one must keep.
  std::string list = defaultPrograms.empty() ? "programs:\n" : defaultPrograms;
  std::vector<std::string> listLines = ResourceLines(list);
  ResourceSpan listResource;
  FindPrograms(listLines, listResource);
  bool disabled = false;
  bool listed = false;
  for (const std::string& entry : Entries(listLines, listResource))
    listed |= NamesZorvan(entry, disabled);
  if (!listed && !InsertEntry(listLines, listResource)) {
    edited = text;
    return ProgramsEdit::DefaultsNotUnderstood;
  }
  // The list's lines end as the file's.
  const std::string cr = CarriageReturnOf(lines);
  for (std::string& line : listLines) {
    const bool hasCr = !line.empty() && line.back() == '\r';
    if (cr.empty() && hasCr) line.pop_back();
    if (!cr.empty() && !hasCr) line += cr;
  }
  edited = text;
  if (!edited.empty() && edited.back() != '\n') edited += cr + "\n";
  if (!edited.empty()) edited += cr + "\n";
  edited += Join(listLines, true);
  return ProgramsEdit::AddedList;
}

int RunXScreenSaverSetup() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return Fail(kExitHostError, "HOME is not set: no ~/.xscreensaver to set up");
  }
  const std::string path = std::string(home) + "/.xscreensaver";

  // The defaults' programs list, for a file that has none.
  std::string defaultsPath, defaultPrograms;
  const std::vector<std::string> candidates = XScreenSaverDefaultsFiles();
  for (const std::string& candidate : candidates) {
    std::string defaults;
    int ignored = 0;
    if (!ReadSettingsText(candidate, defaults, ignored)) continue;
    defaultPrograms = ProgramsResource(defaults);
    if (defaultPrograms.empty()) continue;
    defaultsPath = candidate;
    break;
  }

  // Another program (XScreenSaver's settings) may write the file meanwhile: its change is read
  // again, never overwritten.
  constexpr int kAttempts = 3;
  SettingsFile file;
  ProgramsEdit edit = ProgramsEdit::AlreadyListed;
  for (int attempt = 1;; ++attempt) {
    std::string reason;
    if (!ReadSettingsFile(path, file, reason)) return Fail(kExitHostError, reason);
    std::string edited;
    edit = AddToPrograms(file.text, defaultPrograms, edited);
    if (edit == ProgramsEdit::AlreadyListed || edit == ProgramsEdit::ListedDisabled) break;
    if (edit == ProgramsEdit::NotUnderstood) {
      return Fail(kExitHostError, "the programs list of " + file.target +
                                      " is not one that zorvan can add to: nothing changed; "
                                      "add \"zorvan --root\" with XScreenSaver's settings");
    }
    if (edit == ProgramsEdit::DefaultsNotUnderstood) {
      return Fail(kExitHostError, "the programs list of XScreenSaver's defaults (" + defaultsPath +
                                      ") is not one that zorvan can add to: nothing changed");
    }
    if (!file.exists) {
      edited =
          "# XScreenSaver Preferences File\n"
          "# Made by zorvan --xscreensaver-setup: the programs list of " +
          (defaultsPath.empty() ? std::string("zorvan alone")
                                : "XScreenSaver's defaults (" + defaultsPath + ") with zorvan") +
          ".\n# The other settings are XScreenSaver's defaults until its settings change "
          "them.\n\n" +
          edited;
    }
    const SettingsWrite written = WriteSettingsFile(file, edited, reason);
    if (written == SettingsWrite::Written) break;
    if (written == SettingsWrite::Failed) {
      return Fail(kExitHostError, "cannot write " + file.target + " (" + reason + ")");
    }
    if (attempt == kAttempts) {
      return Fail(kExitHostError, file.target + " changed while zorvan edited it, " +
                                      std::to_string(kAttempts) +
                                      " times: nothing changed; run it again");
    }
  }
  const bool exists = file.exists;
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
    case ProgramsEdit::NotUnderstood:
    case ProgramsEdit::DefaultsNotUnderstood:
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
  if (!FlushStandardOutput(reason)) {
    return Fail(kExitHostError, "cannot write to standard output (" + reason + ")");
  }
  return 0;
}
