// The running full-screen saver's lock file.
#include "platform/host/hosts/saver_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Names a lock file for a display, takes it with flock without waiting, and lets it go by closing
// the descriptor. The path made here goes to TakeSaverLock, and the SaverLock it returns must be
// kept until ReleaseSaverLock.
std::string SaverLockPath(const char* runtimeFolder, const char* display) {
  if (runtimeFolder == nullptr || *runtimeFolder != '/') return "";
  std::string socket = display != nullptr && *display != '\0' ? display : "wayland-0";
  const std::size_t slash = socket.find_last_of('/');
  if (slash != std::string::npos) socket = socket.substr(slash + 1);
  // Only characters that are safe in a file name of ours.
  std::string name;
  for (char c : socket) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    name += plain ? c : '_';
  }
  // A display that ends in a slash leaves no name here, so "/tmp/" gives zorvan-wayland.lock.
  if (name.empty() || name == "." || name == "..") name = "wayland";
  std::string path = runtimeFolder;
  if (path.back() != '/') path += '/';
  return path + "zorvan-" + name + ".lock";
}

SaverLock TakeSaverLock(const std::string& path) {
  SaverLock lock;
  const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (file < 0) {
    lock.error = "cannot open " + path + ": " + std::strerror(errno);
    return lock;
  }
  if (flock(file, LOCK_EX | LOCK_NB) != 0) {
    // Kept before close, which may change errno.
    const int reason = errno;
    close(file);
    if (reason == EWOULDBLOCK) {
      lock.heldElsewhere = true;
    } else {
      lock.error = "cannot lock " + path + ": " + std::strerror(reason);
    }
    return lock;
  }
  lock.file = file;
  return lock;
}

// Closing drops the lock but leaves the file. With file at -1, a second call does nothing.
void ReleaseSaverLock(SaverLock& lock) {
  if (lock.file >= 0) close(lock.file);
  lock.file = -1;
}
