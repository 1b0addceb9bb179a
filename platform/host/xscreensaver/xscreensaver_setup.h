// zorvan --xscreensaver-setup: Zorvan's line in the programs list of the user's ~/.xscreensaver,
// which XScreenSaver's settings list and its daemon picks from.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

// The entry added, in the form that XScreenSaver's own files use.
extern const char kXScreenSaverEntry[];

enum class ProgramsEdit {
  Added,           // the entry was put in the programs list
  AddedList,       // there was no programs list: one was added at the end
  AlreadyListed,   // the list names zorvan already: nothing changed
  ListedDisabled,  // the list names zorvan, disabled with '-': nothing changed
  // The list, or the defaults' list for a file without one, would not read back as the same
  // entries with Zorvan's added: nothing changed.
  NotUnderstood,
  DefaultsNotUnderstood,
};

// Adds Zorvan's entry to the programs resource in effect (the last) of `text` (X resource lines, as
// in ~/.xscreensaver or, with its "*programs" key, in XScreenSaver's app-defaults), as a line of
// its own before the list's last entry when that entry starts a line, so that every other line
// stays as it was; else after it. Entries are told apart by their "\n" separators, not by lines.
// Without a programs resource, `defaultPrograms` (the lines of one, or empty) with Zorvan's entry
// is appended. Lines added end as the file's do ("\r\n" or "\n").
ProgramsEdit AddToPrograms(const std::string& text, const std::string& defaultPrograms,
                           std::string& edited);

// The entries of the programs resource in effect in `text`, split at their "\n" separators and
// trimmed; empty when there is none.
std::vector<std::string> ProgramEntries(const std::string& text);

// The lines of the programs resource in `text` as ~/.xscreensaver writes it ("programs:" with
// no leading '*'); empty when there is none.
std::string ProgramsResource(const std::string& text);

// The settings file as read for an edit: the file itself (the one that a link names), its folder
// held open so that the edit lands beside the file read and nowhere else, what it held, and whose
// it is. It closes its folder.
struct SettingsFile {
  SettingsFile() = default;
  ~SettingsFile();
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  std::string path;    // as given
  std::string target;  // `path`, or the file that its link names
  int folder = -1;     // the target's folder
  std::string name;    // the target's name in it
  bool exists = false;
  struct stat info {};  // the file as read, when it exists
  std::string text;
  uid_t owner = 0;  // whose the file is, or will be
  gid_t group = 0;
  mode_t mode = 0;
};

// Reads `path` for an edit. False with a one-line reason when it cannot be read or must not be
// replaced: not a regular file (refused at once, not waited on), read-only for its owner, a link
// to a file or folder that the link's owner may not write, another user's file when not run as
// root, a folder in which its owner may not make the new file.
bool ReadSettingsFile(const std::string& path, SettingsFile& file, std::string& reason);

enum class SettingsWrite { Written, ChangedSinceRead, Failed };
// Puts `text` in the file's place: a temporary file beside it with the file's owner, group and
// mode, flushed to the disk, put in the file's place when the file is still the one read (its
// inode, size and modification time), and the folder flushed after. The place is taken by an
// exchange, and what it took out is checked, so that a change that came even in the last moment
// is put back (a file system without exchange is checked just before the rename). The temporary
// is removed however the program ends, a signal too. ChangedSinceRead, with nothing written, when
// another program changed the file meanwhile; Failed with the system's reason. `beforeReplace`
// runs just before the file is replaced: a writer that comes at the last moment, for tests.
SettingsWrite WriteSettingsFile(const SettingsFile& file, const std::string& text,
                                std::string& reason,
                                const std::function<void()>& beforeReplace = {});

// Does it for $HOME/.xscreensaver, says what it did in one line on stdout; 0, or 2 with one line
// on stderr when the file cannot be read or written.
int RunXScreenSaverSetup();
