// The system's monotonic clock.
#include "platform/layer/monotonic_clock.h"

#include <ctime>

namespace layer {

// Folds seconds and nanoseconds into one 64-bit count; the millisecond form divides it, dropping
// any part millisecond.
std::int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

std::int64_t MonotonicMilliseconds() {
  return MonotonicNanoseconds() / 1000000;
}

}  // namespace layer
