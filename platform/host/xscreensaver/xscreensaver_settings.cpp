// Reading XScreenSaver's resource files: lines, continued resources, the keys' prefixes, and the
// image settings that a hack follows.
#include "platform/host/xscreensaver/xscreensaver_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A preferences file is small; anything past a few megabytes is not one.
constexpr std::size_t kLargestSettingsFile = 8u << 20;

// Trailing carriage returns are skipped, so a backslash before "\r\n" continues the line too. An
// empty line never continues.
bool Continues(const std::string& line) {
  const std::size_t end = line.find_last_not_of('\r');
  return end != std::string::npos && line[end] == '\\';
}

// The resource's name without the prefixes that name XScreenSaver or any program.
std::string KeyName(std::string key) {
  // At most one prefix comes off, and only from the very start: "*programs" and
  // "XScreenSaver.programs" both give "programs", while "*XScreenSaver.programs" gives
  // "XScreenSaver.programs", which matches no plain name.
  for (const char* prefix :
       {"xscreensaver.", "XScreenSaver.", "xscreensaver*", "XScreenSaver*", "*"}) {
    if (key.rfind(prefix, 0) == 0) return key.substr(std::strlen(prefix));
  }
  return key;
}

// No value and an empty value differ: a resource written with nothing after its colon gives an
// empty string, which in ImageSettingsOf still overrides the defaults.
std::optional<std::string> Setting(const std::vector<std::string>& lines, const char* name) {
  ResourceSpan resource;
  if (!FindResource(lines, name, resource)) return std::nullopt;
  return ResourceValue(lines, resource);
}

// As the daemon reads a boolean: "true", "yes", "on" in any case; anything else is off.
bool BooleanValue(const std::string& value) {
  std::string lower = value;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "true" || lower == "yes" || lower == "on";
}

}  // namespace

// A final newline adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b". Indexes therefore match the file's physical lines, which the editing of the programs
// list relies on.
std::vector<std::string> ResourceLines(const std::string& text) {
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

std::string TrimResourceText(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The search runs on to the end after a match, so the last one stays in `found`. When nothing
// matches, `found` is left untouched.
bool FindResource(const std::vector<std::string>& lines, const std::string& name,
                  ResourceSpan& found) {
  bool any = false;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    // A comment ends with its line, whatever it ends with; a resource may continue.
    const std::string trimmed = TrimResourceText(lines[index]);
    if (trimmed.empty() || trimmed[0] == '!' || trimmed[0] == '#') continue;
    // The continuation lines are consumed before the key is looked at, even for a resource of
    // another name. Otherwise a line inside a value that looks like "name: text" would be taken
    // for a resource.
    const std::size_t start = index;
    while (index + 1 < lines.size() && Continues(lines[index])) ++index;
    const std::size_t colon = lines[start].find(':');
    if (colon == std::string::npos) continue;
    if (KeyName(TrimResourceText(lines[start].substr(0, colon))) != name) continue;
    found.first = start;
    found.last = index;
    found.colon = colon;
    any = true;
  }
  return any;
}

std::string ResourceValue(const std::vector<std::string>& lines, const ResourceSpan& resource) {
  std::string value;
  for (std::size_t index = resource.first; index <= resource.last && index < lines.size();
       ++index) {
    std::string line =
        index == resource.first ? lines[index].substr(resource.colon + 1) : lines[index];
    // For a line that is empty or only carriage returns, find_last_not_of gives npos, and npos + 1
    // wraps to 0, so the piece is empty.
    line = line.substr(0, line.find_last_not_of('\r') + 1);
    // Only a line that has a successor loses its backslash: "/pic\" followed by "tures" joins to
    // "/pictures". Spaces at the start of a continuation line stay in the value.
    if (index < resource.last && !line.empty() && line.back() == '\\') line.pop_back();
    value += line;
  }
  return TrimResourceText(value);
}

std::vector<std::string> XScreenSaverDefaultsFiles() {
  // The list holds at least one path in either case, so a caller may use its front().
  if (const char* chosen = std::getenv("ZORVAN_XSCREENSAVER_DEFAULTS")) return {chosen};
  return {
      "/etc/X11/app-defaults/XScreenSaver",
      "/etc/X11/app-defaults/XScreenSaver-nogl",
      "/usr/share/X11/app-defaults/XScreenSaver",
  };
}

bool ReadDescriptorText(int descriptor, std::string& text, int& code) {
  text.clear();
  char buffer[8192];
  for (;;) {
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      code = errno;
      return false;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // Checked after each append, so the text can pass the limit by at most one buffer before the
    // reading stops. Exactly 8 MB is still accepted.
    if (text.size() > kLargestSettingsFile) {
      code = EFBIG;
      return false;
    }
  }
  code = 0;
  return true;
}

bool ReadSettingsText(const std::string& path, std::string& text, int& code) {
  text.clear();
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    code = errno;
    return false;
  }
  struct stat info {};
  bool read = false;
  // The open descriptor is examined, not the path, so the kind checked is that of the very file
  // that is then read.
  if (fstat(descriptor, &info) != 0) {
    code = errno;
  } else if (!S_ISREG(info.st_mode)) {
    code = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  } else {
    read = ReadDescriptorText(descriptor, text, code);
  }
  close(descriptor);
  // A partial text is dropped: a setting cut off at its end might have overridden an earlier one.
  if (!read) text.clear();
  return read;
}

ImageSettings ImageSettingsOf(const std::string& userText, const std::string& defaultsText,
                              const std::string& home) {
  const std::vector<std::string> user = ResourceLines(userText);
  const std::vector<std::string> defaults = ResourceLines(defaultsText);
  // The user's file wins for each setting separately, so one file may decide the grab and the
  // other the folder.
  auto value = [&](const char* name) {
    std::optional<std::string> found = Setting(user, name);
    return found ? found : Setting(defaults, name);
  };
  ImageSettings settings;
  settings.grabDesktopImages = BooleanValue(value("grabDesktopImages").value_or(""));
  settings.chooseRandomImages = BooleanValue(value("chooseRandomImages").value_or(""));
  settings.imageDirectory = value("imageDirectory").value_or("");
  std::string& folder = settings.imageDirectory;
  // Only the user's own "~" is expanded: with home "/home/u", "~/Pictures" becomes
  // "/home/u/Pictures", while "~other/Pictures" stays as written.
  if ((folder == "~" || folder.rfind("~/", 0) == 0) && !home.empty()) {
    folder = home + folder.substr(1);
  }
  return settings;
}

ImageSettings ReadImageSettings() {
  const char* homeVariable = std::getenv("HOME");
  const std::string home = homeVariable != nullptr ? homeVariable : "";
  std::string user, defaults;
  int code = 0;
  const std::string userPath = home + "/.xscreensaver";
  // A missing file is no failure, and neither is an empty HOME, for which nothing is opened. Any
  // other code is kept for the reason given below.
  const bool userRead =
      home.empty() || ReadSettingsText(userPath, user, code) || code == ENOENT || code == ENOTDIR;
  for (const std::string& candidate : XScreenSaverDefaultsFiles()) {
    // A code of its own, so that a missing defaults file does not overwrite the one that tells
    // about the user's file.
    int ignored = 0;
    // The first file that can be read is used alone, even if it sets none of the three settings;
    // the candidates are not merged.
    if (ReadSettingsText(candidate, defaults, ignored)) break;
  }
  ImageSettings settings = ImageSettingsOf(user, defaults, home);
  if (!userRead) settings.unreadable = UnreadableReason(userPath, code);
  return settings;
}

std::string UnreadableReason(const std::string& path, int code) {
  // EFBIG and EINVAL are codes that the readers above set themselves, so they get their own
  // wording instead of the system's general text.
  if (code == EFBIG) {
    return path + " cannot be read whole (larger than " +
           std::to_string(kLargestSettingsFile >> 20) + " MB)";
  }
  if (code == EINVAL) return path + " cannot be read (not a regular file)";
  return path + " cannot be read (" + std::strerror(code) + ")";
}
