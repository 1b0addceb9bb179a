// The temporary file that an output is written to beside the file it replaces: made and given
// to the signal handler in one step, and removed however the program ends, a signal too, until
// it takes that file's place.
#pragma once

#include <string>

class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();  // removes it while it is there
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Makes ".NAME.XXXXXX" (NAME cut to 200 characters, XXXXXX at random) in the folder open as
  // `folder` (AT_FDCWD: the current one), which `folderPath` names (empty: the current one),
  // private to its user: beside the file, so that the rename stays within one file system. A
  // descriptor open for writing, or -1 with errno set.
  int Create(int folder, const std::string& folderPath, const std::string& fileName);
  // Its name, in `folder`.
  const std::string& Name() const { return name_; }
  // It has taken the file's place: nothing is left to remove.
  void Placed();
  void Remove();

 private:
  int folder_ = -1;
  std::string name_;  // in folder_; empty when there is none
  std::string path_;  // for the signal handler
  int removal_ = -1;  // its slot with the signal handler
};
