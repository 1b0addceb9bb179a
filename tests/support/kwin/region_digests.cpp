// A test tool: the digest of one region of each picture given (PNG, PPM or JPEG), one line each,
// as the headless host's --digest gives whole frames'.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/pictures/picture.h"

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT PICTURE...\n", argv[0]);
    return 2;
  }
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
  for (int index = 5; index < argc; ++index) {
    Picture picture;
    std::string error;
    if (!ReadPictureFile(argv[index], picture, error) || x < 0 || y < 0 || width <= 0 ||
        height <= 0 || x + width > picture.width || y + height > picture.height) {
      std::fprintf(stderr, "%s: cannot read the region of %s%s%s\n", argv[0], argv[index],
                   error.empty() ? "" : ": ", error.c_str());
      return 1;
    }
    std::vector<std::uint32_t> region;
    region.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = y; row < y + height; ++row) {
      const auto start =
          picture.pixels.begin() + static_cast<std::ptrdiff_t>(row) * picture.width + x;
      region.insert(region.end(), start, start + width);
    }
    std::printf("%s\n", RgbDigest(region.data(), width, height).c_str());
  }
  return 0;
}
