// Temporary files beside their targets, registered with the signal handler while they stand.
#include "platform/host/pictures/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/layer/termination.h"

// Creates a randomly named file, and keeps it registered for removal until it is placed or
// removed. A non-empty name_ marks a file still to remove: Create sets it, Placed clears it, and
// Remove, which the destructor and Create also call, does nothing without it.
TemporaryFile::~TemporaryFile() {
  Remove();
}

int TemporaryFile::Create(int folder, const std::string& folderPath, const std::string& fileName) {
  Remove();
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  const std::string folderPrefix =
      folderPath.empty() || folderPath.back() == '/' ? folderPath : folderPath + "/";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "." + fileName.substr(0, 200) + ".";
    // sizeof counts the closing zero, so the index runs over 62 characters, 0 to 61.
    for (int letter = 0; letter < 6; ++letter) name += kLetters[random() % (sizeof kLetters - 1)];
    const std::string path = folderPrefix + name;
    // In the current folder the name is the path.
    const std::string at = folder == AT_FDCWD ? path : name;
    // Held from before the open until the file is registered, so a signal between the two cannot
    // leave it behind.
    termination::HeldSignals held;
    const int descriptor =
        openat(folder, at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
      folder_ = folder;
      name_ = at;
      path_ = path;
      removal_ = termination::RemoveFileAtEnd(path_.c_str());
      return descriptor;
    }
    // Only a name already taken earns another try.
    if (errno != EEXIST) return -1;
  }
  return -1;
}

void TemporaryFile::Placed() {
  name_.clear();
  termination::Forget(removal_);
  removal_ = -1;
}

void TemporaryFile::Remove() {
  if (name_.empty()) return;
  termination::HeldSignals held;
  // Must precede Placed, which empties name_.
  unlinkat(folder_, name_.c_str(), 0);
  Placed();
}
