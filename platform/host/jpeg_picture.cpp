// JPEG pictures through libjpeg: its errors end the read with their message, not the process.
#include "platform/host/jpeg_picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <memory>
#include <new>
#include <vector>

// After <cstdio>: jpeglib.h uses FILE and size_t without including their headers.
#include <jpeglib.h>
#include <jerror.h>

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// libjpeg's error handler calls error_exit and expects it not to return.
struct JpegError {
  jpeg_error_mgr manager{};
  std::jmp_buf back{};
  char message[JMSG_LENGTH_MAX] = {};
  bool cutShort = false;  // the data ended before the picture: libjpeg fills it with grey
};

[[noreturn]] void LeaveOnError(j_common_ptr info) {
  JpegError* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->back, 1);
}

// Warnings are not printed; the one of a file that ends too soon is kept.
void NoteWarning(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
    reinterpret_cast<JpegError*>(info->err)->cutShort = true;
  }
}

// What is read: on the heap, so that a jump back from libjpeg finds it as it was left.
struct JpegRead {
  std::vector<unsigned char> row;
  Picture picture;
};

}  // namespace

bool LooksLikeJpeg(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  unsigned char start[3] = {};
  return file != nullptr && std::fread(start, 1, 3, file.get()) == 3 && start[0] == 0xFF &&
         start[1] == 0xD8 && start[2] == 0xFF;
}

bool ReadJpegFile(const std::string& path, Picture& picture, std::string& error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (file == nullptr) {
    error = path + ": cannot open (" + std::strerror(errno) + ")";
    return false;
  }
  jpeg_decompress_struct info{};
  JpegError failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = LeaveOnError;
  failure.manager.emit_message = NoteWarning;
  const std::unique_ptr<JpegRead> read = std::make_unique<JpegRead>();
  if (setjmp(failure.back) != 0) {
    jpeg_destroy_decompress(&info);
    error = path + ": malformed JPEG file (" + failure.message + ")";
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file.get());
  jpeg_read_header(&info, TRUE);
  const std::uint64_t width = info.image_width, height = info.image_height;
  if (width == 0 || height == 0 || width > static_cast<std::uint64_t>(kLargestPictureSide) ||
      height > static_cast<std::uint64_t>(kLargestPictureSide) ||
      width * height > kLargestPicturePixels) {
    jpeg_destroy_decompress(&info);
    error = path + ": picture too large or empty (" + std::to_string(width) + "x" +
            std::to_string(height) + ")";
    return false;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  try {
    read->row.resize(static_cast<std::size_t>(info.output_width) * 3);
    read->picture.pixels.resize(static_cast<std::size_t>(width * height));
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&info);
    error = path + ": not enough memory for a " + std::to_string(width) + "x" +
            std::to_string(height) + " picture";
    return false;
  }
  read->picture.width = static_cast<int>(width);
  read->picture.height = static_cast<int>(height);
  const unsigned char* row = read->row.data();
  while (info.output_scanline < info.output_height) {
    const std::size_t y = info.output_scanline;
    JSAMPROW rows[1] = {read->row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    std::uint32_t* out = read->picture.pixels.data() + y * width;
    for (std::size_t x = 0; x < width; ++x) {
      out[x] =
          (std::uint32_t{row[3 * x]} << 16) | (std::uint32_t{row[3 * x + 1]} << 8) | row[3 * x + 2];
    }
  }
  // A file cut short gives grey rows and a warning, not an error: it is refused as the other
  // readers refuse one cut short.
  const bool truncated = failure.cutShort;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (truncated) {
    error = path + ": truncated JPEG file";
    return false;
  }
  picture = std::move(read->picture);
  return true;
}
