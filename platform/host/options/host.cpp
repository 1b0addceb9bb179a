// What every host shares: the program's name and window class, the error line.
#include "platform/host/options/host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kLongestLine = 400;  // characters of a message

}  // namespace

const char kProgramName[] = "zorvan";
const char kHostWindowClass[] = "Zorvan";
const char kProgramVersion[] = ZORVAN_VERSION;

std::string ShownValue(const std::string& text, std::size_t longest) {
  std::string shown;
  EscapeValuePieces(
      text.data(), text.size(), longest,
      [](const char* piece, std::size_t length, void* context) {
        static_cast<std::string*>(context)->append(piece, length);
      },
      &shown);
  return shown;
}

int Fail(int code, const std::string& message) {
  // Values in the message are shown safely where it was made; this keeps any other one to one
  // line of a bounded length as well.
  std::fprintf(stderr, "%s: %s\n", kProgramName, ShownValue(message, kLongestLine).c_str());
  return code;
}

void Warn(const std::string& message) {
  Fail(0, message);
}

void HoldClosedStandardDescriptors() {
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
  reason = std::strerror(errno != 0 ? errno : EIO);
  return false;
}
