// Checked products and held sums of the compositor's numbers.
#include "platform/layer/wayland/wayland_bounded_arithmetic.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace layer {

bool ScaledSize(std::int64_t logical, std::int64_t scale, int& pixels) {
  // `pixels` is written only on success, so a caller must not read it after false. 1920 x 2 gives
  // 3840; 1500000000 x 2 is 3000000000, above INT_MAX, and is refused.
  if (logical <= 0 || scale <= 0 || logical > INT_MAX || scale > INT_MAX) return false;
  const std::int64_t product = logical * scale;  // both below 2^31: no overflow in 64 bits
  if (product > INT_MAX) return false;
  pixels = static_cast<int>(product);
  return true;
}

bool SharedBufferBytes(std::int64_t width, std::int64_t height, std::int64_t stride,
                       std::size_t& bytes) {
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX || stride > INT32_MAX)
    return false;
  // A row 1920 pixels wide needs at least 7680 bytes. This also refuses a zero or negative stride,
  // since width is at least 1 here.
  if (stride < width * 4) return false;
  const std::int64_t total = stride * height;  // both below 2^31
  if (total > INT32_MAX) return false;
  bytes = static_cast<std::size_t>(total);
  return true;
}

int SaturatingAdd(int a, int b) {
  int sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // Two ints overflow only when their signs agree, so b's sign alone tells which end was passed.
  return b > 0 ? INT_MAX : INT_MIN;
}

int NotchesOfTravel(double travel, double notchDistance) {
  // Written as a negation so that a NaN distance is refused along with zero and negative ones.
  if (!std::isfinite(travel) || !(notchDistance > 0)) return 0;
  const double notches = std::trunc(travel / notchDistance);
  // Clamped while still a double, because converting one outside int's range is undefined. Travel
  // -25 at distance 10 gives -2.
  return static_cast<int>(std::clamp<double>(notches, -kMostNotchesAFrame, kMostNotchesAFrame));
}

int NotchesOfSteps(int steps) {
  return std::clamp(steps, -kMostNotchesAFrame, kMostNotchesAFrame);
}

int ScreenCoordinate(int origin, double local, double scale, int shift) {
  const double point = static_cast<double>(origin) + std::floor(local * scale) + shift;
  if (!(point >= INT_MIN)) return INT_MIN;  // NaN too
  if (point >= INT_MAX) return INT_MAX;
  return static_cast<int>(point);
}

}  // namespace layer
