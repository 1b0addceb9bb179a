// The Linux program: reads the host's options and runs the saver on the host that they pick, an X
// display or the headless memory backend, or adds Zorvan to XScreenSaver's list of programs.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/host/headless_host.h"
#include "platform/host/host.h"
#include "platform/host/options.h"
#include "platform/host/wayland_host.h"
#include "platform/host/x11_host.h"
#include "platform/host/xscreensaver_setup.h"

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  // Interim choice of the Wayland host until the option table has --wayland and --x11:
  // WAYLAND_DISPLAY without DISPLAY, or --wayland as the first argument (taken out here).
  bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr && std::getenv("DISPLAY") == nullptr;
  if (argc >= 2 && std::string(argv[1]) == "--wayland") {
    wayland = true;
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  if (argc >= 2 && std::string(argv[1]) == "--xscreensaver-setup") {
    if (argc > 2) {
      return Fail(kExitHostError, "--xscreensaver-setup takes nothing more (zorvan --help)");
    }
    return RunXScreenSaverSetup();
  }
  HostOptions options;
  std::string error;
  if (!ParseHostOptions(argc, argv, options, error)) {
    return Fail(kExitHostError, error + " (zorvan --help)");
  }
  if (options.help || options.version) {
    if (options.help) {
      std::fputs(kHostUsage, stdout);
    } else {
      std::printf("%s %s\n", kProgramName, kProgramVersion);
    }
    std::string reason;
    if (!FlushStandardOutput(reason)) {
      const char* what = options.help ? "the usage" : "the version";
      return Fail(kExitHostError,
                  std::string("cannot write ") + what + " to standard output (" + reason + ")");
    }
    return 0;
  }
  // The hosts say what they could not make; an allocation that still throws past them ends the
  // program with one line too, not an abort.
  try {
    if (!options.headless && wayland) return RunWayland(options);
    if (!options.headless) return RunX11(options);
    return RunHeadless(options);
  } catch (const std::bad_alloc&) {
    return Fail(kExitHostError, "not enough memory");
  }
}
