// Global operator new and delete for this test program, noting the largest request.
#include "allocation_tracker.h"

#include <cstdlib>
#include <new>

namespace {
// Both variables start from constants, so they are valid even for allocations made while other
// static objects are being constructed.
bool tracking = false;
std::size_t largestRequest = 0;

void* Allocate(std::size_t size) {
  // Noted before malloc is tried, so a request that then fails still counts.
  if (tracking && size > largestRequest) largestRequest = size;
  // malloc(0) may return null, which would look like a failure, while operator new must return a
  // real pointer.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
}  // namespace

// Clears the record before switching tracking on. The state is global, so trackers alive at the
// same time would share it.
AllocationTracker::AllocationTracker() {
  largestRequest = 0;
  tracking = true;
}

AllocationTracker::~AllocationTracker() {
  tracking = false;
}

std::size_t AllocationTracker::LargestRequest() const {
  return largestRequest;
}

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
// Each form of delete must end in free, because each form of new above gets its memory from
// malloc.
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
