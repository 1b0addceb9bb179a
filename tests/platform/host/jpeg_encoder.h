// JPEG files for tests, made with libjpeg: baseline or progressive, and hostile variants of them
// (a scan repeated, the coded data's place for flipping its bits, a size overstated).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/pictures/picture.h"

// Progressive files are of full-precision scans (the DC of all components, then each
// component's AC), any of which a decoder takes again without complaint when repeated.
std::vector<std::uint8_t> EncodeJpeg(const Picture& picture, bool progressive, int quality = 90);

// Where scan `scan` (0 for the first) starts (its SOS marker) and ends (the next marker after
// its coded data); {0, 0} when there is no such scan.
struct ByteRange {
  std::size_t begin = 0, end = 0;
};
ByteRange ScanBytes(const std::vector<std::uint8_t>& jpeg, int scan);

// The file with scan `scan` repeated `times` more times after itself.
std::vector<std::uint8_t> RepeatScan(const std::vector<std::uint8_t>& jpeg, int scan, int times);

// The file with its frame header (SOF0) declaring a picture of `width` x `height`.
std::vector<std::uint8_t> Declaring(std::vector<std::uint8_t> jpeg, int width, int height);
