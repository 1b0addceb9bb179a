// The lock that one full-screen saver holds while it runs, so that a second one started meanwhile
// (by an idle daemon, say) ends at once: a file in the user's runtime folder, locked with flock,
// which the system lets go however the process ends.
#pragma once

#include <string>

struct SaverLock {
  int file = -1;               // held while >= 0
  bool heldElsewhere = false;  // another process holds it
  std::string error;           // why it could not be taken otherwise
};

// The lock's file for a session: in `runtimeFolder`, named after the display's socket (its last
// path component, so that an absolute WAYLAND_DISPLAY names the same lock as a relative one).
// Empty when there is no runtime folder.
std::string SaverLockPath(const char* runtimeFolder, const char* display);

// Takes the lock without waiting.
SaverLock TakeSaverLock(const std::string& path);
void ReleaseSaverLock(SaverLock& lock);
