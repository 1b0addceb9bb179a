// How much memory the layer gives one picture, and how a failed allocation fails a Win32 call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/layer/win32.h"

namespace layer {

// The most memory that one bitmap or one window's pixels may take: 2 GiB, which 32-bit sizes and
// offsets still hold (a 16384 x 16384 screen takes 1 GiB).
constexpr std::size_t kLargestPixelBytes = std::size_t{1} << 31;

// Whether width x height 32-bit pixels stay within the largest; the product is never formed, so
// no size can overflow it.
inline bool PixelsFit(std::size_t width, std::size_t height) {
  return width > 0 && height > 0 && width <= kLargestPixelBytes / sizeof(std::uint32_t) / height;
}

// For the Win32 calls: an allocation that fails inside `body` fails the call, which answers
// `failed` with ERROR_NOT_ENOUGH_MEMORY as the last error. `body` leaves nothing half made when
// an allocation throws (it allocates before it changes anything, or undoes what it changed).
template <typename Result, typename Body>
Result FailingWhenShortOfMemory(Result failed, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return failed;
  }
}

}  // namespace layer
