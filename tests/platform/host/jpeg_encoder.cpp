// JPEG files for tests through libjpeg's encoder, and their scans found by their markers.
#include "jpeg_encoder.h"

#include <cstdio>
#include <cstdlib>

// After <cstdio>: jpeglib.h uses FILE and size_t without including their headers.
#include <jpeglib.h>

// The standard error manager ends the process on a fatal error, so there is no failure to return
// and a caller gets a complete file or nothing.
std::vector<std::uint8_t> EncodeJpeg(const Picture& picture, bool progressive, int quality) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer with malloc and may replace it as it grows. The pointer and the
  // size are final only after jpeg_finish_compress, and the caller must free the buffer.
  jpeg_mem_dest(&info, &data, &size);
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  static jpeg_scan_info script[4];
  if (progressive) {
    // The DC scan comes first, as a progressive file requires, and may interleave the three
    // components. AC scans hold one component each, here with coefficients 1 to 63 at once.
    script[0] = {3, {0, 1, 2, 0}, 0, 0, 0, 0};
    for (int component = 0; component < 3; ++component) {
      script[component + 1] = {1, {component, 0, 0, 0}, 1, 63, 0, 0};
    }
    info.scan_info = script;
    info.num_scans = 4;
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(picture.width) * 3);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t pixel = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
      row[3 * x] = static_cast<unsigned char>(pixel >> 16);
      row[3 * x + 1] = static_cast<unsigned char>(pixel >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(pixel);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> bytes(data, data + size);
  std::free(data);
  return bytes;
}

ByteRange ScanBytes(const std::vector<std::uint8_t>& jpeg, int scan) {
  int seen = -1;
  for (std::size_t at = 2; at + 3 < jpeg.size();) {
    if (jpeg[at] != 0xFF) return {};
    const std::uint8_t marker = jpeg[at + 1];
    // Big-endian, and it counts its own two bytes but not the marker: 0x00 0x11 is 17, so the next
    // marker is 19 bytes on.
    const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
    if (marker != 0xDA) {
      at += 2 + length;
      continue;
    }
    // The coded data runs to the next marker that is neither a stuffed 0xFF nor a restart.
    std::size_t end = at + 2 + length;
    // 0xFF 0x00 is a data byte of 0xFF, and 0xFF 0xD0 to 0xD7 are restarts, which the mask 0xF8
    // reduces to 0xD0.
    while (end + 1 < jpeg.size() &&
           !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0)) {
      ++end;
    }
    if (++seen == scan) return {at, end};
    at = end;
  }
  return {};
}

std::vector<std::uint8_t> RepeatScan(const std::vector<std::uint8_t>& jpeg, int scan, int times) {
  // For a scan that does not exist the range is {0, 0}, and the result is an unchanged copy.
  const ByteRange range = ScanBytes(jpeg, scan);
  std::vector<std::uint8_t> out(jpeg.begin(),
                                jpeg.begin() + static_cast<std::ptrdiff_t>(range.end));
  for (int copy = 0; copy < times; ++copy) {
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(range.begin),
               jpeg.begin() + static_cast<std::ptrdiff_t>(range.end));
  }
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(range.end), jpeg.end());
  return out;
}

std::vector<std::uint8_t> Declaring(std::vector<std::uint8_t> jpeg, int width, int height) {
  for (std::size_t at = 2; at + 9 < jpeg.size(); at += 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3])) {
    if (jpeg[at + 1] != 0xC0) continue;
    // After the marker, the length and one byte of precision come height, then width, high byte
    // first: 8192 is stored as 0x20 0x00. Progressive files use another frame marker and are
    // returned unchanged.
    jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
    jpeg[at + 6] = static_cast<std::uint8_t>(height);
    jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
    jpeg[at + 8] = static_cast<std::uint8_t>(width);
    break;
  }
  return jpeg;
}
