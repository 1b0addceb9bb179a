// The system's monotonic clock, which no change of the calendar time moves: what the backends'
// waits and deadlines count on.
#pragma once

#include <cstdint>

namespace layer {

std::int64_t MonotonicNanoseconds();
std::int64_t MonotonicMilliseconds();

}  // namespace layer
