// Global operator new and delete of the program, counting and failing as
// replacement_allocator::Arm asks. The nothrow forms are replaced too, so that they fail the
// same way under any runtime.
#include "tests/support/replacement_allocator.h"

#include <cstdlib>
#include <new>

namespace {
// The replaced operators all end in TryAllocate or Release; the throwing forms go through
// Allocate, which turns a null into std::bad_alloc. Arm sets when TryAllocate refuses and clears
// the figures of the run, while the block counters go on whether armed or not.
bool armed = false;
std::size_t failAt = 0, limit = 0;
std::size_t requests = 0, largest = 0;
bool failed = false;
long blocksHeld = 0, allocations = 0;

void* TryAllocate(std::size_t size) {
  if (armed) {
    ++requests;
    if (size > largest) largest = size;
    // The request is already counted here, so failAt 1 refuses the next one and 0 matches none. A
    // refused request still shows in requests and largest, but not in the block counters.
    if (requests == failAt || (limit != 0 && size > limit)) {
      failed = true;
      return nullptr;
    }
  }
  // malloc(0) may return null, which would look like a failure.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) {
    ++blocksHeld;
    ++allocations;
  }
  return block;
}

void* Allocate(std::size_t size) {
  if (void* memory = TryAllocate(size)) return memory;
  throw std::bad_alloc();
}

void Release(void* block) {
  // Deleting null is allowed and must not lower the count.
  if (block == nullptr) return;
  --blocksHeld;
  std::free(block);
}
}  // namespace

namespace replacement_allocator {
void Arm(std::size_t n, std::size_t bytes) {
  failAt = n;
  limit = bytes;
  requests = largest = 0;
  failed = false;
  armed = true;
}
void Disarm() {
  // The figures stay readable until the next Arm.
  armed = false;
}
std::size_t Requests() {
  return requests;
}
bool Failed() {
  return failed;
}
std::size_t LargestRequest() {
  return largest;
}
long BlocksHeld() {
  return blocksHeld;
}
long Allocations() {
  return allocations;
}
}  // namespace replacement_allocator

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return TryAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return TryAllocate(size);
}
void operator delete(void* memory) noexcept {
  Release(memory);
}
void operator delete[](void* memory) noexcept {
  Release(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  Release(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  Release(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  Release(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  Release(memory);
}
