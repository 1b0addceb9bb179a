// The full-screen saver's lock: its file's name, one holder at a time, free again when released.
#include "platform/host/hosts/saver_lock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/scratch_folder.h"

namespace {

TEST(SaverLock, ItsFileIsNamedAfterTheDisplaysSocketInTheRuntimeFolder) {
  struct Case {
    const char* folder;
    const char* display;
    // Empty where the folder is null or not an absolute path: no lock file is named then.
    std::string path;
  };
  // Only the last part of the display's path counts, so "/tmp/x/wayland-1" and "wayland-1" share
  // one lock; "a b*c" becomes "a_b_c", a null display counts as "wayland-0", and ".." leaves plain
  // "wayland".
  const Case cases[] = {
      {"/run/user/1000", "wayland-1", "/run/user/1000/zorvan-wayland-1.lock"},
      {"/run/user/1000/", "wayland-1", "/run/user/1000/zorvan-wayland-1.lock"},
      {"/run/user/1000", "/tmp/x/wayland-1", "/run/user/1000/zorvan-wayland-1.lock"},
      {"/run/user/1000", nullptr, "/run/user/1000/zorvan-wayland-0.lock"},
      {"/run/user/1000", "a b*c", "/run/user/1000/zorvan-a_b_c.lock"},
      {"/run/user/1000", "/tmp/..", "/run/user/1000/zorvan-wayland.lock"},
      {nullptr, "wayland-1", ""},
      {"relative", "wayland-1", ""},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(SaverLockPath(test.folder, test.display), test.path)
        << (test.folder ? test.folder : "(none)") << " "
        << (test.display ? test.display : "(none)");
  }
}

TEST(SaverLock, OneHolderAtATimeAndFreeAgainWhenReleased) {
  const std::string folder = MakeScratchFolder("zorvan-lock-test");
  // With an empty folder the path below would lie in the root folder.
  ASSERT_FALSE(folder.empty());
  const std::string path = folder + "/zorvan-wayland-1.lock";

  SaverLock first = TakeSaverLock(path);
  ASSERT_GE(first.file, 0) << first.error;
  // Another open file of it, as another process would have: held.
  SaverLock second = TakeSaverLock(path);
  EXPECT_LT(second.file, 0);
  // A held lock is told by this flag with no error text; a failure is the reverse, as the last
  // test checks.
  EXPECT_TRUE(second.heldElsewhere);
  EXPECT_TRUE(second.error.empty()) << second.error;

  ReleaseSaverLock(first);
  // Releasing also resets the caller's struct, so it no longer passes for a holder.
  EXPECT_LT(first.file, 0);
  SaverLock third = TakeSaverLock(path);
  EXPECT_GE(third.file, 0) << third.error;
  ReleaseSaverLock(third);

  // The file goes first, since rmdir removes only an empty folder.
  std::remove(path.c_str());
  rmdir(folder.c_str());
}

TEST(SaverLock, AFolderThatCannotHoldItIsAnErrorNotAHolder) {
  SaverLock lock = TakeSaverLock("/nonexistent/zorvan-wayland-1.lock");
  EXPECT_LT(lock.file, 0);
  EXPECT_FALSE(lock.heldElsewhere);
  // The message must name the path that failed.
  EXPECT_NE(lock.error.find("/nonexistent/zorvan-wayland-1.lock"), std::string::npos) << lock.error;
}

}  // namespace
