// The host program's command line: host options (two dashes) and the screen-saver request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct HostOptions {
  bool help = false;     // --help, -help, -h: the usage
  bool version = false;  // --version, -version
  std::string display;   // -display NAME (empty: $DISPLAY)
  bool sync = false;     // -sync, accepted as other hacks accept it
  bool headless = false;
  std::string screenFile;            // empty: the built-in test card
  std::optional<std::int64_t> time;  // the calendar time that seeds the draws
  int ticks = 300;
  bool digest = false;
  bool fpsReport = false;  // X11: print the frames shown per second at the end
  std::string framesDirectory;
  std::string animationFile;
  bool preview = false;
  int previewWidth = 0, previewHeight = 0;
  int reportMemoryAt = 0;  // frame after which the memory use is reported (and at exit); 0: never
  std::string request;     // the screen-saver command line, words joined by blanks
};

// False with a one-line reason in `error` for an unknown option, a missing or malformed value.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error);

extern const char kHostUsage[];
