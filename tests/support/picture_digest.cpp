// The digest of a picture, or of a part of it.
#include "tests/support/picture_digest.h"

#include <algorithm>
#include <cstddef>

// Copies a rectangle out of a picture row by row, and digests any picture from its pixels and
// size.
Picture Crop(const Picture& picture, int x, int y, int width, int height) {
  Picture part;
  // Subtracting x from the picture's width avoids an overflowing sum: at x 250 of 320, a width of
  // 100 exceeds 70.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || width > picture.width - x ||
      height > picture.height - y) {
    return part;
  }
  part.width = width;
  part.height = height;
  part.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    std::copy_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(row + y) * picture.width + x,
                width, part.pixels.begin() + static_cast<std::ptrdiff_t>(row) * width);
  }
  return part;
}

std::string Digest(const Picture& picture) {
  return RgbDigest(picture.pixels.data(), picture.width, picture.height);
}
