// Parsing of the host program's command line.
#include "platform/host/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/host.h"

// Walks the arguments once and sorts each one: a host option sets its field of HostOptions, and
// any other word joins the screen-saver request, one string with blanks between the words. Numbers
// and sizes go through two strict parsers, and a refused value ends the walk with its reason.
// Rules that depend on the whole line, such as an option that needs --headless, are checked after
// the walk, so the order of the options does not matter to them.
const char kHostUsage[] =
    "usage: zorvan [--time T] [--fps-report] [-display NAME] [-sync] REQUEST\n"
    "       zorvan [--time T] [--fps-report] [-display NAME] [-sync] [-fps]\n"
    "              (-root | -window | -window-id ID)\n"
    "       zorvan --headless [--screen FILE] [--time T] [--ticks N] [--digest] [--frames DIR]\n"
    "              [--animation FILE] [--report-memory-at N] (REQUEST | --preview WxH)\n"
    "       zorvan (--help | -help | -h | --version | -version)\n"
    "       zorvan --xscreensaver-setup   (adds zorvan to the programs of ~/.xscreensaver)\n"
    "REQUEST is the screen-saver command line: /s, /p HWND, /c[:HWND], /a, or nothing.\n"
    "Without --headless the saver runs on the X display $DISPLAY (or -display NAME); there /p\n"
    "takes a decimal X window id, and XScreenSaver's options (one or two dashes) are understood\n"
    "as well; -fps draws the frame rate and the load in a corner.\n";

namespace {

// Reads the whole text as a decimal number from `low` to `high`, both included. `value` is written
// only on success.
bool ParseInteger(const char* text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  // Twenty characters are enough for any 64-bit number: the lowest, -9223372036854775808, has
  // exactly 20.
  if (text == nullptr || *text == '\0' || std::strlen(text) > 20) return false;
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text, &end, 10);
  // strtoll stops at the first character that it cannot use, so `*end` refuses "12x" and a lone
  // "-"; errno tells of a number beyond 64 bits.
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  // strtoll also skips leading blanks and takes a plus sign; this check refuses " 5" and "+5".
  if (!(*text == '-' || (*text >= '0' && *text <= '9'))) return false;
  value = parsed;
  return true;
}

// Splits at the first 'x': "152x112" gives 152 and 112, while "152x112x3" fails because "112x3" is
// no number. Each side may be 0 to 100000, and neither output is written unless both sides pass.
bool ParseSize(const char* text, int& width, int& height) {
  const char* cross = text == nullptr ? nullptr : std::strchr(text, 'x');
  if (cross == nullptr) return false;
  const std::string first(text, cross);
  std::int64_t w = 0, h = 0;
  // The range alone would take "-0" as 0, so a minus sign is refused here on either side.
  if (first.empty() || first[0] == '-' || cross[1] == '-') return false;
  if (!ParseInteger(first.c_str(), 0, 100000, w) || !ParseInteger(cross + 1, 0, 100000, h)) {
    return false;
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// The name of an option in the convention of XScreenSaver's hacks, one dash or two: "help" for
// "-help" and "--help"; empty for a word that starts with no dash.
std::string HackOptionName(const std::string& word) {
  if (word.size() < 2 || word[0] != '-') return "";
  return word.substr(word[1] == '-' ? 2 : 1);
}

// Options that only the headless host has a use for: on a display the frames go to the screen.
bool IsHeadlessOnly(const std::string& option) {
  // A name added here also needs its branch in ParseHostOptions, else it ends there as an unknown
  // option.
  return option == "--screen" || option == "--ticks" || option == "--digest" ||
         option == "--frames" || option == "--animation" || option == "--preview" ||
         option == "--report-memory-at";
}

}  // namespace

// Expects fresh `options`, because the request is appended to and not replaced. After false, the
// fields set before the refused word keep their new values.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error) {
  std::string headlessOnly;  // the first such option given
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    const std::string hackOption = HackOptionName(argument);
    // "-h" is compared as a whole word, so "--h" is not help and ends as an unknown option.
    if (argument == "-h" || hackOption == "help") {
      options.help = true;
      continue;
    }
    if (hackOption == "version") {
      options.version = true;
      continue;
    }
    if (hackOption == "sync") {
      options.sync = true;
      continue;
    }
    if (hackOption == "display") {
      if (index + 1 >= argc) {
        error = argument + " needs the name of an X display";
        return false;
      }
      // The next word is the name whatever it looks like: "-display -root" names a display
      // "-root".
      options.display = argv[++index];
      if (options.display.empty()) {
        error = argument + " needs the name of an X display";
        return false;
      }
      continue;
    }
    // A search that may match only at position 0 is a test for the prefix. Words with one dash,
    // such as "-root", thus go to the request like "/s" does.
    if (argument.rfind("--", 0) != 0) {
      if (!options.request.empty()) options.request += ' ';
      options.request += argument;
      continue;
    }
    // XScreenSaver's own options, which it may give with two dashes, belong to the request.
    if (argument == "--root" || argument == "--window" || argument == "--window-id" ||
        argument == "--fps") {
      if (!options.request.empty()) options.request += ' ';
      // One dash is dropped, so "--window-id 77" reaches the request as "-window-id 77". The id is
      // taken along here, and a missing one is not refused at this point.
      options.request += argument.substr(1);
      if (argument == "--window-id" && index + 1 < argc) {
        options.request += ' ';
        options.request += argv[++index];
      }
      continue;
    }
    // The branches below read `value` without a null check, so an option whose branch uses it must
    // be listed here.
    const bool takesValue = argument == "--screen" || argument == "--time" ||
                            argument == "--ticks" || argument == "--frames" ||
                            argument == "--preview" || argument == "--animation" ||
                            argument == "--report-memory-at";
    const char* value = nullptr;
    if (takesValue) {
      if (index + 1 >= argc) {
        error = argument + " needs a value";
        return false;
      }
      value = argv[++index];
    }
    // Only noted, not refused yet: --headless may still follow later on the line.
    if (headlessOnly.empty() && IsHeadlessOnly(argument)) headlessOnly = argument;
    std::int64_t number = 0;
    if (argument == "--headless") {
      options.headless = true;
    } else if (argument == "--digest") {
      options.digest = true;
    } else if (argument == "--fps-report") {
      options.fpsReport = true;
    } else if (argument == "--screen") {
      options.screenFile = value;
      if (options.screenFile.empty()) {
        error = "--screen needs a file name";
        return false;
      }
    } else if (argument == "--frames") {
      options.framesDirectory = value;
      if (options.framesDirectory.empty()) {
        error = "--frames needs a directory";
        return false;
      }
    } else if (argument == "--animation") {
      options.animationFile = value;
      if (options.animationFile.empty()) {
        error = "--animation needs a file name";
        return false;
      }
    } else if (argument == "--time") {
      if (!ParseInteger(value, 0, INT64_C(1) << 40, number)) {
        error = std::string("--time takes the calendar time in seconds, not \"") +
                ShownValue(value) + "\"";
        return false;
      }
      options.time = number;
    } else if (argument == "--ticks") {
      if (!ParseInteger(value, 1, 100000000, number)) {
        error = std::string("--ticks takes a number of ticks from 1, not \"") + ShownValue(value) +
                "\"";
        return false;
      }
      options.ticks = static_cast<int>(number);
    } else if (argument == "--report-memory-at") {
      if (!ParseInteger(value, 1, 100000000, number)) {
        error = std::string("--report-memory-at takes a frame number from 1, not \"") +
                ShownValue(value) + "\"";
        return false;
      }
      options.reportMemoryAt = static_cast<int>(number);
    } else if (argument == "--preview") {
      if (!ParseSize(value, options.previewWidth, options.previewHeight)) {
        error = std::string("--preview takes a size WxH such as 152x112, not \"") +
                ShownValue(value) + "\"";
        return false;
      }
      options.preview = true;
    } else {
      error = "unknown option " + ShownValue(argument);
      return false;
    }
  }
  // A line that asks for the usage or the version is let through, since no frames are made for it.
  if (!options.headless && !headlessOnly.empty() && !options.help && !options.version) {
    error = headlessOnly + " needs --headless: on a display the saver's frames go to the screen";
    return false;
  }
  if (options.headless && (!options.display.empty() || options.sync)) {
    error = std::string(options.sync ? "-sync" : "-display") +
            " is for an X display; --headless runs without one";
    return false;
  }
  // Both say what the saver is to run, so one of them has to go: "--preview 152x112 /s" is
  // refused.
  if (options.preview && !options.request.empty()) {
    error = "--preview takes the place of the request \"" + ShownValue(options.request) + "\"";
    return false;
  }
  return true;
}
