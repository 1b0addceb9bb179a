// The Linux program: reads the host's options and runs the saver on the host that they pick, an X
// display, a Wayland compositor or the headless memory backend, or adds Zorvan to XScreenSaver's
// list of programs.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/host/hosts/headless_host.h"
#include "platform/host/options/host.h"
#include "platform/host/options/options.h"
#include "platform/host/hosts/wayland_host.h"
#include "platform/host/hosts/x11_host.h"
#include "platform/host/xscreensaver/xscreensaver_setup.h"
#include "platform/layer/termination.h"

int main(int argc, char** argv) {
  termination::Install();
  HoldClosedStandardDescriptors();
  HostOptions options;
  std::string error;
  DisplayEnvironment environment;
  environment.waylandDisplay = std::getenv("WAYLAND_DISPLAY");
  environment.xDisplay = std::getenv("DISPLAY");
  if (!ParseHostOptions(argc, argv, environment, options, error)) {
    return Fail(kExitHostError, error + " (zorvan --help)");
  }
  if (options.xscreensaverSetup) return RunXScreenSaverSetup();
  if (options.help || options.version) {
    if (options.help) {
      std::fputs(HostUsage().c_str(), stdout);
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
    switch (options.host) {
      case kHeadlessHost:
        return RunHeadless(options);
      case kWaylandHost:
        return RunWayland(options);
      default:
        return RunX11(options);
    }
  } catch (const std::bad_alloc&) {
    return Fail(kExitHostError, "not enough memory");
  }
}
