// A small PNG encoder over libpng for tests: any colour type, bit depth and interlacing, from
// rows of raw samples, so that the reader can be fed every layout a PNG file may have.
#pragma once

#include <cstdint>
#include <vector>

struct PngLayout {
  int width = 1;
  int height = 1;
  int colourType = 2;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<std::uint8_t> palette;       // RGB triples, for the palette colour type
  std::vector<std::uint8_t> transparency;  // palette alpha values (tRNS), when any
};

// `rows` holds the packed rows (as stored in the file, 16-bit samples big-endian), top first.
std::vector<std::uint8_t> EncodePng(const PngLayout& layout, const std::vector<std::uint8_t>& rows);
