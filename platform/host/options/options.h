// The host program's command line: one table of options (the host's own, two dashes, and those of
// XScreenSaver's hacks, one dash or two) and the screen-saver request that the other words make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/scrnsave/command_line.h"

// Where a display host shows the saver, as XScreenSaver's options say; Request: as the screen-saver
// request says (/s, /p ID, /c, ...).
enum class SaverPlace {
  Request,
  OwnWindow,    // -window: a window of our own
  Root,         // -root: $XSCREENSAVER_WINDOW, else the root window
  GivenWindow,  // -window-id ID: a preview in another program's window (so is /p ID on X)
};

// The display system that the command line asks for; Automatic: as the environment says (see
// ChooseDisplaySystem).
enum class DisplaySystem { Automatic, X11, Wayland };

// -geometry in X's forms: WxH, +X+Y or WxH+X+Y (a '-' before an offset counts it from the right or
// bottom edge of the screen to that edge of the window).
struct WindowGeometry {
  bool sized = false;
  int width = 0, height = 0;
  bool placed = false;
  int x = 0, y = 0;
  bool fromRight = false, fromBottom = false;
};

// The -window window's size where -geometry gives none.
constexpr int kOwnWindowWidth = 1280, kOwnWindowHeight = 720;

// The hosts, as a set of bits, that accept an option.
enum HostSet : unsigned {
  kHeadlessHost = 1u << 0,
  kX11Host = 1u << 1,
  kWaylandHost = 1u << 2,
  kDisplayHosts = kX11Host | kWaylandHost,
  kEveryHost = kHeadlessHost | kDisplayHosts,
};

// The displays that the environment names: $WAYLAND_DISPLAY and $DISPLAY, nullptr or empty for
// none.
struct DisplayEnvironment {
  const char* waylandDisplay = nullptr;
  const char* xDisplay = nullptr;
};

struct HostOptions {
  bool help = false;               // --help, -help, -h: the usage
  bool version = false;            // --version, -version
  bool xscreensaverSetup = false;  // --xscreensaver-setup: add zorvan to ~/.xscreensaver
  DisplaySystem displaySystem = DisplaySystem::Automatic;
  std::string display;  // -display NAME (empty: $DISPLAY)
  bool sync = false;    // -sync, accepted as other hacks accept it
  SaverPlace place = SaverPlace::Request;
  unsigned long windowId = 0;  // of -window-id
  bool fps = false;            // -fps: the frame rate drawn over the frames (-no-fps undoes it)
  WindowGeometry geometry;     // of the -window window
  bool headless = false;
  std::string screenFile;            // empty: the built-in test card
  std::optional<std::int64_t> time;  // the calendar time that seeds the draws
  int ticks = 300;
  bool digest = false;
  bool fpsReport = false;  // on a display: print the frames shown per second at the end
  std::string framesDirectory;
  std::string animationFile;
  bool preview = false;
  int previewWidth = 0, previewHeight = 0;
  int reportMemoryAt = 0;    // frame after which the memory use is reported (and at exit); 0: never
  std::string requestLine;   // the screen-saver command line, its words joined by blanks
  SaverCommandLine request;  // what that line asks, as the Screen Saver Library reads it
  // The one host that runs the saver (a HostSet bit): the headless one for --headless, else the
  // display system asked for or offered (ChooseDisplaySystem). 0 with --help or --version.
  unsigned host = 0;
};

// How an option may be written.
enum class Dashes {
  Two,       // the host's own: --headless
  OneOrTwo,  // XScreenSaver's convention: -root, --root
  One,       // -h
};

// What an option given means for the rest of the command line.
enum class OptionUse {
  Alone,            // the whole command line: nothing else may be given
  WithOthers,       // an option among others
  OwnWindowUnless,  // ... and, without a request or a place, the saver in a window of its own
};

struct HostOptionRow {
  const char* name;  // without its dashes: "time"
  Dashes dashes;
  const char* value;  // the value's name in the usage ("T"), nullptr for an option without one
  const char* valueMeaning;  // what the value is, for the line that refuses a missing one
  unsigned hosts;            // a HostSet
  OptionUse use;
  const char* meaning;  // its line in the usage
  // Sets the option's field from `value` (nullptr without one); false with a one-line reason.
  bool (*set)(HostOptions& options, const char* value, std::string& error);
};

extern const HostOptionRow kHostOptionRows[];
extern const std::size_t kHostOptionRowCount;

// The row that `word` names ("--root", "-root", "-h"), or nullptr.
const HostOptionRow* FindHostOption(const std::string& word);

// False with a one-line reason in `error` for an unknown option, a missing or malformed value, an
// option or a request that the host chosen (headless, X11 or Wayland in `environment`) does not
// take, or options that contradict.
bool ParseHostOptions(int argc, const char* const* argv, const DisplayEnvironment& environment,
                      HostOptions& options, std::string& error);
// The same where the environment names no display: X11 unless --wayland.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error);

// The usage, from the table.
std::string HostUsage();

// An X window id in hexadecimal (0x...) or decimal; false when `text` is neither.
bool ParseWindowId(const std::string& text, unsigned long& window);
// X's geometry (see WindowGeometry); false when `text` is none, or sizes a window larger than the
// largest picture.
bool ParseWindowGeometry(const std::string& text, WindowGeometry& geometry);
