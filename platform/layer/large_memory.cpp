// Large blocks zeroed by giving their whole pages back, which saves a pass over them (33 MB at
// 3840x2160) and their faults before they are drawn into, and backed by huge pages.
#include "platform/layer/large_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace layer {
namespace {

// Below this, writing the zeros costs less than the call.
constexpr std::size_t kGivenBackBytes = 1 << 20;
constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;

}  // namespace

void PreferHugePages(void* memory, std::size_t bytes) {
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t firstWhole = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t lastWhole = (start + bytes) & ~(kHugePage - 1);
  if (lastWhole <= firstWhole) return;
  // Where the system has no huge pages the block keeps its small ones: nothing else changes.
  madvise(reinterpret_cast<void*>(firstWhole), lastWhole - firstWhole, MADV_HUGEPAGE);
}

void ZeroWithoutWriting(void* memory, std::size_t bytes) {
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (bytes < kGivenBackBytes || pageSize <= 0) {
    std::memset(memory, 0, bytes);
    return;
  }
  const std::uintptr_t page = static_cast<std::uintptr_t>(pageSize);
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t end = start + bytes;
  const std::uintptr_t firstWhole = (start + page - 1) & ~(page - 1);
  const std::uintptr_t lastWhole = end & ~(page - 1);
  auto* bytesAt = static_cast<unsigned char*>(memory);
  // Private anonymous pages given back read as zeros from then on; where the system refuses,
  // the zeros are written.
  if (lastWhole <= firstWhole ||
      madvise(reinterpret_cast<void*>(firstWhole), lastWhole - firstWhole, MADV_DONTNEED) != 0) {
    std::memset(memory, 0, bytes);
    return;
  }
  std::memset(bytesAt, 0, firstWhole - start);
  std::memset(bytesAt + (lastWhole - start), 0, end - lastWhole);
}

}  // namespace layer
