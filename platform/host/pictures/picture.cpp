// Reading PNG, binary PPM and JPEG pictures, writing PNG frames, and the RGB digest of a frame.
#include "platform/host/pictures/picture.h"

#include <openssl/evp.h>
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/host/pictures/byte_source.h"
#include "platform/host/pictures/jpeg_picture.h"
#include "platform/host/pictures/output_file.h"

namespace {

// Deflate cannot expand its input by more than 1032 to 1 (a 258-byte match costs at least two
// bits). A PNG whose declared pixels need more inflated bytes than this allows is necessarily
// truncated, and is refused before any pixel memory is allocated for it.
constexpr std::uint64_t kDeflateLargestRatio = 1032;

// What a PNG may hold besides its pixels (profiles, text, the chunks' own framing) before it is
// taken for an endless stream rather than a picture.
constexpr std::uint64_t kPngLargestOverhead = std::uint64_t{16} << 20;

// Comments may make a PPM header long, but not endless.
constexpr std::size_t kPpmLargestHeader = 64 * 1024;

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::string SizeText(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::string NoMemoryFor(std::uint64_t width, std::uint64_t height) {
  return "not enough memory for a " + SizeText(width, height) + " picture";
}

std::uint32_t PackRgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return (red << 16) | (green << 8) | blue;
}

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};

// ---- Binary PPM (P6) ----

// Reads the header after "P6" byte by byte, holding at most one byte of look-ahead.
class PpmHeaderReader {
 public:
  explicit PpmHeaderReader(ByteSource& source) : source_(source) {}

  // Skips whitespace and comments (from '#' to the end of the line). False at the end of data.
  bool SkipSeparators() {
    std::uint8_t c = 0;
    while (Peek(c)) {
      if (c == '#') {
        while (Peek(c) && c != '\n' && c != '\r') Take();
      } else if (IsSpace(c)) {
        Take();
      } else {
        return true;
      }
    }
    return false;
  }

  // A decimal number; saturates far above any accepted value instead of overflowing, and keeps
  // its digits as written in `digits` (cut after kLongestDigits) for the messages.
  // Returns false with `error` set when the data ends or holds no digit here.
  bool ReadNumber(const char* what, std::uint64_t& value, std::string& error, std::string& digits) {
    std::uint8_t c = 0;
    if (!SkipSeparators()) {
      error =
          TooLong() ? "PPM header too long" : std::string("truncated PPM header (no ") + what + ")";
      return false;
    }
    Peek(c);
    if (!IsDigit(c)) {
      error = std::string("malformed PPM header (") + what + " is not a number)";
      return false;
    }
    value = 0;
    digits.clear();
    while (Peek(c) && IsDigit(c)) {
      if (value < kSaturated) value = value * 10 + (c - '0');
      if (digits.size() < kLongestDigits) {
        digits.push_back(static_cast<char>(c));
      } else if (digits.size() == kLongestDigits) {
        digits += "...";
      }
      Take();
    }
    if (value > kSaturated) value = kSaturated;
    return true;
  }

  // The single whitespace byte that ends the header.
  bool ReadHeaderEnd(std::string& error) {
    std::uint8_t c = 0;
    if (!Peek(c)) {
      error = "truncated PPM file (no pixel data)";
      return false;
    }
    if (!IsSpace(c)) {
      error = "malformed PPM header (no whitespace after the maximum value)";
      return false;
    }
    Take();
    return true;
  }

 private:
  static constexpr std::uint64_t kSaturated = 1000000000000ULL;
  static constexpr std::size_t kLongestDigits = 40;
  static bool IsSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  static bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

  bool TooLong() const { return source_.Consumed() >= kPpmLargestHeader; }
  bool Peek(std::uint8_t& c) {
    if (!held_) {
      if (TooLong() || !source_.ReadByte(next_)) return false;
      held_ = true;
    }
    c = next_;
    return true;
  }
  void Take() { held_ = false; }

  ByteSource& source_;
  std::uint8_t next_ = 0;
  bool held_ = false;
};

bool ReadPpm(ByteSource& source, Picture& picture, std::string& error) {
  PpmHeaderReader reader(source);
  std::uint64_t width = 0, height = 0, maxValue = 0;
  std::string widthDigits, heightDigits, maxValueDigits;
  if (!reader.ReadNumber("width", width, error, widthDigits)) return false;
  if (!reader.ReadNumber("height", height, error, heightDigits)) return false;
  if (!reader.ReadNumber("maximum value", maxValue, error, maxValueDigits)) return false;
  error = CheckPictureSize(width, height, widthDigits + "x" + heightDigits);
  if (!error.empty()) return false;
  if (maxValue == 0 || maxValue > 65535) {
    error = "unsupported PPM maximum value " + maxValueDigits + " (1 to 65535)";
    return false;
  }
  if (!reader.ReadHeaderEnd(error)) return false;

  // Above 255, each sample is two bytes, the most significant first.
  const std::size_t sampleBytes = maxValue > 255 ? 2 : 1;
  const std::uint64_t needed = width * height * 3 * sampleBytes;
  auto truncated = [&](std::uint64_t present) {
    return "truncated PPM file (" + SizeText(width, height) + " needs " + std::to_string(needed) +
           " bytes of pixels, " + std::to_string(present) + " present)";
  };
  if (source.KnowsRemaining() && source.Remaining() < needed) {
    error = truncated(source.Remaining());
    return false;
  }

  // Each sample scaled from 0..maxValue to 0..255, rounded to the nearest (v * 255 / maxValue,
  // as ImageMagick scales); samples above maxValue saturate.
  std::vector<std::uint8_t> scale;
  std::vector<std::uint8_t> row;
  std::vector<std::uint32_t> pixels;
  try {
    scale.resize(sampleBytes == 2 ? 65536 : 256);
    row.resize(static_cast<std::size_t>(width) * 3 * sampleBytes);
    pixels.resize(static_cast<std::size_t>(width * height));
  } catch (const std::bad_alloc&) {
    error = NoMemoryFor(width, height);
    return false;
  }
  for (std::uint64_t sample = 0; sample < scale.size(); ++sample) {
    const std::uint64_t clamped = sample > maxValue ? maxValue : sample;
    scale[sample] = static_cast<std::uint8_t>((clamped * 255 + maxValue / 2) / maxValue);
  }
  std::uint32_t* pixel = pixels.data();
  for (std::uint64_t y = 0; y < height; ++y) {
    const std::size_t got = source.Read(row.data(), row.size());
    if (got < row.size()) {
      error = source.Failed() ? source.FailureText() : truncated(y * row.size() + got);
      return false;
    }
    const std::uint8_t* in = row.data();
    for (std::uint64_t x = 0; x < width; ++x) {
      std::uint32_t rgb[3];
      for (std::uint32_t& channel : rgb) {
        channel = sampleBytes == 2 ? scale[(in[0] << 8) | in[1]] : scale[in[0]];
        in += sampleBytes;
      }
      *pixel++ = PackRgb(rgb[0], rgb[1], rgb[2]);
    }
  }
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels = std::move(pixels);
  return true;
}

// ---- PNG ----

// What the libpng callbacks share. libpng reports errors by longjmp, so everything it can jump
// over is plain data; the vectors live in the callers of the setjmp functions.
struct PngReadState {
  ByteSource* source;
  const std::uint8_t* head;  // the bytes already read to check the header, given first
  std::size_t headSize;
  std::size_t headPosition;
  std::uint64_t longest;  // the most bytes the file may take
  bool truncated;
  bool tooLong;
  char message[200];
};

std::string PngFailure(const PngReadState& state) {
  if (state.source->Failed()) return state.source->FailureText();
  if (state.tooLong)
    return "PNG file too long for its pixels (more than " + std::to_string(state.longest) +
           " bytes)";
  if (state.truncated) return "truncated PNG file";
  return std::string("bad PNG file (") + state.message + ")";
}

void PngReadError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

void PngIgnoreWarning(png_structp, png_const_charp) {}

void PngReadFromSource(png_structp png, png_bytep out, png_size_t count) {
  auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
  if (state->source->Consumed() - (state->headSize - state->headPosition) + count >
      state->longest) {
    state->tooLong = true;
    png_error(png, "too long");
  }
  const std::size_t fromHead =
      count < state->headSize - state->headPosition ? count : state->headSize - state->headPosition;
  std::memcpy(out, state->head + state->headPosition, fromHead);
  state->headPosition += fromHead;
  if (state->source->Read(out + fromHead, count - fromHead) < count - fromHead) {
    state->truncated = true;
    png_error(png, "truncated");
  }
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

// `head` holds the first bytes of the file (the signature, and more when the file has them).
bool ReadPng(ByteSource& source, const std::uint8_t* signature, std::size_t signatureSize,
             Picture& picture, std::string& error) {
  // The IHDR chunk must come first: length 13, type, width, height, bit depth, colour type.
  std::uint8_t head[8 + 8 + 13];
  std::memcpy(head, signature, signatureSize);
  const std::size_t headSize =
      signatureSize + source.Read(head + signatureSize, sizeof head - signatureSize);
  if (source.Failed()) {
    error = source.FailureText();
    return false;
  }
  if (headSize < sizeof head) {
    error = "truncated PNG file (no header)";
    return false;
  }
  if (std::memcmp(head + 12, "IHDR", 4) != 0) {
    error = "malformed PNG file (no IHDR chunk first)";
    return false;
  }
  auto bigEndian32 = [&](std::size_t at) {
    return (std::uint64_t{head[at]} << 24) | (std::uint64_t{head[at + 1]} << 16) |
           (std::uint64_t{head[at + 2]} << 8) | std::uint64_t{head[at + 3]};
  };
  const std::uint64_t width = bigEndian32(16);
  const std::uint64_t height = bigEndian32(20);
  error = CheckPictureSize(width, height);
  if (!error.empty()) return false;

  // At most 64 bits per pixel (16-bit RGBA); the least the declared pixels can inflate to is the
  // size of its packed rows without their filter bytes, the most (interlaced, every pass with
  // its filter bytes) less than twice its packed rows with them.
  const std::uint64_t bitsPerPixel = [&]() -> std::uint64_t {
    const std::uint8_t depth = head[24], colourType = head[25];
    const std::uint64_t samples = colourType == 2   ? 3
                                  : colourType == 4 ? 2
                                  : colourType == 6 ? 4
                                                    : 1;
    return samples * (depth == 0 ? 1 : depth);
  }();
  const std::uint64_t leastInflated = height * ((width * bitsPerPixel) / 8);
  const std::uint64_t mostInflated = 2 * height * (1 + (width * bitsPerPixel + 7) / 8);
  if (source.KnowsRemaining() &&
      leastInflated > kDeflateLargestRatio * (headSize + source.Remaining())) {
    error = "truncated PNG file (too little data for " + SizeText(width, height) + ")";
    return false;
  }

  // Deflate's stored blocks add 5 bytes to each 65535, the chunks 12 bytes each.
  PngReadState state{
      &source, head,  headSize, 0, mostInflated + mostInflated / 8 + kPngLargestOverhead,
      false,   false, {}};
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
  png_set_read_fn(handles.png, &state, PngReadFromSource);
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
  std::vector<std::uint32_t> pixels;
  std::vector<png_bytep> rows;
  try {
    pixels.resize(static_cast<std::size_t>(width * height));
    rows.resize(static_cast<std::size_t>(height));
  } catch (const std::bad_alloc&) {
    error = NoMemoryFor(width, height);
    return false;
  }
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

// Tells the formats apart by their first bytes, read before anything else.
bool ReadPicture(ByteSource& source, Picture& picture, std::string& error,
                 PictureDeadline deadline) {
  std::uint8_t signature[sizeof kPngSignature];
  const std::size_t got = source.Read(signature, 2);
  if (source.Failed()) {
    error = source.FailureText();
    return false;
  }
  if (got == 0) {
    error = "empty file";
    return false;
  }
  if (StartsLikeJpeg(signature, got)) {
    const std::size_t size = got + source.Read(signature + got, 1);
    if (source.Failed()) {
      error = source.FailureText();
      return false;
    }
    if (StartsLikeJpeg(signature, size))
      return ReadJpeg(source, signature, size, picture, error, deadline);
  }
  if (got == 2 && signature[0] == 'P' && signature[1] == '6')
    return ReadPpm(source, picture, error);
  if (got == 2 && signature[0] == 'P' && signature[1] >= '1' && signature[1] <= '7') {
    error = std::string("unsupported Netpbm format P") + static_cast<char>(signature[1]) +
            " (only binary PPM, P6)";
    return false;
  }
  if (std::memcmp(signature, kPngSignature, got) == 0) {
    const std::size_t size = got + source.Read(signature + got, sizeof signature - got);
    if (source.Failed()) {
      error = source.FailureText();
      return false;
    }
    if (std::memcmp(signature, kPngSignature, size) == 0) {
      if (size < sizeof kPngSignature) {
        error = "truncated PNG file (no signature)";
        return false;
      }
      return ReadPng(source, signature, size, picture, error);
    }
  }
  error = "not a PNG, PPM or JPEG file";
  return false;
}

// ---- Writing ----

struct PngWriteState {
  char message[200];
  int writeErrno;  // the system's reason when libpng's write failed, else 0
};

void PngWriteError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
  const int code = errno;
  std::snprintf(state->message, sizeof state->message, "%s", message);
  if (std::strcmp(message, "Write Error") == 0) state->writeErrno = code;
  png_longjmp(png, 1);
}

bool WritePngRows(png_structp png, png_infop info, std::FILE* file, const std::uint32_t* pixels,
                  int width, int height, png_bytep rowBuffer) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Frames are written often; a light compression keeps that quick.
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  const std::uint32_t* pixel = pixels;
  for (int row = 0; row < height; ++row) {
    png_bytep out = rowBuffer;
    for (int column = 0; column < width; ++column, ++pixel) {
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

std::string CheckPictureSize(std::uint64_t width, std::uint64_t height, const std::string& shown) {
  const std::string size =
      shown.empty() ? std::to_string(width) + "x" + std::to_string(height) : shown;
  if (width == 0 || height == 0) return "picture has zero size (" + size + ")";
  if (width > static_cast<std::uint64_t>(kLargestPictureSide) ||
      height > static_cast<std::uint64_t>(kLargestPictureSide)) {
    return "picture too large (" + size + "), the largest side is " +
           std::to_string(kLargestPictureSide);
  }
  if (width * height > kLargestPicturePixels) {
    return "picture too large (" + size + "), the largest is " +
           std::to_string(kLargestPicturePixels) + " pixels (8192x4096)";
  }
  return {};
}

bool ReadPictureMemory(const std::uint8_t* data, std::size_t size, Picture& picture,
                       std::string& error, PictureDeadline deadline) {
  error.clear();
  ByteSource source(data, data == nullptr ? 0 : size);
  return ReadPicture(source, picture, error, deadline);
}

bool ReadPictureFile(const std::string& path, Picture& picture, std::string& error,
                     PictureDeadline deadline) {
  error.clear();
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = path + ": cannot open (" + std::strerror(errno) + ")";
    return false;
  }
  // A regular file's size bounds what a truncated picture may ask for before it is read; a
  // device or a pipe is read only as far as its header says.
  struct stat info {};
  const bool regular = fstat(fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode);
  ByteSource source(file.get(), regular, regular ? static_cast<std::uint64_t>(info.st_size) : 0);
  if (!ReadPicture(source, picture, error, deadline)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool WritePngFile(const std::string& path, const Picture& picture, std::string& error) {
  // A size that cannot be written is the writer's to report; a size that can must be the pixels'.
  const bool writable = CheckPictureSize(picture.width < 0 ? 0 : picture.width,
                                         picture.height < 0 ? 0 : picture.height)
                            .empty();
  if (writable && picture.pixels.size() != static_cast<std::size_t>(picture.width) *
                                               static_cast<std::size_t>(picture.height)) {
    error = path + ": picture has " + std::to_string(picture.pixels.size()) + " pixels, not " +
            SizeText(picture.width, picture.height);
    return false;
  }
  return WritePngFile(path, picture.pixels.data(), picture.width, picture.height, error);
}

bool WritePngFile(const std::string& path, const std::uint32_t* pixels, int width, int height,
                  std::string& error) {
  error.clear();
  const std::string sizeError = CheckPictureSize(width < 0 ? 0 : width, height < 0 ? 0 : height);
  if (!sizeError.empty()) {
    error = path + ": cannot write: " + sizeError;
    return false;
  }
  OutputFile file;
  std::string reason;
  if (!file.Open(path, reason)) {
    error = path + ": cannot create (" + reason + ")";
    return false;
  }
  PngWriteState state{};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngWriteError, PngIgnoreWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> rowBuffer(static_cast<std::size_t>(width) * 3);
  bool written = false;
  if (png == nullptr || info == nullptr) {
    std::snprintf(state.message, sizeof state.message, "cannot start the PNG writer");
  } else {
    written = WritePngRows(png, info, file.Stream(), pixels, width, height, rowBuffer.data());
  }
  png_destroy_write_struct(&png, &info);
  if (!written) {
    error = path + ": cannot write (" +
            (state.writeErrno != 0 ? std::strerror(state.writeErrno) : state.message) + ")";
    return false;
  }
  if (!file.Commit(reason)) {
    error = path + ": cannot write (" + reason + ")";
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
