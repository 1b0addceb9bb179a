// XScreenSaver's settings as its daemon reads them: the resource lines of ~/.xscreensaver and of
// the system's defaults (app-defaults), and the three that say which picture a hack may show.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The physical lines of a resource file, split at '\n'; a line keeps its '\r' when it has one.
std::vector<std::string> ResourceLines(const std::string& text);

// One resource over its lines: the first (the key's) and the last (after continuations).
struct ResourceSpan {
  std::size_t first = 0, last = 0;
  std::size_t colon = 0;  // where the key ends on the first line
};

// The resource `name` in effect: the last one of that name, written "name:", "*name:",
// "XScreenSaver.name:" or "xscreensaver*name:", as the daemon reads it (a later line wins).
// Comments ('!' or '#') end with their line.
bool FindResource(const std::vector<std::string>& lines, const std::string& name,
                  ResourceSpan& found);
// Its value: the lines joined without their continuations, trimmed.
std::string ResourceValue(const std::vector<std::string>& lines, const ResourceSpan& resource);

// Whitespace and a carriage return trimmed from both ends.
std::string TrimResourceText(const std::string& text);

// The defaults files that the daemon's resources come from on Debian, in the order looked at;
// ZORVAN_XSCREENSAVER_DEFAULTS, when set, names the one file instead (for tests and unusual
// installs).
std::vector<std::string> XScreenSaverDefaultsFiles();

// A settings file's text. The file is opened without blocking and read only when it is a regular
// file, so that a FIFO or a device in its place cannot stop the reader. False with errno's
// code in `code` (ENOENT for a missing file, EISDIR for a folder, EINVAL for another kind, EFBIG
// past 8 MB).
bool ReadSettingsText(const std::string& path, std::string& text, int& code);
// The rest of an open descriptor, up to 8 MB; false with errno's code.
bool ReadDescriptorText(int descriptor, std::string& text, int& code);

// The settings of the daemon's that decide the picture a hack starts from.
struct ImageSettings {
  bool grabDesktopImages = false;   // the desktop may be shown
  bool chooseRandomImages = false;  // else a picture from imageDirectory
  std::string imageDirectory;       // with a leading "~/" made $HOME's
  // Why the user's file, which exists, could not be read whole (empty when it could, or there is
  // none): what it says is unknown, so nothing that it might forbid is shown.
  std::string unreadable;
};

// The settings from the user's file and, for what it does not set, the defaults file. A setting
// set in neither is off: the desktop is shown only where someone allowed it. `home` expands "~".
ImageSettings ImageSettingsOf(const std::string& userText, const std::string& defaultsText,
                              const std::string& home);

// Reads $HOME/.xscreensaver and the first defaults file that can be read.
ImageSettings ReadImageSettings();

// The reason, in a line, for a settings file that `ReadSettingsText` could not read (`code`).
std::string UnreadableReason(const std::string& path, int code);
