// What both hosts share: the program's name and window class, the error line.
#include "platform/host/host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Holds the names that the hosts share and their helpers for standard streams: the error line, the
// guard for closed descriptors and the checked flush.
const char kProgramName[] = "zorvan";
const char kHostWindowClass[] = "Zorvan";
const char kSaverWindowClass[] = "WindowsScreenSaverClass";
const char kProgramVersion[] = ZORVAN_VERSION;

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgramName, message.c_str());
  return code;
}

void HoldClosedStandardDescriptors() {
  // Goes upwards because open returns the lowest free descriptor, which is then normally the one
  // being filled.
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", O_RDONLY);
    if (held >= 0 && held != descriptor) {
      dup2(held, descriptor);
      close(held);
    }
  }
}

bool FlushStandardOutput(std::string& reason) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return true;
  // An earlier write may have failed without leaving errno set here; EIO then gives a reason.
  reason = std::strerror(errno != 0 ? errno : EIO);
  return false;
}
