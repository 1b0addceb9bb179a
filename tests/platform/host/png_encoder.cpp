// The tests' PNG encoder: libpng writing into a byte vector.
#include "png_encoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>

namespace {

// Turns raw rows into a PNG held in memory. EncodePng builds the palette and row pointers, then
// Encode makes the libpng calls in file order: header, palette, transparency, rows, end. libpng
// hands its output to AppendToVector, which finds the destination through the registered I/O
// pointer.
void AppendToVector(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

void FlushNothing(png_structp) {}

// Everything that a libpng error could jump over is made by the caller.
bool Encode(png_structp png, png_infop info, const PngLayout& layout,
            const std::vector<png_color>& palette, png_bytepp rowPointers,
            std::vector<std::uint8_t>* out) {
  // No error callback is installed, so libpng's default handler jumps back here and setjmp then
  // returns nonzero.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, AppendToVector, FlushNothing);
  png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colourType,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) {
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  if (!layout.transparency.empty()) {
    png_set_tRNS(png, info, layout.transparency.data(),
                 static_cast<int>(layout.transparency.size()), nullptr);
  }
  png_write_info(png, info);
  // Takes full-width rows even for Adam7; libpng makes the passes itself.
  png_write_image(png, rowPointers);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const PngLayout& layout,
                                    const std::vector<std::uint8_t>& rows) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The row size comes from the data, not the layout: 18 bytes at height 2 give 9 per row. Height
  // must not be zero.
  const std::size_t rowSize = rows.size() / static_cast<std::size_t>(layout.height);
  std::vector<png_bytep> rowPointers;
  for (int row = 0; row < layout.height; ++row) {
    rowPointers.push_back(const_cast<png_bytep>(rows.data() + row * rowSize));
  }
  std::vector<png_color> palette;
  // An incomplete last triple is dropped: 7 bytes give two colours.
  for (std::size_t i = 0; i + 2 < layout.palette.size(); i += 3) {
    palette.push_back({layout.palette[i], layout.palette[i + 1], layout.palette[i + 2]});
  }
  out.reserve(1 << 16);
  if (!Encode(png, info, layout, palette, rowPointers.data(), &out)) std::abort();
  png_destroy_write_struct(&png, &info);
  return out;
}
