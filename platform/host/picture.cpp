// Reading PNG and binary PPM pictures, writing PNG frames, and the RGB digest of a frame.
#include "platform/host/picture.h"

#include <png.h>
#include <openssl/evp.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// A file larger than this cannot be a picture we accept: the largest binary PPM is
// 16384 x 16384 x 3 bytes, and a PNG of that size is smaller still in any sane encoding.
constexpr std::size_t kLargestPictureFile = std::size_t{1} << 30;

// Deflate cannot expand its input by more than 1032 to 1 (a 258-byte match costs at least two
// bits). A PNG whose declared pixels need more inflated bytes than this allows is necessarily
// truncated, and is refused before any pixel memory is allocated for it.
constexpr std::uint64_t kDeflateLargestRatio = 1032;

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::string SizeText(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The common check of a declared size; empty when acceptable.
std::string CheckDeclaredSize(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return "picture has zero size (" + SizeText(width, height) + ")";
  if (width > static_cast<std::uint64_t>(kLargestPictureSide) ||
      height > static_cast<std::uint64_t>(kLargestPictureSide)) {
    return "picture too large (" + SizeText(width, height) + "), the largest side is " +
           std::to_string(kLargestPictureSide);
  }
  return {};
}

std::uint32_t PackRgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return (red << 16) | (green << 8) | blue;
}

// ---- Binary PPM (P6) ----

class PpmHeaderReader {
 public:
  PpmHeaderReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // Skips whitespace and comments (from '#' to the end of the line). False at the end of data.
  bool SkipSeparators() {
    while (position_ < size_) {
      const std::uint8_t c = data_[position_];
      if (c == '#') {
        while (position_ < size_ && data_[position_] != '\n' && data_[position_] != '\r') {
          ++position_;
        }
      } else if (IsSpace(c)) {
        ++position_;
      } else {
        return true;
      }
    }
    return false;
  }

  // A decimal number; saturates far above any accepted value instead of overflowing.
  // Returns false with `error` set when the data ends or holds no digit here.
  bool ReadNumber(const char* what, std::uint64_t& value, std::string& error) {
    if (!SkipSeparators()) {
      error = std::string("truncated PPM header (no ") + what + ")";
      return false;
    }
    if (!IsDigit(data_[position_])) {
      error = std::string("malformed PPM header (") + what + " is not a number)";
      return false;
    }
    value = 0;
    while (position_ < size_ && IsDigit(data_[position_])) {
      if (value < kSaturated) value = value * 10 + (data_[position_] - '0');
      ++position_;
    }
    if (value > kSaturated) value = kSaturated;
    return true;
  }

  // The single whitespace byte that ends the header.
  bool ReadHeaderEnd(std::string& error) {
    if (position_ >= size_) {
      error = "truncated PPM file (no pixel data)";
      return false;
    }
    if (!IsSpace(data_[position_])) {
      error = "malformed PPM header (no whitespace after the maximum value)";
      return false;
    }
    ++position_;
    return true;
  }

  std::size_t Position() const { return position_; }
  void Advance(std::size_t count) { position_ += count; }

 private:
  static constexpr std::uint64_t kSaturated = 1000000000000ULL;
  static bool IsSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  static bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

bool ReadPpm(const std::uint8_t* data, std::size_t size, Picture& picture, std::string& error) {
  PpmHeaderReader reader(data, size);
  reader.Advance(2);  // "P6"
  std::uint64_t width = 0, height = 0, maxValue = 0;
  if (!reader.ReadNumber("width", width, error)) return false;
  if (!reader.ReadNumber("height", height, error)) return false;
  if (!reader.ReadNumber("maximum value", maxValue, error)) return false;
  error = CheckDeclaredSize(width, height);
  if (!error.empty()) return false;
  if (maxValue == 0 || maxValue > 255) {
    error = "unsupported PPM maximum value " + std::to_string(maxValue) + " (1 to 255)";
    return false;
  }
  if (!reader.ReadHeaderEnd(error)) return false;

  const std::uint64_t needed = width * height * 3;
  const std::uint64_t available = size - reader.Position();
  if (available < needed) {
    error = "truncated PPM file (" + SizeText(width, height) + " needs " + std::to_string(needed) +
            " bytes of pixels, " + std::to_string(available) + " present)";
    return false;
  }

  // Each sample scaled from 0..maxValue to 0..255, rounded; samples above maxValue saturate.
  std::uint8_t scale[256];
  for (std::uint32_t sample = 0; sample < 256; ++sample) {
    const std::uint32_t clamped = sample > maxValue ? static_cast<std::uint32_t>(maxValue) : sample;
    scale[sample] = static_cast<std::uint8_t>((clamped * 255 + maxValue / 2) / maxValue);
  }
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels.resize(static_cast<std::size_t>(width * height));
  const std::uint8_t* sample = data + reader.Position();
  for (std::uint32_t& pixel : picture.pixels) {
    pixel = PackRgb(scale[sample[0]], scale[sample[1]], scale[sample[2]]);
    sample += 3;
  }
  return true;
}

// ---- PNG ----

// What the libpng callbacks share. libpng reports errors by longjmp, so everything it can jump
// over is plain data; the vectors live in the callers of the setjmp functions.
struct PngReadState {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
  bool truncated;
  char message[200];
};

std::string PngFailure(const PngReadState& state) {
  if (state.truncated) return "truncated PNG file";
  return std::string("bad PNG file (") + state.message + ")";
}

void PngReadError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

void PngIgnoreWarning(png_structp, png_const_charp) {}

void PngReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
  if (count > state->size - state->position) {
    state->truncated = true;
    png_error(png, "truncated");
  }
  std::memcpy(out, state->data + state->position, count);
  state->position += count;
}

struct PngReadHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReadHandles() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// Reads the header chunks and sets the conversions to 8-bit RGB plus one ignored byte per pixel
// (either the alpha channel, dropped, or a filler). False on a libpng error.
bool ReadPngInfo(PngReadHandles& handles, png_uint_32& rowBytes, int& channels) {
  png_structp png = handles.png;
  png_infop info = handles.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const int colourType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((colourType & PNG_COLOR_MASK_COLOR) == 0) {
    if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_scale_16(png);
  const bool hasAlpha =
      (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (!hasAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  rowBytes = static_cast<png_uint_32>(png_get_rowbytes(png, info));
  channels = png_get_channels(png, info);
  return true;
}

bool ReadPngRows(PngReadHandles& handles, png_bytepp rows) {
  if (setjmp(png_jmpbuf(handles.png))) return false;
  png_read_image(handles.png, rows);
  return true;
}

bool ReadPng(const std::uint8_t* data, std::size_t size, Picture& picture, std::string& error) {
  // The IHDR chunk must come first: length 13, type, width, height, bit depth, colour type.
  if (size < 8 + 8 + 13) {
    error = "truncated PNG file (no header)";
    return false;
  }
  if (std::memcmp(data + 12, "IHDR", 4) != 0) {
    error = "malformed PNG file (no IHDR chunk first)";
    return false;
  }
  auto bigEndian32 = [&](std::size_t at) {
    return (std::uint64_t{data[at]} << 24) | (std::uint64_t{data[at + 1]} << 16) |
           (std::uint64_t{data[at + 2]} << 8) | std::uint64_t{data[at + 3]};
  };
  const std::uint64_t width = bigEndian32(16);
  const std::uint64_t height = bigEndian32(20);
  error = CheckDeclaredSize(width, height);
  if (!error.empty()) return false;

  // At most 64 bits per pixel (16-bit RGBA); the least the declared pixels can inflate to is the
  // size of its packed rows without their filter bytes.
  const std::uint64_t bitsPerPixel = [&]() -> std::uint64_t {
    const std::uint8_t depth = data[24], colourType = data[25];
    const std::uint64_t samples = colourType == 2   ? 3
                                  : colourType == 4 ? 2
                                  : colourType == 6 ? 4
                                                    : 1;
    return samples * (depth == 0 ? 1 : depth);
  }();
  const std::uint64_t leastInflated = height * ((width * bitsPerPixel) / 8);
  if (leastInflated > kDeflateLargestRatio * static_cast<std::uint64_t>(size)) {
    error = "truncated PNG file (too little data for " + SizeText(width, height) + ")";
    return false;
  }

  PngReadState state{data, size, 0, false, {}};
  PngReadHandles handles;
  handles.png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, PngReadError, PngIgnoreWarning);
  if (handles.png == nullptr) {
    error = "cannot start the PNG reader";
    return false;
  }
  handles.info = png_create_info_struct(handles.png);
  if (handles.info == nullptr) {
    error = "cannot start the PNG reader";
    return false;
  }
  png_set_read_fn(handles.png, &state, PngReadFromMemory);
  png_set_user_limits(handles.png, kLargestPictureSide, kLargestPictureSide);
  // Text, profiles and palettes of suggestions mean nothing here; the compressed ones are skipped
  // unread rather than inflated, and no other chunk may ask for much memory.
  static const png_byte kIgnoredChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
  png_set_keep_unknown_chunks(handles.png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, 6);
  png_set_chunk_malloc_max(handles.png, 1 << 20);

  png_uint_32 rowBytes = 0;
  int channels = 0;
  if (!ReadPngInfo(handles, rowBytes, channels)) {
    error = PngFailure(state);
    return false;
  }
  if (channels != 4 || rowBytes != width * 4) {
    error = "unsupported PNG layout";
    return false;
  }

  // libpng writes each row as bytes R, G, B, X straight into the pixel memory; they are then
  // turned into 0x00RRGGBB values in place.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (std::size_t row = 0; row < rows.size(); ++row) {
    rows[row] = reinterpret_cast<png_bytep>(pixels.data() + row * width);
  }
  if (!ReadPngRows(handles, rows.data())) {
    error = PngFailure(state);
    return false;
  }
  for (std::uint32_t& pixel : pixels) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &pixel, 4);
    pixel = PackRgb(bytes[0], bytes[1], bytes[2]);
  }
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels = std::move(pixels);
  return true;
}

bool StartsWith(const std::uint8_t* data, std::size_t size, const std::uint8_t* prefix,
                std::size_t prefixSize) {
  return std::memcmp(data, prefix, size < prefixSize ? size : prefixSize) == 0;
}

// ---- Writing ----

struct PngWriteState {
  char message[200];
};

void PngWriteError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};

bool WritePngRows(png_structp png, png_infop info, std::FILE* file, const Picture& picture,
                  png_bytep rowBuffer) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Frames are written often; a light compression keeps that quick.
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  const std::uint32_t* pixel = picture.pixels.data();
  for (int row = 0; row < picture.height; ++row) {
    png_bytep out = rowBuffer;
    for (int column = 0; column < picture.width; ++column, ++pixel) {
      *out++ = static_cast<png_byte>(*pixel >> 16);
      *out++ = static_cast<png_byte>(*pixel >> 8);
      *out++ = static_cast<png_byte>(*pixel);
    }
    png_write_row(png, rowBuffer);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool ReadPictureMemory(const std::uint8_t* data, std::size_t size, Picture& picture,
                       std::string& error) {
  error.clear();
  if (size == 0 || data == nullptr) {
    error = "empty file";
    return false;
  }
  if (size >= 2 && data[0] == 'P' && data[1] == '6') return ReadPpm(data, size, picture, error);
  if (StartsWith(data, size, kPngSignature, sizeof kPngSignature)) {
    if (size < sizeof kPngSignature) {
      error = "truncated PNG file (no signature)";
      return false;
    }
    return ReadPng(data, size, picture, error);
  }
  if (size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7') {
    error = std::string("unsupported Netpbm format P") + static_cast<char>(data[1]) +
            " (only binary PPM, P6)";
    return false;
  }
  error = "not a PNG or PPM file";
  return false;
}

bool ReadPictureFile(const std::string& path, Picture& picture, std::string& error) {
  error.clear();
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = path + ": cannot open (" + std::strerror(errno) + ")";
    return false;
  }
  std::vector<std::uint8_t> contents;
  constexpr std::size_t kChunk = 1 << 20;
  for (;;) {
    if (contents.size() > kLargestPictureFile) {
      error = path + ": file too large for a picture";
      return false;
    }
    const std::size_t before = contents.size();
    contents.resize(before + kChunk);
    const std::size_t got = std::fread(contents.data() + before, 1, kChunk, file.get());
    contents.resize(before + got);
    if (got < kChunk) break;
  }
  if (std::ferror(file.get())) {
    error = path + ": cannot read (" + std::strerror(errno) + ")";
    return false;
  }
  if (!ReadPictureMemory(contents.data(), contents.size(), picture, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool WritePngFile(const std::string& path, const Picture& picture, std::string& error) {
  error.clear();
  const std::string sizeError = CheckDeclaredSize(picture.width < 0 ? 0 : picture.width,
                                                  picture.height < 0 ? 0 : picture.height);
  if (!sizeError.empty()) {
    error = path + ": cannot write: " + sizeError;
    return false;
  }
  if (picture.pixels.size() !=
      static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
    error = path + ": picture has " + std::to_string(picture.pixels.size()) + " pixels, not " +
            SizeText(picture.width, picture.height);
    return false;
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = path + ": cannot create (" + std::strerror(errno) + ")";
    return false;
  }
  PngWriteState state{};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngWriteError, PngIgnoreWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> rowBuffer(static_cast<std::size_t>(picture.width) * 3);
  bool written = false;
  if (png == nullptr || info == nullptr) {
    std::snprintf(state.message, sizeof state.message, "cannot start the PNG writer");
  } else {
    written = WritePngRows(png, info, file.get(), picture, rowBuffer.data());
  }
  png_destroy_write_struct(&png, &info);
  const bool flushed = std::fflush(file.get()) == 0 && !std::ferror(file.get());
  const int flushErrno = errno;
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !flushed || !closed) {
    error = path + ": cannot write (" + (written ? std::strerror(flushErrno) : state.message) + ")";
    std::remove(path.c_str());
    return false;
  }
  return true;
}

std::string RgbDigest(const std::uint32_t* pixels, int width, int height) {
  static const char kHex[] = "0123456789abcdef";
  const std::size_t count = (width > 0 && height > 0 && pixels != nullptr)
                                ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height)
                                : 0;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr) return {};
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  // Pixels are fed in blocks through a small buffer: no allocation per call.
  std::uint8_t buffer[3 * 1024];
  std::size_t done = 0;
  while (done < count) {
    const std::size_t block = count - done < 1024 ? count - done : 1024;
    for (std::size_t i = 0; i < block; ++i) {
      const std::uint32_t pixel = pixels[done + i];
      buffer[3 * i] = static_cast<std::uint8_t>(pixel >> 16);
      buffer[3 * i + 1] = static_cast<std::uint8_t>(pixel >> 8);
      buffer[3 * i + 2] = static_cast<std::uint8_t>(pixel);
    }
    EVP_DigestUpdate(context, buffer, 3 * block);
    done += block;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  EVP_DigestFinal_ex(context, digest, &digestSize);
  EVP_MD_CTX_free(context);
  std::string hex;
  hex.reserve(2 * digestSize);
  for (unsigned int i = 0; i < digestSize; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}
