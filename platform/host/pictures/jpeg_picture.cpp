// JPEG pictures through libjpeg: its errors and warnings end the read with their message, and a
// progress monitor stops a file that would take too long.
#include "platform/host/pictures/jpeg_picture.h"

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// After <cstdio>: jpeglib.h uses FILE and size_t without including their headers.
#include <jpeglib.h>
#include <jerror.h>

namespace {

// Encoders write ten scans or so (jpegtran's progressive script: 10; mozjpeg's: up to 20-odd).
// Each scan of a progressive file passes over the whole picture again, some 12 ms at 8192x4096:
// a file that repeats one scan thousands of times would keep a screen black for minutes.
constexpr int kMostScans = 100;

// Every 8x8 block of a picture's full-size component costs at least one bit of Huffman code in
// each scan that carries it: 512 pixels a byte. A picture declaring more than twice that for its
// file's size cannot be whole, and is refused before memory is taken for it.
constexpr std::uint64_t kMostPixelsPerByte = 1024;

constexpr std::size_t kInputChunk = 16 * 1024;

// libjpeg's error handler calls error_exit and expects it not to return.
struct JpegError {
  jpeg_error_mgr manager{};
  std::jmp_buf back{};
  char message[JMSG_LENGTH_MAX] = {};
  const char* kind = "malformed JPEG file";
};

[[noreturn]] void LeaveWith(j_common_ptr info, const char* kind) {
  JpegError* error = reinterpret_cast<JpegError*>(info->err);
  error->kind = kind;
  std::longjmp(error->back, 1);
}

[[noreturn]] void LeaveOnError(j_common_ptr info) {
  (*info->err->format_message)(info, reinterpret_cast<JpegError*>(info->err)->message);
  LeaveWith(info, "malformed JPEG file");
}

// A warning is of corrupt or missing data, which libjpeg would fill with grey: the file is
// refused. Only those of unknown metadata versions leave the pixels as they are.
void LeaveOnWarning(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  const int code = info->err->msg_code;
  if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM) return;
  (*info->err->format_message)(info, reinterpret_cast<JpegError*>(info->err)->message);
  LeaveWith(info, code == JWRN_JPEG_EOF ? "truncated JPEG file" : "corrupt JPEG file");
}

// Called as libjpeg goes through the data: the scan count and the clock.
struct JpegProgress {
  jpeg_progress_mgr manager{};
  PictureDeadline deadline;
};

void WatchProgress(j_common_ptr info) {
  const auto* progress = reinterpret_cast<const JpegProgress*>(info->progress);
  auto* error = reinterpret_cast<JpegError*>(info->err);
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMostScans) {
    std::snprintf(error->message, sizeof error->message, "more than %d scans", kMostScans);
    LeaveWith(info, "refused JPEG file");
  }
  if (std::chrono::steady_clock::now() >= progress->deadline) {
    std::snprintf(error->message, sizeof error->message, "its decoding took too long");
    LeaveWith(info, "refused JPEG file");
  }
}

// libjpeg's source: the bytes read already, then the rest of the ByteSource in chunks; at the
// end a fake end-of-image marker after a warning, as libjpeg's own sources do.
struct JpegInput {
  jpeg_source_mgr manager{};
  ByteSource* source = nullptr;
  std::vector<std::uint8_t> chunk;
  bool readFailed = false;
};

void StartInput(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
  auto* input = reinterpret_cast<JpegInput*>(info->src);
  std::size_t got = input->source->Read(input->chunk.data(), input->chunk.size());
  if (input->source->Failed()) {
    input->readFailed = true;
    std::snprintf(reinterpret_cast<JpegError*>(info->err)->message, JMSG_LENGTH_MAX, "%s",
                  input->source->FailureText().c_str());
    LeaveWith(reinterpret_cast<j_common_ptr>(info), "unreadable JPEG file");
  }
  if (got == 0) {
    WARNMS(info, JWRN_JPEG_EOF);
    input->chunk[0] = 0xFF;
    input->chunk[1] = JPEG_EOI;
    got = 2;
  }
  input->manager.next_input_byte = input->chunk.data();
  input->manager.bytes_in_buffer = got;
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  auto* input = reinterpret_cast<JpegInput*>(info->src);
  while (count > 0) {
    if (input->manager.bytes_in_buffer == 0) FillInput(info);
    const std::size_t skipped =
        std::min(static_cast<std::size_t>(count), input->manager.bytes_in_buffer);
    input->manager.next_input_byte += skipped;
    input->manager.bytes_in_buffer -= skipped;
    count -= static_cast<long>(skipped);
  }
}

void EndInput(j_decompress_ptr) {}

// What is read: on the heap, so that a jump back from libjpeg finds it as it was left.
struct JpegRead {
  JpegInput input;
  std::vector<unsigned char> row;
  Picture picture;
};

std::string SizeText(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

bool StartsLikeJpeg(const std::uint8_t* start, std::size_t size) {
  static constexpr std::uint8_t kMark[3] = {0xFF, 0xD8, 0xFF};
  return size > 0 && std::memcmp(start, kMark, std::min<std::size_t>(size, 3)) == 0;
}

bool ReadJpeg(ByteSource& source, const std::uint8_t* start, std::size_t startSize,
              Picture& picture, std::string& error, PictureDeadline deadline) {
  const std::unique_ptr<JpegRead> read = std::make_unique<JpegRead>();
  try {
    read->input.chunk.resize(kInputChunk);
  } catch (const std::bad_alloc&) {
    error = "not enough memory to read a JPEG file";
    return false;
  }
  const std::uint64_t fileSize = startSize + source.Remaining();
  const bool sizeKnown = source.KnowsRemaining();
  read->input.source = &source;
  read->input.manager.init_source = StartInput;
  read->input.manager.fill_input_buffer = FillInput;
  read->input.manager.skip_input_data = SkipInput;
  read->input.manager.resync_to_restart = jpeg_resync_to_restart;
  read->input.manager.term_source = EndInput;
  std::memcpy(read->input.chunk.data(), start, startSize);
  read->input.manager.next_input_byte = read->input.chunk.data();
  read->input.manager.bytes_in_buffer = startSize;

  jpeg_decompress_struct info{};
  JpegError failure;
  JpegProgress progress;
  progress.manager.progress_monitor = WatchProgress;
  progress.deadline = deadline;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = LeaveOnError;
  failure.manager.emit_message = LeaveOnWarning;
  if (setjmp(failure.back) != 0) {
    jpeg_destroy_decompress(&info);
    error = std::string(failure.kind) + " (" + failure.message + ")";
    return false;
  }
  jpeg_create_decompress(&info);
  info.src = &read->input.manager;
  info.progress = &progress.manager;
  jpeg_read_header(&info, TRUE);
  const std::uint64_t width = info.image_width, height = info.image_height;
  error = CheckPictureSize(width, height);
  if (error.empty() && sizeKnown && width * height > kMostPixelsPerByte * fileSize) {
    error = "truncated JPEG file (" + std::to_string(fileSize) + " bytes cannot hold " +
            SizeText(width, height) + ")";
  }
  if (!error.empty()) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  try {
    read->row.resize(static_cast<std::size_t>(info.output_width) * 3);
    read->picture.pixels.resize(static_cast<std::size_t>(width * height));
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&info);
    error = "not enough memory for a " + SizeText(width, height) + " picture";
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
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  picture = std::move(read->picture);
  return true;
}
