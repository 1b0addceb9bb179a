// Records the largest single request made to operator new while a tracker is alive, so that
// tests can show that hostile input is refused before its declared size is allocated.
#pragma once

#include <cstddef>

class AllocationTracker {
 public:
  AllocationTracker();
  ~AllocationTracker();
  AllocationTracker(const AllocationTracker&) = delete;
  AllocationTracker& operator=(const AllocationTracker&) = delete;

  std::size_t LargestRequest() const;
};
