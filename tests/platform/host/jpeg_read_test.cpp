// Reading JPEG pictures: progressive files, and the refusal of hostile ones (a scan repeated
// thousands of times, corrupt data, a size that the file's bytes cannot hold) before they cost
// much time or memory.
#include <gtest/gtest.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

// After <cstdio>: jpeglib.h uses FILE and size_t without including their headers.
#include <jpeglib.h>
#include <jerror.h>

#include "jpeg_encoder.h"
#include "platform/host/pictures/picture.h"
#include "tests/support/replacement_allocator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Picture Varied(int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<std::size_t>(width) * height);
  for (std::size_t at = 0; at < picture.pixels.size(); ++at) {
    // Neighbouring pixels get unrelated values, which compress badly. The coded data is therefore
    // long enough to be cut or damaged in its middle.
    picture.pixels[at] = static_cast<std::uint32_t>(at * 2654435761u) & 0x00FFFFFF;
  }
  return picture;
}

Picture Gradient(int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Red grows from left to right and green from top to bottom, so a pixel's colour tells where
      // it belongs. The smooth change also survives compression with little error.
      picture.pixels.push_back(
          static_cast<std::uint32_t>((x * 255 / width) << 16 | (y * 255 / height) << 8 | 0x40));
    }
  }
  return picture;
}

// The file with `replacement` over its bytes from `at`.
Bytes Overwritten(Bytes bytes, std::size_t at, const Bytes& replacement) {
  // Overwrites without growing, so the replacement must fit between the position and the end of
  // the bytes.
  std::copy(replacement.begin(), replacement.end(),
            bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

Bytes Inserted(Bytes bytes, std::size_t at, const Bytes& inserted) {
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
  return bytes;
}

// Without a deadline given, the latest possible time is used, so cases about other faults cannot
// fail for slowness.
bool Read(const Bytes& bytes, Picture& picture, std::string& error,
          PictureDeadline deadline = PictureDeadline::max()) {
  return ReadPictureMemory(bytes.data(), bytes.size(), picture, error, deadline);
}

// libjpeg on its own, counting the warnings that it would otherwise print: what a file that
// decodes "with grey" looks like to a program that asks.
struct Verdict {
  bool failed = false;
  int warnings = 0;
};
struct CountingError {
  // Must stay the first member: libjpeg hands the callbacks a pointer to the manager, and they
  // cast it back to the whole structure.
  jpeg_error_mgr manager{};
  std::jmp_buf back{};
  int warnings = 0;
};
Verdict LibjpegVerdict(const Bytes& bytes) {
  jpeg_decompress_struct info{};
  CountingError error;
  info.err = jpeg_std_error(&error.manager);
  // libjpeg does not expect this callback to return, and the default one would end the test
  // process. The jump goes back to the setjmp below, which must be reached before the first
  // libjpeg call that can fail.
  error.manager.error_exit = [](j_common_ptr common) {
    std::longjmp(reinterpret_cast<CountingError*>(common->err)->back, 1);
  };
  error.manager.emit_message = [](j_common_ptr common, int level) {
    // Warnings come with a negative level; trace messages have zero or more and are not counted.
    if (level < 0) ++reinterpret_cast<CountingError*>(common->err)->warnings;
  };
  Verdict verdict;
  if (setjmp(error.back) != 0) {
    jpeg_destroy_decompress(&info);
    verdict.failed = true;
    verdict.warnings = error.warnings;
    return verdict;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  // The output width is known only after jpeg_start_decompress, and three bytes per pixel follow
  // from asking for RGB.
  std::vector<unsigned char> row(static_cast<std::size_t>(info.output_width) * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // Read after the finish, since jpeg_finish_decompress goes on to the end of the image and can
  // still warn there.
  verdict.warnings = error.warnings;
  return verdict;
}

TEST(JpegPictures, ProgressiveFilesOfFewScansAreReadAndScanBombsRefused) {
  const Picture gradient = Gradient(64, 48);
  const Bytes progressive = EncodeJpeg(gradient, true);
  // A fourth scan exists, so the counts below start from four.
  ASSERT_GT(ScanBytes(progressive, 3).end, 0u);
  // The luminance's AC scan repeated: every copy is taken again, no warning.
  struct Case {
    const char* name;
    Bytes bytes;
    bool read;
  };
  // 4 + 36 copies make 40 scans, under the limit of 100, and 4 + 1000 make 1004. libjpeg accepts
  // all three files, so the refusal has to come from the reader's own count.
  const Case cases[] = {
      {"Progressive", progressive, true},
      {"FortyScans", RepeatScan(progressive, 1, 36), true},
      {"ThousandScans", RepeatScan(progressive, 1, 1000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(LibjpegVerdict(c.bytes).failed);
    EXPECT_EQ(LibjpegVerdict(c.bytes).warnings, 0);
    Picture picture;
    std::string error;
    EXPECT_EQ(Read(c.bytes, picture, error), c.read) << error;
    if (c.read) {
      ASSERT_EQ(picture.width, 64);
      ASSERT_EQ(picture.height, 48);
      const std::uint32_t pixel = picture.pixels[24 * 64 + 32];
      // Column 32 of 64 gives 32 * 255 / 64 = 127 for red, and row 24 of 48 gives 127 for green;
      // the 6 allows for compression loss.
      EXPECT_NEAR(static_cast<int>(pixel >> 16), 32 * 255 / 64, 6);
      EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 24 * 255 / 48, 6);
    } else {
      EXPECT_NE(error.find("refused JPEG file (more than 100 scans)"), std::string::npos) << error;
      EXPECT_TRUE(picture.pixels.empty());
    }
  }
}

TEST(JpegPictures, ADecodingStillGoingAtTheDeadlineGivesUp) {
  const Bytes progressive = EncodeJpeg(Gradient(64, 48), true);
  Picture picture;
  std::string error;
  // Already reached when the reading begins. The same bytes with an hour to spare are read below,
  // which shows that the clock alone caused the refusal.
  const PictureDeadline past = std::chrono::steady_clock::now();
  EXPECT_FALSE(Read(progressive, picture, error, past));
  EXPECT_NE(error.find("took too long"), std::string::npos) << error;
  EXPECT_TRUE(Read(progressive, picture, error, past + std::chrono::hours(1))) << error;
}

TEST(JpegPictures, CorruptOrOverstatedFilesAreRefusedWithOneLineWithoutLargeAllocations) {
  const Bytes whole = EncodeJpeg(Varied(128, 64), false);
  const ByteRange data = ScanBytes(whole, 0);
  // Enough coded data that its middle is well past the scan's header, so the damage hits pixels
  // and not the tables.
  ASSERT_GT(data.end, data.begin + 200);
  const std::size_t middle = (data.begin + data.end) / 2;
  const Bytes tiny = EncodeJpeg(Gradient(16, 16), false);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  // The last two rows differ by one column. 8192x4096 passes the size limit and is refused because
  // so few bytes cannot hold it; 8193x4096 fails the limit itself. The inserted bytes sit between
  // the coded data and the end marker, so the pixels decode and only the leftovers give the file
  // away.
  const Case cases[] = {
      {"EndOfImageInItsData", Overwritten(whole, middle, {0xFF, 0xD9}), "corrupt JPEG file"},
      // Sixteen one bits: no Huffman code is all ones.
      {"BadHuffmanCode", Overwritten(whole, middle, {0xFF, 0x00, 0xFF, 0x00}), "corrupt JPEG file"},
      {"BytesBeforeItsEnd", Inserted(whole, data.end, {1, 2, 3, 4}), "corrupt JPEG file"},
      {"CutShort", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(middle)),
       "truncated JPEG file"},
      {"HeaderOnly", Bytes(whole.begin(), whole.begin() + 4), "truncated JPEG file"},
      {"UnknownMarker",
       {0xFF, 0xD8, 0xFF, 'g', 'a', 'r', 'b', 'a', 'g', 'e'},
       "malformed JPEG file"},
      {"LargestFromAFewBytes", Declaring(tiny, 8192, 4096), "bytes cannot hold 8192x4096"},
      {"TooLarge", Declaring(tiny, 8193, 4096), "picture too large (8193x4096)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture picture;
    std::string error;
    // Started just before the reading. At four bytes a pixel, 8192x4096 would take 128 MB, so the
    // bound of 1 MB shows that the refusal comes before the pixels are allocated.
    replacement_allocator::LargestRequestTracker tracker;
    EXPECT_FALSE(Read(c.bytes, picture, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_LT(tracker.LargestRequest(), std::size_t{1} << 20);
    EXPECT_TRUE(picture.pixels.empty());
  }
}

// A bit flipped anywhere in the coded data: whatever libjpeg would fill with grey after a
// warning is refused; what it decodes without one is a picture of the declared size.
TEST(JpegPictures, BitFlippedFilesThatLibjpegWarnsOfAreRefused) {
  const Bytes whole = EncodeJpeg(Varied(96, 64), false);
  const ByteRange data = ScanBytes(whole, 0);
  std::mt19937 random(2027);
  int warned = 0;
  for (int trial = 0; trial < 40; ++trial) {
    Bytes flipped = whole;
    // The scan's header takes 14 bytes: the marker's 2 and a segment of 12 for three components.
    // Skipping them keeps the flips inside the coded data.
    const std::size_t at = data.begin + 14 + random() % (data.end - data.begin - 14);
    flipped[at] = static_cast<std::uint8_t>(flipped[at] ^ (1u << (random() % 8)));
    SCOPED_TRACE("bit flipped at byte " + std::to_string(at));
    const Verdict verdict = LibjpegVerdict(flipped);
    const bool sound = !verdict.failed && verdict.warnings == 0;
    warned += verdict.warnings > 0 ? 1 : 0;
    Picture picture;
    std::string error;
    // Checked in both directions: a file that libjpeg decodes without a warning must be read too,
    // so refusing everything would not pass. A flip can turn one valid code into another and leave
    // nothing to warn of.
    EXPECT_EQ(Read(flipped, picture, error), sound) << error;
    if (sound) {
      EXPECT_EQ(picture.width, 96);
      EXPECT_EQ(picture.height, 64);
    } else {
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
  }
  EXPECT_GT(warned, 5);  // the trials reach the case that matters
}

}  // namespace
