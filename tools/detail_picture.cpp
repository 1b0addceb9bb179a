// For bench/wayland_cpu.sh: writes the picture that zorvan_paint_root paints on an X screen as a
// binary PPM of the given size, for swaybg to show on a Wayland output (and to compare grim's
// capture with).
// Usage: zorvan_detail_picture WIDTH HEIGHT FILE
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/detail_pixels.h"

int main(int argc, char** argv) {
  const int width = argc == 4 ? std::atoi(argv[1]) : 0, height = argc == 4 ? std::atoi(argv[2]) : 0;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    std::fprintf(stderr, "usage: zorvan_detail_picture WIDTH HEIGHT FILE (1 to 16384 each way)\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[3], "wb");
  if (file == nullptr) {
    std::perror(argv[3]);
    return 2;
  }
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t colour = bench::DetailPixel(x, y, width, height);
      row[3 * x] = static_cast<unsigned char>(colour >> 16);
      row[3 * x + 1] = static_cast<unsigned char>(colour >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(colour);
    }
    std::fwrite(row.data(), 1, row.size(), file);
  }
  if (std::fclose(file) != 0) {
    std::perror(argv[3]);
    return 2;
  }
  return 0;
}
