// The host program's command line: the table of its options, which drives the parsing, the
// refusals and the usage, and the screen-saver request that the remaining words make.
#include "platform/host/options/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/options/display_choice.h"
#include "platform/host/options/host.h"
#include "platform/host/pictures/picture.h"

namespace {

// Parses the command line in two stages around one table of options. In the first, each word is
// looked up in the table, and a match calls the row's setter, which checks the value and fills
// HostOptions; the other words make the screen-saver request or are refused as unknown. In the
// second, with the whole line read, the host is chosen and the options, the request and the place
// of the saver are checked against it and each other. The usage text is built from the same table,
// so a row serves both parsing and help.
bool ParseInteger(const char* text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  // The lowest 64-bit number, -9223372036854775808, has 20 characters, so nothing longer without
  // leading zeros can be in range.
  if (text == nullptr || *text == '\0' || std::strlen(text) > 20) return false;
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text, &end, 10);
  // `*end` refuses text after the number, as in "12x", and a lone "-", where strtoll reads
  // nothing; errno tells of a number beyond 64 bits.
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  // strtoll would also take leading blanks and a plus sign, so " 5" and "+5" are refused by their
  // first character.
  if (!(*text == '-' || (*text >= '0' && *text <= '9'))) return false;
  value = parsed;
  return true;
}

// Splits at the first 'x', so "152x112x3" fails on its second half, "112x3". A side may be 0 to
// 100000, and the outputs are written only when both sides pass.
bool ParseSize(const char* text, int& width, int& height) {
  const char* cross = text == nullptr ? nullptr : std::strchr(text, 'x');
  if (cross == nullptr) return false;
  const std::string first(text, cross);
  std::int64_t w = 0, h = 0;
  // "-0" would pass the range as 0, so a minus sign is refused before the numbers are read.
  if (first.empty() || first[0] == '-' || cross[1] == '-') return false;
  if (!ParseInteger(first.c_str(), 0, 100000, w) || !ParseInteger(cross + 1, 0, 100000, h)) {
    return false;
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// "V is not X" lines for a malformed value, which is shown as given.
bool Refuse(std::string& error, const std::string& what, const char* value) {
  // The result is false in every case, so that a setter can fill in the reason and fail in one
  // return statement.
  error = what + ", not \"" + ShownValue(value) + "\"";
  return false;
}

// `value` must not be null. That holds for rows that name a value, because ParseHostOptions then
// passes the next word or refuses the line before the setter runs.
bool SetNonEmpty(std::string& field, const char* value, const char* option, const char* meaning,
                 std::string& error) {
  if (*value == '\0') {
    error = std::string(option) + " needs " + meaning;
    return false;
  }
  field = value;
  return true;
}

// A place given with another: a given window wins over the root, the root over a window of our
// own (XScreenSaver's settings preview gives "--window-id" to a hack configured with "-root").
void SetPlace(HostOptions& options, SaverPlace place) {
  // The ranks make the result independent of the order on the line: "-root -window-id 5" and
  // "-window-id 5 -root" both end as GivenWindow. Request ranks lowest, so any place option
  // replaces it.
  auto rank = [](SaverPlace each) {
    switch (each) {
      case SaverPlace::Request:
        return 0;
      case SaverPlace::OwnWindow:
        return 1;
      case SaverPlace::Root:
        return 2;
      case SaverPlace::GivenWindow:
        return 3;
    }
    return 0;
  };
  if (rank(place) > rank(options.place)) options.place = place;
}

// Names the place for an error line, with the one-dash spelling. The caller asks only when the
// place is not Request, which has no option and gives an empty text.
const char* PlaceOption(SaverPlace place) {
  switch (place) {
    case SaverPlace::OwnWindow:
      return "-window";
    case SaverPlace::Root:
      return "-root";
    case SaverPlace::GivenWindow:
      return "-window-id";
    case SaverPlace::Request:
      break;
  }
  return "";
}

// For XScreenSaver's options that are accepted and change nothing here.
bool Ignore(HostOptions&, const char*, std::string&) {
  return true;
}

// A word with one dash that the screen-saver grammar reads as a request with nothing left over:
// "-s", "-P", "-p1234", "-c:1234", "-a". Any other such word is an option, and one that is not in
// the table is refused as unknown ("-bogus" is no request for the letter 'b').
bool IsDashedRequest(const std::string& word) {
  if (word.size() < 2 || word[0] != '-' || !std::isalpha(static_cast<unsigned char>(word[1]))) {
    return false;
  }
  // The letter is tried alone, as a request line of its own, so the set of known letters stays
  // with ReadSaverCommandLine and is not repeated here.
  const char letter[2] = {word[1], '\0'};
  if (ReadSaverCommandLine(letter).request == SaverRequest::Unknown) return false;
  std::size_t next = 2;
  if (next < word.size() && word[next] == ':') ++next;
  // Only digits may follow the letter and its optional colon. So "-screen" is no request even
  // though 's' is one, and it is refused as an unknown option instead of starting the saver.
  for (; next < word.size(); ++next) {
    if (!std::isdigit(static_cast<unsigned char>(word[next]))) return false;
  }
  return true;
}

// An option that takes one dash or two is written with one, in messages and in the usage alike.
std::string WrittenName(const HostOptionRow& row) {
  return (row.dashes == Dashes::Two ? "--" : "-") + std::string(row.name);
}

}  // namespace

// Each option: its name, its value, the hosts that take it, how it goes with the rest of the
// command line, its line in the usage, and what it sets.
const HostOptionRow kHostOptionRows[] = {
    // XScreenSaver's conventions, one dash or two.
    {"help", Dashes::OneOrTwo, nullptr, nullptr, kEveryHost, OptionUse::WithOthers,
     "print this usage and exit",
     [](HostOptions& o, const char*, std::string&) { return o.help = true; }},
    {"h", Dashes::One, nullptr, nullptr, kEveryHost, OptionUse::WithOthers, "the same as -help",
     [](HostOptions& o, const char*, std::string&) { return o.help = true; }},
    {"version", Dashes::OneOrTwo, nullptr, nullptr, kEveryHost, OptionUse::WithOthers,
     "print the name and version and exit",
     [](HostOptions& o, const char*, std::string&) { return o.version = true; }},
    {"display", Dashes::OneOrTwo, "NAME", "the name of an X display", kX11Host,
     OptionUse::WithOthers, "run on the X display NAME instead of $DISPLAY",
     [](HostOptions& o, const char* value, std::string& error) {
       return SetNonEmpty(o.display, value, "-display", "the name of an X display", error);
     }},
    {"sync", Dashes::OneOrTwo, nullptr, nullptr, kX11Host, OptionUse::WithOthers,
     "accepted, as other hacks accept it; no effect",
     [](HostOptions& o, const char*, std::string&) { return o.sync = true; }},
    {"root", Dashes::OneOrTwo, nullptr, nullptr, kX11Host, OptionUse::WithOthers,
     "draw on $XSCREENSAVER_WINDOW, else on the root",
     [](HostOptions& o, const char*, std::string&) {
       // Goes through SetPlace and not a plain assignment, so that a -window-id given earlier on
       // the line is kept.
       SetPlace(o, SaverPlace::Root);
       return true;
     }},
    {"window", Dashes::OneOrTwo, nullptr, nullptr, kDisplayHosts, OptionUse::WithOthers,
     "draw in a window of its own (1280x720)",
     [](HostOptions& o, const char*, std::string&) {
       SetPlace(o, SaverPlace::OwnWindow);
       return true;
     }},
    {"window-id", Dashes::OneOrTwo, "ID", "an X window id", kX11Host, OptionUse::WithOthers,
     "preview in the X window ID (0x... or decimal)",
     [](HostOptions& o, const char* value, std::string& error) {
       // The place changes only after the id has been read, so GivenWindow comes with a window id
       // that is not 0.
       if (!ParseWindowId(value, o.windowId)) {
         return Refuse(error, "-window-id takes an X window id such as 0x3a00007 or 60817415",
                       value);
       }
       SetPlace(o, SaverPlace::GivenWindow);
       return true;
     }},
    {"fps", Dashes::OneOrTwo, nullptr, nullptr, kDisplayHosts, OptionUse::OwnWindowUnless,
     "draw the frame rate and the load in a corner",
     [](HostOptions& o, const char*, std::string&) { return o.fps = true; }},
    {"no-fps", Dashes::OneOrTwo, nullptr, nullptr, kDisplayHosts, OptionUse::WithOthers,
     "undo -fps (the last of the two wins)",
     [](HostOptions& o, const char*, std::string&) {
       // A setter's result means success, so `return o.fps = false` would end the parsing with an
       // empty reason; the two steps are kept apart.
       o.fps = false;
       return true;
     }},
    {"geometry", Dashes::OneOrTwo, "WxH+X+Y", "a geometry such as 640x360+10+10", kDisplayHosts,
     OptionUse::OwnWindowUnless, "size the -window window; place it on X (WxH, +X+Y)",
     [](HostOptions& o, const char* value, std::string& error) {
       if (ParseWindowGeometry(value, o.geometry)) return true;
       return Refuse(error,
                     "-geometry takes WxH+X+Y, WxH or +X+Y such as 640x360+10+10, at most " +
                         std::to_string(kLargestPicturePixels) + " pixels",
                     value);
     }},
    {"delay", Dashes::OneOrTwo, "N", "microseconds", kDisplayHosts, OptionUse::WithOthers,
     "accepted; no effect (the frame period is 30 ms)",
     [](HostOptions&, const char* value, std::string& error) {
       // The number is checked and then dropped: "-delay abc" is still refused, while a valid
       // delay changes nothing.
       std::int64_t microseconds = 0;
       if (ParseInteger(value, 0, INT64_C(1) << 31, microseconds)) return true;
       return Refuse(error, "-delay takes a number of microseconds", value);
     }},
    {"mono", Dashes::OneOrTwo, nullptr, nullptr, kDisplayHosts, OptionUse::WithOthers,
     "accepted; no effect", Ignore},
    {"install", Dashes::OneOrTwo, nullptr, nullptr, kDisplayHosts, OptionUse::WithOthers,
     "accepted; no effect", Ignore},
    {"visual", Dashes::OneOrTwo, "V", "the name or id of a visual", kDisplayHosts,
     OptionUse::WithOthers, "accepted; no effect (the screen's visual is used)",
     [](HostOptions&, const char* value, std::string& error) {
       // A local string takes the value, so only the check for an empty one remains.
       std::string visual;
       return SetNonEmpty(visual, value, "-visual", "the name or id of a visual", error);
     }},
    {"pair", Dashes::OneOrTwo, nullptr, nullptr, kDisplayHosts, OptionUse::WithOthers,
     "accepted; no effect", Ignore},
    {"xrm", Dashes::OneOrTwo, "RESOURCE", "a resource line", kDisplayHosts, OptionUse::WithOthers,
     "accepted; no effect (no X resources are read)",
     [](HostOptions&, const char* value, std::string& error) {
       std::string resource;
       return SetNonEmpty(resource, value, "-xrm", "a resource line", error);
     }},
    // The host's own, two dashes.
    {"xscreensaver-setup", Dashes::Two, nullptr, nullptr, kEveryHost, OptionUse::Alone,
     "add zorvan to the programs of ~/.xscreensaver",
     [](HostOptions& o, const char*, std::string&) { return o.xscreensaverSetup = true; }},
    {"x11", Dashes::Two, nullptr, nullptr, kDisplayHosts, OptionUse::WithOthers,
     "run on X11 even where Wayland is there too",
     [](HostOptions& o, const char*, std::string&) {
       // --x11 and --wayland write the same field, so the last of the two on the line wins.
       o.displaySystem = DisplaySystem::X11;
       return true;
     }},
    {"wayland", Dashes::Two, nullptr, nullptr, kDisplayHosts, OptionUse::WithOthers,
     "run on Wayland even where X11 is there too",
     [](HostOptions& o, const char*, std::string&) {
       o.displaySystem = DisplaySystem::Wayland;
       return true;
     }},
    {"time", Dashes::Two, "T", "the calendar time in seconds", kEveryHost, OptionUse::WithOthers,
     "the calendar time in seconds that seeds the draws",
     [](HostOptions& o, const char* value, std::string& error) {
       std::int64_t seconds = 0;
       // The upper bound is 2^40 seconds, 1099511627776, included.
       if (!ParseInteger(value, 0, INT64_C(1) << 40, seconds)) {
         return Refuse(error, "--time takes the calendar time in seconds", value);
       }
       o.time = seconds;
       return true;
     }},
    {"fps-report", Dashes::Two, nullptr, nullptr, kDisplayHosts, OptionUse::WithOthers,
     "print the frames shown per second at the end",
     [](HostOptions& o, const char*, std::string&) { return o.fpsReport = true; }},
    {"headless", Dashes::Two, nullptr, nullptr, kHeadlessHost, OptionUse::WithOthers,
     "run on a virtual screen in memory, no display",
     [](HostOptions& o, const char*, std::string&) { return o.headless = true; }},
    {"screen", Dashes::Two, "FILE", "a file name", kHeadlessHost, OptionUse::WithOthers,
     "the screen: PNG, binary PPM or JPEG (else a test card)",
     [](HostOptions& o, const char* value, std::string& error) {
       return SetNonEmpty(o.screenFile, value, "--screen", "a file name", error);
     }},
    {"ticks", Dashes::Two, "N", "a number of ticks", kHeadlessHost, OptionUse::WithOthers,
     "run N timer messages, then end (default 300)",
     [](HostOptions& o, const char* value, std::string& error) {
       std::int64_t ticks = 0;
       // The upper bound of 100000000 also keeps the cast to int below from losing anything.
       if (!ParseInteger(value, 1, 100000000, ticks)) {
         return Refuse(error, "--ticks takes a number of ticks from 1", value);
       }
       o.ticks = static_cast<int>(ticks);
       return true;
     }},
    {"digest", Dashes::Two, nullptr, nullptr, kHeadlessHost, OptionUse::WithOthers,
     "print the SHA-256 of each presented frame",
     [](HostOptions& o, const char*, std::string&) { return o.digest = true; }},
    {"frames", Dashes::Two, "DIR", "a directory", kHeadlessHost, OptionUse::WithOthers,
     "write each frame as DIR/frame-000001.png ...",
     [](HostOptions& o, const char* value, std::string& error) {
       return SetNonEmpty(o.framesDirectory, value, "--frames", "a directory", error);
     }},
    {"animation", Dashes::Two, "FILE", "a file name", kHeadlessHost, OptionUse::WithOthers,
     "write the frames as an animated GIF",
     [](HostOptions& o, const char* value, std::string& error) {
       return SetNonEmpty(o.animationFile, value, "--animation", "a file name", error);
     }},
    {"preview", Dashes::Two, "WxH", "a size WxH", kHeadlessHost, OptionUse::WithOthers,
     "a preview of that size, in place of the request",
     [](HostOptions& o, const char* value, std::string& error) {
       if (!ParseSize(value, o.previewWidth, o.previewHeight)) {
         return Refuse(error, "--preview takes a size WxH such as 152x112", value);
       }
       // The assignment gives true, which doubles as the setter's success.
       return o.preview = true;
     }},
    {"report-memory-at", Dashes::Two, "N", "a frame number", kHeadlessHost, OptionUse::WithOthers,
     "print the memory used after frame N and at exit",
     [](HostOptions& o, const char* value, std::string& error) {
       std::int64_t frame = 0;
       if (!ParseInteger(value, 1, 100000000, frame)) {
         return Refuse(error, "--report-memory-at takes a frame number from 1", value);
       }
       o.reportMemoryAt = static_cast<int>(frame);
       return true;
     }},
};
const std::size_t kHostOptionRowCount = sizeof kHostOptionRows / sizeof kHostOptionRows[0];

// Finds the row for a word, or nullptr when the name is unknown or is written with the wrong
// number of dashes: "--h" and "-ticks" find nothing, while "-root" and "--root" find the same row.
const HostOptionRow* FindHostOption(const std::string& word) {
  if (word.size() < 2 || word[0] != '-') return nullptr;
  const bool twoDashes = word[1] == '-';
  const std::string name = word.substr(twoDashes ? 2 : 1);
  for (const HostOptionRow& row : kHostOptionRows) {
    if (name != row.name) continue;
    // A name that matches with the wrong dashes does not end the search, so two rows could share a
    // name and differ in their dashes.
    if (twoDashes ? row.dashes != Dashes::One : row.dashes != Dashes::Two) return &row;
  }
  return nullptr;
}

// For callers with no environment to pass on: the display system then follows from the options and
// a default DisplayEnvironment, not from variables read here.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error) {
  return ParseHostOptions(argc, argv, DisplayEnvironment{}, options, error);
}

// Expects fresh `options`, since request words are appended and a place only ever rises in rank.
// After false, `options` may be partly filled and only `error` is of use.
bool ParseHostOptions(int argc, const char* const* argv, const DisplayEnvironment& environment,
                      HostOptions& options, std::string& error) {
  // Keeps the word as typed beside its row, so that a later refusal can show "--root" to a user
  // who wrote two dashes.
  struct Given {
    const HostOptionRow* row;
    std::string word;
  };
  std::vector<Given> given;
  std::vector<std::string> requestWords;
  for (int index = 1; index < argc; ++index) {
    const std::string word = argv[index];
    // The table comes before the request grammar, so a dashed word that names an option is never
    // read as a request.
    const HostOptionRow* row = FindHostOption(word);
    if (row == nullptr) {
      // Words without a dash, with a slash, or a dashed request of the screen-saver grammar make
      // the request; the saver refuses a letter that it does not know, as it does on Windows.
      const bool dashed = word.size() >= 2 && word[0] == '-';
      // In "-p 1234" the first word passes as a dashed request and the second has no dash, so both
      // join the request in their order. A lone "-" counts as undashed too.
      if (!dashed || IsDashedRequest(word)) {
        requestWords.push_back(word);
        continue;
      }
      error = "unknown option " + ShownValue(word);
      return false;
    }
    const char* value = nullptr;
    if (row->value != nullptr) {
      if (index + 1 >= argc) {
        error = WrittenName(*row) + " needs a value: " + row->valueMeaning;
        return false;
      }
      // The next word is the value even when it looks like an option, so "-display -root" names a
      // display and draws on no root.
      value = argv[++index];
    }
    if (!row->set(options, value, error)) return false;
    given.push_back({row, word});
  }

  for (const Given& each : given) {
    // An option that stands alone takes no value, so a valid line has just the program's name and
    // that option, an argc of 2.
    if (each.row->use == OptionUse::Alone && argc > 2) {
      error = WrittenName(*each.row) + " takes nothing more";
      return false;
    }
  }
  for (const std::string& word : requestWords) {
    if (!options.requestLine.empty()) options.requestLine += ' ';
    options.requestLine += word;
  }
  // Read from the joined line and not word by word, because a request may span words, as "/p" and
  // "1234" do.
  options.request = ReadSaverCommandLine(options.requestLine.c_str());
  // The usage and the version are given whatever else the line holds.
  if (options.help || options.version) return true;

  // The host is set only from here on. A line with help or version has returned by now without
  // one, so the caller must handle those two before it looks at `host`, as main does.
  if (options.headless) {
    options.host = kHeadlessHost;
  } else {
    // -display comes before $DISPLAY, and naming a display also sways the choice: with only
    // $WAYLAND_DISPLAY set the saver runs on Wayland, but adding "-display :1" makes it X11 unless
    // --wayland is given.
    const char* xDisplay = options.display.empty() ? environment.xDisplay : options.display.c_str();
    options.host = ChooseDisplaySystem(options.displaySystem, environment.waylandDisplay,
                                       xDisplay) == DisplaySystem::Wayland
                       ? kWaylandHost
                       : kX11Host;
  }
  for (const Given& each : given) {
    // `hosts` is a set of bits and `host` is one of them, so 0 means that the row does not serve
    // the chosen host. This waits for the whole line because a later --headless, --x11 or
    // --wayland can change the host.
    if ((each.row->hosts & options.host) != 0) continue;
    const std::string shown = ShownValue(each.word);
    if (options.headless) {
      error = shown + (each.row->hosts == kX11Host ? " is for an X display" : " is for a display") +
              "; --headless runs without one";
    } else if (each.row->hosts == kHeadlessHost) {
      error = shown + " needs --headless: on a display the saver's frames go to the screen";
    } else {
      // What is left here is an option for X11 alone on a Wayland host, such as -root. An option
      // that X11 lacks but a headless run has was answered by the branch above.
      error = shown +
              " is for an X display, and the saver runs on Wayland (-window shows it in a window "
              "of its own; --x11 runs it on X11)";
    }
    return false;
  }
  // -window-id is already refused for Wayland by its row; this catches the same wish made through
  // the request, as in "/p 1234".
  if (options.host == kWaylandHost && options.request.request == SaverRequest::Preview) {
    error = "the preview \"" + ShownValue(options.requestLine) +
            "\" needs another program's window, which Wayland does not give to a client (-window "
            "shows the saver in a window of its own)";
    return false;
  }
  // The row of -geometry serves both display hosts, so only its value can tell: "640x360" passes
  // on Wayland, and "640x360+10+10" is refused.
  if (options.host == kWaylandHost && options.geometry.placed) {
    error =
        "-geometry's offsets are for an X display: on Wayland the compositor places the "
        "window (WxH sizes it)";
    return false;
  }
  // With neither a place nor a request, "zorvan -fps" means the saver in its own window, while
  // "zorvan -fps /s" keeps the request and plain "zorvan" keeps the empty one. What counts is that
  // the option was given, so "-fps -no-fps" opens a window as well.
  if (options.place == SaverPlace::Request && options.requestLine.empty()) {
    for (const Given& each : given) {
      if (each.row->use == OptionUse::OwnWindowUnless) options.place = SaverPlace::OwnWindow;
    }
  }
  // A place and a request both say where the saver runs, so "-root /s" is refused and neither is
  // quietly dropped.
  if (options.place != SaverPlace::Request && !options.requestLine.empty()) {
    error = std::string(PlaceOption(options.place)) + " takes the place of the request \"" +
            ShownValue(options.requestLine) + "\"";
    return false;
  }
  if (options.preview && !options.requestLine.empty()) {
    error = "--preview takes the place of the request \"" + ShownValue(options.requestLine) + "\"";
    return false;
  }
  return true;
}

// Builds the text from the option table at each call, in the order of the rows within each
// section.
std::string HostUsage() {
  std::string usage =
      "usage: zorvan [OPTION]... [REQUEST]\n"
      "REQUEST is the screen-saver command line: /s, /p HWND, /c[:HWND], /a, or\n"
      "nothing (the About box). On an X display (-display NAME, else $DISPLAY) /p takes\n"
      "a decimal X window id. An option written with one dash (but -h) takes two too.\n";
  auto section = [&usage](const char* title, unsigned hosts) {
    usage += title;
    for (const HostOptionRow& row : kHostOptionRows) {
      // Compared for equality and not by bits, so that a row appears under one title only. A row
      // with another combination of hosts than the four below would be left out of the usage.
      if (row.hosts != hosts) continue;
      std::string left = "  " + WrittenName(row);
      if (row.value != nullptr) left += std::string(" ") + row.value;
      // Pads the left part to 24 columns, so the meanings line up: "  --ticks N" has 11 characters
      // and gets 13 blanks. A longer one still gets one blank.
      left.resize(std::max<std::size_t>(left.size() + 1, 24), ' ');
      usage += left + row.meaning + "\n";
    }
  };
  section("Everywhere:\n", kEveryHost);
  section("On a display:\n", kDisplayHosts);
  section("On an X display:\n", kX11Host);
  section("Without a display:\n", kHeadlessHost);
  return usage;
}

// Takes 1 to 0xFFFFFFFF, in decimal or with 0x, and writes `window` only on success: 0x3a00007 and
// 60817415 give the same id. The first character must be a digit because strtoull would accept
// blanks and signs, and turn "-1" into a huge number.
bool ParseWindowId(const std::string& text, unsigned long& window) {
  if (text.empty() || text.size() > 20 || !std::isdigit(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  // The base is chosen here and not left to strtoull, which would read a leading 0 as octal: "017"
  // is 17. A bare "0x" is tried as decimal and fails at the 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || value == 0 || value > 0xFFFFFFFFull) return false;
  window = static_cast<unsigned long>(value);
  return true;
}

bool ParseWindowGeometry(const std::string& text, WindowGeometry& geometry) {
  // X keeps window sizes and places in 16 bits.
  constexpr int kLargestSide = 32767;
  const char* at = text.c_str();
  // Reads digits at the shared position `at` and leaves it on the first character after them. The
  // limit is tested at each digit, so `parsed` never goes above 327679 and cannot overflow,
  // however long the text is.
  auto number = [&at](int& value) {
    if (!std::isdigit(static_cast<unsigned char>(*at))) return false;
    long long parsed = 0;
    for (; std::isdigit(static_cast<unsigned char>(*at)); ++at) {
      parsed = parsed * 10 + (*at - '0');
      if (parsed > kLargestSide) return false;
    }
    value = static_cast<int>(parsed);
    return true;
  };
  // Filled step by step and copied out only at the end, so a refused text leaves the caller's
  // geometry as it was.
  WindowGeometry read;
  // X's own geometry strings may start with '=', so one is skipped.
  if (*at == '=') ++at;
  if (std::isdigit(static_cast<unsigned char>(*at))) {
    if (!number(read.width) || (*at != 'x' && *at != 'X')) return false;
    ++at;
    if (!number(read.height) || read.width == 0 || read.height == 0) return false;
    // Each side is within its limit by now, but 32767x32767 would still be 1073676289 pixels, so
    // the area has a limit of its own.
    if (static_cast<std::uint64_t>(read.width) * static_cast<std::uint64_t>(read.height) >
        kLargestPicturePixels) {
      return false;
    }
    read.sized = true;
  }
  if (*at == '+' || *at == '-') {
    // The sign is kept apart from the number because an offset of 0 cannot carry it: "-0-0" means
    // the right and bottom edges, "+0+0" the left and top ones. Both offsets are needed, so "+10"
    // alone is refused.
    read.fromRight = *at++ == '-';
    if (!number(read.x) || (*at != '+' && *at != '-')) return false;
    read.fromBottom = *at++ == '-';
    if (!number(read.y)) return false;
    read.placed = true;
  }
  // Refuses anything left after the last part, and a text with neither a size nor a place, such as
  // "" or "=".
  if (*at != '\0' || !(read.sized || read.placed)) return false;
  geometry = read;
  return true;
}
