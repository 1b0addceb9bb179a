// An anonymous file in memory.
#include "platform/layer/shared_memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

namespace layer {

// Creates the file empty, then grows it to size, which zero-fills it; the caller must close the
// returned descriptor.
int SharedMemoryFile(const std::string& name, std::size_t bytes) {
  const int file = memfd_create(name.c_str(), MFD_CLOEXEC);
  if (file < 0) return -1;
  if (ftruncate(file, static_cast<off_t>(bytes)) != 0) {
    close(file);
    return -1;
  }
  return file;
}

}  // namespace layer
