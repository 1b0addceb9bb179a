// The picture of the CPU benchmarks' screens: gradients across the screen with a little noise in
// every pixel, so that no two rows, and no row and a shifted copy of another, are alike, as on a
// screen full of detail. Both zorvan_paint_root (X11) and zorvan_detail_picture (Wayland) draw it.
#pragma once

#include <cstdint>

namespace bench {

inline unsigned Noise(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

inline unsigned Level(int value) {
  return static_cast<unsigned>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The colour at x, y of a width x height screen: 0x00RRGGBB.
inline std::uint32_t DetailPixel(int x, int y, int width, int height) {
  const unsigned noise = Noise(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
  const unsigned red = Level(x * 224 / width + (noise & 31));
  const unsigned green = Level(y * 224 / height + ((noise >> 8) & 31));
  const unsigned blue = Level((x + y) * 160 / (width + height) + ((noise >> 16) & 63));
  return red << 16 | green << 8 | blue;
}

}  // namespace bench
