// Sizes and counts from the compositor, multiplied and summed without overflow: buffer sizes that
// fit a wl_shm pool, a configure's size in pixels, wheel steps and notches, pointer places.
#pragma once

#include <cstddef>
#include <cstdint>

namespace layer {

// width x scale, or false when it does not fit an int (or either is not positive).
bool ScaledSize(std::int64_t logical, std::int64_t scale, int& pixels);

// The bytes of a 32-bit buffer of width x height pixels with rows `stride` bytes apart, for one
// wl_shm pool (whose size is an int32), or false when the rows are shorter than the width or the
// whole does not fit.
bool SharedBufferBytes(std::int64_t width, std::int64_t height, std::int64_t stride,
                       std::size_t& bytes);

// a + b, held at the ends of int's range.
int SaturatingAdd(int a, int b);

// Most wheel notches that one pointer frame gives, either way: more is a storm, not a person.
constexpr int kMostNotchesAFrame = 100;

// Whole notches in `travel`, towards zero, held to kMostNotchesAFrame either way.
int NotchesOfTravel(double travel, double notchDistance);

// `steps` held to kMostNotchesAFrame either way.
int NotchesOfSteps(int steps);

// The screen point origin + floor(local x scale) + shift, held to int's range.
int ScreenCoordinate(int origin, double local, double scale, int shift);

}  // namespace layer
