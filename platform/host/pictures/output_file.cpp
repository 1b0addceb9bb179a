// Output files written to a temporary file beside the target and renamed into place.
#include "platform/host/pictures/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/layer/termination.h"

namespace {

std::string Reason(int code) {
  return std::strerror(code);
}

// The mode for a new file: as open(2) would give it under the current umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::~OutputFile() {
  Abandon();
}

bool OutputFile::Open(const std::string& path, std::string& reason) {
  Abandon();
  reason.clear();
  if (path.empty()) {
    reason = Reason(ENOENT);
    return false;
  }
  target_ = path;
  struct stat info {};
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    stream_ = std::fopen(path.c_str(), "wb");
    if (stream_ == nullptr) reason = Reason(errno);
    return stream_ != nullptr;
  }
  // A link to a file is kept: the file that it names is the one replaced.
  if (exists) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) target_ = resolved;
  }
  const std::size_t slash = target_.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  const int descriptor = temporary_.Create(AT_FDCWD, directory, name);
  if (descriptor < 0) {
    reason = Reason(errno);
    return false;
  }
  // The temporary is private; it gets the mode of the file it replaces, or a new file's.
  fchmod(descriptor, exists ? (info.st_mode & 07777) : NewFileMode());
  stream_ = fdopen(descriptor, "wb");
  if (stream_ == nullptr) {
    reason = Reason(errno);
    close(descriptor);
    temporary_.Remove();
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string& reason) {
  reason.clear();
  if (stream_ == nullptr) {
    reason = Reason(EBADF);
    return false;
  }
  int code = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) code = errno != 0 ? errno : EIO;
  if (std::fclose(stream_) != 0 && code == 0) code = errno;
  stream_ = nullptr;
  termination::HeldSignals held;
  if (code == 0 && !temporary_.Name().empty() &&
      std::rename(temporary_.Name().c_str(), target_.c_str()) != 0) {
    code = errno;
  }
  if (code != 0) {
    reason = Reason(code);
    Abandon();
    return false;
  }
  temporary_.Placed();
  return true;
}

void OutputFile::Abandon() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  temporary_.Remove();
}
