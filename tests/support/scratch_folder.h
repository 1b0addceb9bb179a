// Scratch folders of the test process's own for the files that a test writes and reads back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// The path of `name` in a folder that this process made for itself and removes when it ends.
// Tests of the other build, of other checkouts and of other runs of this one go on at the same
// time on the same machine: a fixed name in the shared temporary folder is their file too.
inline std::string ScratchPath(const std::string& name) {
  struct Folder {
    std::string path;
    Folder() {
      std::string pattern = ::testing::TempDir() + "zorvan-test-XXXXXX";
      if (mkdtemp(pattern.data()) == nullptr) {
        std::perror(("cannot make a scratch folder " + pattern).c_str());
        std::abort();
      }
      path = pattern + "/";
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path + name;
}

// A new folder `prefix`-XXXXXX in the test framework's temporary folder, for one test that removes
// it when done; empty when it cannot be made.
inline std::string MakeScratchFolder(const std::string& prefix) {
  std::string pattern = ::testing::TempDir() + prefix + "-XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}
