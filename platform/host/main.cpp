// The Linux program: reads the host's options and runs the saver on the host that they pick, an X
// display or the headless memory backend.
#include <cstdio>
#include <string>

#include "platform/host/headless_host.h"
#include "platform/host/host.h"
#include "platform/host/options.h"
#include "platform/host/x11_host.h"

int main(int argc, char** argv) {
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
    // Output that did not arrive is no success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      return Fail(kExitHostError, "cannot write to the standard output");
    }
    return 0;
  }
  if (!options.headless) return RunX11(options);
  return RunHeadless(options);
}
