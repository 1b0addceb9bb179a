// The compositor's numbers multiplied and summed: sizes that fit or are refused, sums and notches
// held at their ends, pointer places inside int's range.
#include "platform/layer/wayland/wayland_bounded_arithmetic.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace layer {
namespace {

// ScaledSize returns whether the product is usable and hands the size back through its last
// argument. The product has to be positive and at most INT_MAX: 2^30 x 2 is 2^31, one too many,
// and is refused.
TEST(WaylandBoundedArithmetic, ScalesSizesThatFitAndRefusesTheRest) {
  struct Case {
    std::int64_t logical, scale;
    int pixels;  // 0: refused
  };
  // 65536 x 65536 is 2^32, and 2^40 x 1 stays 2^40. Cut to 32 bits both would be 0, so the range
  // has to be judged before narrowing.
  const Case cases[] = {
      {1920, 1, 1920},
      {960, 2, 1920},
      {INT_MAX, 1, INT_MAX},
      {1 << 30, 2, 0},
      {65536, 65536, 0},
      {INT_MAX, INT_MAX, 0},
      {0, 2, 0},
      {-5, 2, 0},
      {5, 0, 0},
      {std::int64_t{1} << 40, 1, 0},
  };
  for (const Case& test : cases) {
    int pixels = 0;
    const bool fits = ScaledSize(test.logical, test.scale, pixels);
    EXPECT_EQ(fits, test.pixels != 0) << test.logical << " x " << test.scale;
    if (fits) {
      EXPECT_EQ(pixels, test.pixels) << test.logical << " x " << test.scale;
    }
  }
}

TEST(WaylandBoundedArithmetic, SizesSharedBuffersWithinOnePool) {
  struct Case {
    std::int64_t width, height, stride;
    std::size_t bytes;  // 0: refused
  };
  // A row needs 4 bytes a pixel: 3 pixels take 12, so a stride of 16 passes and gives 16 x 2 = 32
  // bytes, while 7676 is one pixel short for 1920. The largest accepted case is 2147395600 bytes,
  // 88047 below INT32_MAX.
  const Case cases[] = {
      {1920, 1080, 7680, 7680u * 1080},
      {3, 2, 16, 32},
      {23170, 23170, 92680, std::size_t{92680} * 23170},  // just under 2 GiB
      {32767, 32767, 131068, 0},                          // 4 GiB: past an int32 pool
      {INT32_MAX, 1, INT32_MAX, 0},                       // width x 4 past 32 bits
      {1920, 1080, 7676, 0},                              // rows shorter than the width
      {0, 1080, 7680, 0},
      {1920, -1, 7680, 0},
      {std::int64_t{1} << 32, 1, 7680, 0},
  };
  for (const Case& test : cases) {
    std::size_t bytes = 0;
    const bool fits = SharedBufferBytes(test.width, test.height, test.stride, bytes);
    EXPECT_EQ(fits, test.bytes != 0) << test.width << "x" << test.height << " / " << test.stride;
    if (fits) {
      EXPECT_EQ(bytes, test.bytes);
    }
  }
}

TEST(WaylandBoundedArithmetic, HoldsWheelSumsAndNotchesAtTheirEnds) {
  int steps = 0;
  // The first addition reaches INT_MAX and the other 999 must stay there; plain int addition would
  // overflow, which is undefined.
  for (int event = 0; event < 1000; ++event) steps = SaturatingAdd(steps, INT_MAX);
  EXPECT_EQ(steps, INT_MAX);
  EXPECT_EQ(SaturatingAdd(INT_MIN, -1), INT_MIN);
  EXPECT_EQ(SaturatingAdd(-3, 5), 2);
  EXPECT_EQ(NotchesOfSteps(steps), kMostNotchesAFrame);
  EXPECT_EQ(NotchesOfSteps(INT_MIN), -kMostNotchesAFrame);
  EXPECT_EQ(NotchesOfSteps(-3), -3);

  struct Case {
    double travel;
    int notches;
  };
  // Travel is divided by 10.0 and cut towards zero: 25.0 gives 2, and -9.9 gives 0 where rounding
  // down would give -1. Huge finite travel stops at the cap, but infinity and NaN count as no
  // notches.
  const Case cases[] = {
      {25.0, 2},
      {-9.9, 0},
      {-30.0, -3},
      {1e300, kMostNotchesAFrame},
      {-1e300, -kMostNotchesAFrame},
      {std::numeric_limits<double>::infinity(), 0},
      {std::nan(""), 0},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(NotchesOfTravel(test.travel, 10.0), test.notches) << test.travel;
  }
}

TEST(WaylandBoundedArithmetic, PlacesThePointerWithinIntsRange) {
  EXPECT_EQ(ScreenCoordinate(100, 10.5, 2, 3), 124);
  // Halves below zero round down, to -1; cutting towards zero would put the pointer on pixel 0.
  // The line above is 100 + 10.5 x 2 + 3 = 124.
  EXPECT_EQ(ScreenCoordinate(0, -0.5, 1, 0), -1);
  EXPECT_EQ(ScreenCoordinate(0, 8388607.0, INT_MAX, 0), INT_MAX);
  EXPECT_EQ(ScreenCoordinate(INT_MIN, -8388608.0, INT_MAX, INT_MIN), INT_MIN);
  EXPECT_EQ(ScreenCoordinate(0, std::nan(""), 1, 0), INT_MIN);
}

}  // namespace
}  // namespace layer
