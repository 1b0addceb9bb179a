// Fuzz target: the host's picture reader (PNG, binary PPM and JPEG) on arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/host/pictures/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Picture picture;
  std::string error;
  if (ReadPictureMemory(data, size, picture, error)) {
    // An accepted picture is whole: a sane size and one pixel for each place, colour bytes only.
    const bool sane =
        picture.width > 0 && picture.height > 0 && picture.width <= kLargestPictureSide &&
        static_cast<std::uint64_t>(picture.width) * picture.height <= kLargestPicturePixels &&
        picture.height <= kLargestPictureSide &&
        picture.pixels.size() == static_cast<std::size_t>(picture.width) * picture.height;
    if (!sane) std::abort();
    for (std::uint32_t pixel : picture.pixels) {
      if ((pixel & 0xFF000000u) != 0) std::abort();
    }
  } else if (error.empty() || error.find('\n') != std::string::npos) {
    std::abort();  // a refusal always gives its one-line reason
  }
  return 0;
}
