// Global operator new and delete of the program, failing as failing_allocator::Arm asks. The
// nothrow forms are replaced too, so that they fail the same way under any runtime.
#include "tests/platform/layer/failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {
// Constant-initialised, so an operator new that runs during static initialisation, before main,
// already finds the allocator disarmed.
bool armed = false;
std::size_t failAt = 0, limit = 0;
std::size_t requests = 0, largest = 0;
bool failed = false;

void* TryAllocate(std::size_t size) {
  // Requests are counted only while armed, so the figures stay readable after Disarm until the
  // next Arm.
  if (armed) {
    ++requests;
    if (size > largest) largest = size;
    // The count was raised just above and is at least 1, so a failAt of 0 matches no request. With
    // Arm(2) the first request passes, the second gets null and the third passes again.
    if (requests == failAt || (limit != 0 && size > limit)) {
      failed = true;
      return nullptr;
    }
  }
  // malloc(0) may return null, which Allocate would turn into a bad_alloc, so an empty request
  // takes one byte.
  return std::malloc(size == 0 ? 1 : size);
}

void* Allocate(std::size_t size) {
  // Null here is either an arranged failure or malloc's own; the caller sees bad_alloc for both.
  if (void* memory = TryAllocate(size)) return memory;
  throw std::bad_alloc();
}
}  // namespace

namespace failing_allocator {
void Arm(std::size_t n, std::size_t bytes) {
  failAt = n;
  limit = bytes;
  requests = largest = 0;
  failed = false;
  armed = true;
}
void Disarm() {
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
}  // namespace failing_allocator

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
// Every form of new above gets its memory from malloc, so each delete form pairs with it through
// free, which accepts null.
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
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
