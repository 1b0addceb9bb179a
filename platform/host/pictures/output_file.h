// An output file written whole or not at all: its bytes go to a temporary file beside it, which
// takes its place only once complete, so a failed run (or one ended by a signal) leaves no
// half-written file and keeps a good one that stood there.
#pragma once

#include <cstdio>
#include <string>

#include "platform/host/pictures/temporary_file.h"

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an uncommitted file is abandoned
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file. A path that names a device or a pipe is written in place, as
  // there is nothing to replace. False with the system's reason in `reason`.
  bool Open(const std::string& path, std::string& reason);
  std::FILE* Stream() const { return stream_; }
  // Flushes and closes the file and puts it in its place. False with the system's reason, the
  // temporary file removed and what stood at the path untouched.
  bool Commit(std::string& reason);
  // Closes and removes the temporary file.
  void Abandon();

 private:
  std::FILE* stream_ = nullptr;
  std::string target_;       // where the file goes
  TemporaryFile temporary_;  // where it is written; none when written in place
};
