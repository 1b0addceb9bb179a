// The X11 host's request: the Windows forms (/p ID) and XScreenSaver's options (-root, -window,
// -window-id ID, -fps), read without a display.
#include "platform/host/x11_request.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/host/host.h"
#include "platform/scrnsave/command_line.h"

namespace {

std::vector<std::string> Words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// XScreenSaver's option names, with one or two dashes.
std::string XScreenSaverOption(const std::string& word) {
  if (word.size() < 2 || word[0] != '-') return "";
  const std::string name = word.substr(word[1] == '-' ? 2 : 1);
  if (name == "root" || name == "window" || name == "window-id" || name == "fps") return name;
  return "";
}

}  // namespace

bool ParseWindowId(const std::string& text, unsigned long& window) {
  if (text.empty() || text.size() > 20 || !std::isdigit(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || value == 0 || value > 0xFFFFFFFFull) return false;
  window = static_cast<unsigned long>(value);
  return true;
}

bool ParseX11Request(const std::string& request, X11Request& parsed, std::string& error) {
  parsed = X11Request{};
  const std::vector<std::string> words = Words(request);
  if (!words.empty() && !XScreenSaverOption(words[0]).empty()) {
    // Several places may come together (a configured "-root" and the settings preview's
    // "--window-id"): a given window wins over the root, the root over a window of our own.
    for (std::size_t index = 0; index < words.size(); ++index) {
      const std::string name = XScreenSaverOption(words[index]);
      if (name.empty()) {
        error = "unknown option \"" + ShownValue(words[index]) +
                "\" among -root, -window, -window-id ID, -fps";
        return false;
      }
      if (name == "fps") {
        parsed.fps = true;
      } else if (name == "window-id") {
        if (index + 1 >= words.size() || !ParseWindowId(words[index + 1], parsed.window)) {
          error = "-window-id takes an X window id such as 0x3a00007 or 60817415";
          return false;
        }
        ++index;
        parsed.kind = X11Request::Kind::Preview;
        parsed.windowIdOption = true;
      } else if (name == "root" && parsed.kind != X11Request::Kind::Preview) {
        parsed.kind = X11Request::Kind::Root;
      }
    }
    if (parsed.kind == X11Request::Kind::PassThrough) parsed.kind = X11Request::Kind::OwnWindow;
    return true;
  }
  // The Windows forms: only a preview needs the host; the rest goes to the entry as it is, and
  // so does a preview of no X window id, which the entry refuses.
  const SaverCommandLine line = ReadSaverCommandLine(request.c_str());
  if ((line.request == 'p' || line.request == 'l') && line.hasHandle && line.handle != 0 &&
      line.handle <= 0xFFFFFFFFu) {
    parsed.kind = X11Request::Kind::Preview;
    parsed.window = static_cast<unsigned long>(line.handle);
  }
  return true;
}
