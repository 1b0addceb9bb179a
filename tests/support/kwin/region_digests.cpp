// A test tool: the digest of one region of each picture given (PNG, PPM or JPEG), one line each,
// as the headless host's --digest gives whole frames'.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/pictures/picture.h"
#include "tests/support/picture_digest.h"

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
    const bool read = ReadPictureFile(argv[index], picture, error);
    const Picture region = read ? Crop(picture, x, y, width, height) : Picture{};
    if (region.pixels.empty()) {
      std::fprintf(stderr, "%s: cannot read the region of %s%s%s\n", argv[0], argv[index],
                   error.empty() ? "" : ": ", error.c_str());
      return 1;
    }
    std::printf("%s\n", Digest(region).c_str());
  }
  return 0;
}
