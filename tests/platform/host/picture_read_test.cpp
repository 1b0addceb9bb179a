// Reading pictures: every PNG layout, the PPM variants, and the refusal of bad or hostile files.
#include "platform/host/pictures/picture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/replacement_allocator.h"
#include "png_encoder.h"
#include "tests/support/scratch_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes stop where the string does, so a literal holding a zero byte is cut at that zero when
// it becomes a std::string. Samples with zeros in them are therefore given as Bytes and joined on
// with Concatenate.
Bytes FromText(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// `first` is taken by value, so the caller's bytes stay as they were and calls can be nested to
// build a file from left to right.
Bytes Concatenate(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The shift runs 24, 16, 8, 0, so 0x12345678 is appended as 12 34 56 78, the order PNG uses for
// lengths, sizes and CRCs.
void AppendBigEndian32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One PNG chunk with its length and a correct CRC.
Bytes Chunk(const char* type, const Bytes& payload) {
  // `type` must have at least four characters, because exactly four are copied.
  Bytes out;
  AppendBigEndian32(out, static_cast<std::uint32_t>(payload.size()));
  // The CRC covers the type and the payload but not the length, so these two are gathered apart
  // before the length is put in front of them.
  Bytes typeAndPayload(type, type + 4);
  typeAndPayload.insert(typeAndPayload.end(), payload.begin(), payload.end());
  out.insert(out.end(), typeAndPayload.begin(), typeAndPayload.end());
  AppendBigEndian32(out, static_cast<std::uint32_t>(crc32(
                             0, typeAndPayload.data(), static_cast<uInt>(typeAndPayload.size()))));
  return out;
}

// These eight bytes and the 25 of an IHDR chunk (4 length, 4 type, 13 payload, 4 CRC) make the 33
// bytes that later tests take as the start of a PNG.
const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Nothing is checked here, so a test can ask for a zero width or a colour type that PNG does not
// have and still get a chunk with a correct CRC. The last three payload bytes are the compression,
// filter and interlace methods, all 0, which means a picture that is not interlaced.
Bytes Ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colourType) {
  Bytes payload;
  AppendBigEndian32(payload, width);
  AppendBigEndian32(payload, height);
  payload.insert(payload.end(), {depth, colourType, 0, 0, 0});
  return Chunk("IHDR", payload);
}

// A PNG made of a header and one IDAT chunk holding `deflated`.
Bytes HandMadePng(std::uint32_t width, std::uint32_t height, const Bytes& deflated) {
  // Depth 8 with colour type 2 is RGB, so a complete picture inflates to height * (1 + 3 * width)
  // bytes, the 1 being the filter byte before a row. `deflated` is not compared with that, which
  // lets callers supply too little data or data that is not a zlib stream.
  return Concatenate(
      Concatenate(Concatenate(kSignature, Ihdr(width, height, 8, 2)), Chunk("IDAT", deflated)),
      Chunk("IEND", {}));
}

// Gives a zlib stream, the form that both IDAT and zTXt hold. The buffer starts at the worst-case
// size, compress() puts the real length into `size`, and the resize cuts off the unused end.
Bytes Deflate(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

// A real PNG that compresses poorly: its rows are a pseudo-random pattern.
Bytes NoisyPng(int width, int height) {
  // The layout keeps its defaults of 8-bit RGB without interlacing, hence three bytes for a pixel.
  PngLayout layout;
  layout.width = width;
  layout.height = height;
  Bytes rows(static_cast<std::size_t>(width) * height * 3);
  // A fixed seed gives the same file on each run, so a cut or a damaged byte that fails once fails
  // again at the same place.
  std::uint32_t state = 12345;
  for (std::uint8_t& sample : rows) {
    state = state * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after short periods,
    // which would compress well.
    sample = static_cast<std::uint8_t>(state >> 24);
  }
  return EncodePng(layout, rows);
}

// Uses EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
// After a failed read the caller still gets whatever pixels there are, and its own comparison then
// fails too.
std::vector<std::uint32_t> MustRead(const Bytes& data, int expectedWidth, int expectedHeight) {
  Picture picture;
  std::string error;
  EXPECT_TRUE(ReadPictureMemory(data.data(), data.size(), picture, error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(picture.width, expectedWidth);
  EXPECT_EQ(picture.height, expectedHeight);
  EXPECT_EQ(picture.pixels.size(), static_cast<std::size_t>(expectedWidth) * expectedHeight);
  return picture.pixels;
}

// The same check by way of a path, which can also name a pipe.
std::vector<std::uint32_t> MustReadFile(const std::string& path, int expectedWidth,
                                        int expectedHeight) {
  Picture picture;
  std::string error;
  EXPECT_TRUE(ReadPictureFile(path, picture, error)) << error;
  EXPECT_EQ(picture.width, expectedWidth);
  EXPECT_EQ(picture.height, expectedHeight);
  return picture.pixels;
}

// ---- PNG layouts ----

struct PngCase {
  const char* name;
  PngLayout layout;
  // Packed as in the file: in the one-bit case 0xa0 is 10100000, so the first and third of eight
  // pixels are white. In the four-bit case 0xf8 holds the samples 15 and 8, and 8 * 255 / 15 is
  // 136, or 0x88.
  Bytes rows;
  // Pixels as 0xRRGGBB, top row first. Of the 16-bit samples, 0xff00 is 65280 * 255 / 65535 =
  // 254.01, so 0xfe is expected, where merely dropping the low byte would give 0xff.
  std::vector<std::uint32_t> expected;
};

// `interlaced` is left false, and the tests that want it set it on their own copy.
PngLayout Layout(int width, int height, int colourType, int bitDepth, Bytes palette = {},
                 Bytes transparency = {}) {
  PngLayout layout;
  layout.width = width;
  layout.height = height;
  layout.colourType = colourType;
  layout.bitDepth = bitDepth;
  layout.palette = std::move(palette);
  layout.transparency = std::move(transparency);
  return layout;
}

// Alpha, from the alpha channel or from tRNS, is dropped: the stored colour is kept.
// 16-bit samples are scaled to 8 bits with rounding.
const PngCase kPngCases[] = {
    {"Rgb8", Layout(2, 1, PNG_COLOR_TYPE_RGB, 8), {10, 20, 30, 255, 0, 128}, {0x0a141e, 0xff0080}},
    {"Rgb8TwoRows", Layout(1, 2, PNG_COLOR_TYPE_RGB, 8), {1, 2, 3, 4, 5, 6}, {0x010203, 0x040506}},
    {"Rgba8AlphaDropped",
     Layout(2, 1, PNG_COLOR_TYPE_RGBA, 8),
     {10, 20, 30, 0, 1, 2, 3, 255},
     {0x0a141e, 0x010203}},
    {"Gray8", Layout(2, 1, PNG_COLOR_TYPE_GRAY, 8), {77, 255}, {0x4d4d4d, 0xffffff}},
    {"Gray1", Layout(8, 1, PNG_COLOR_TYPE_GRAY, 1), {0xa0}, {0xffffff, 0, 0xffffff, 0, 0, 0, 0, 0}},
    {"Gray4", Layout(2, 1, PNG_COLOR_TYPE_GRAY, 4), {0xf8}, {0xffffff, 0x888888}},
    {"GrayAlpha8", Layout(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8), {200, 5}, {0xc8c8c8}},
    {"Gray16",
     Layout(2, 1, PNG_COLOR_TYPE_GRAY, 16),
     {0x80, 0x00, 0xff, 0xff},
     {0x808080, 0xffffff}},
    {"Rgb16Scaled",
     Layout(1, 1, PNG_COLOR_TYPE_RGB, 16),
     {0x12, 0x34, 0xff, 0x00, 0x00, 0x80},
     {0x12fe00}},
    {"Rgba16",
     Layout(1, 1, PNG_COLOR_TYPE_RGBA, 16),
     {0xff, 0xff, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00},
     {0xff0080}},
    {"Palette8",
     Layout(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 2, 3, 200, 100, 50}),
     {1, 0, 1},
     {0xc86432, 0x010203, 0xc86432}},
    {"Palette2",
     Layout(4, 1, PNG_COLOR_TYPE_PALETTE, 2, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}),
     {0x1b},
     {0x010101, 0x020202, 0x030303, 0x040404}},
    {"PaletteTransparencyDropped",
     Layout(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {9, 8, 7, 6, 5, 4}, {0, 128}),
     {0, 1},
     {0x090807, 0x060504}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of PngCase.
// Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const PngCase& c, std::ostream* out) {
  *out << c.name;
}

class PngLayoutTest : public testing::TestWithParam<PngCase> {};

TEST_P(PngLayoutTest, DecodesToRgbPlainAndInterlaced) {
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "plain");
    // A copy, because the parameter is const and is shared by both rounds of the loop.
    PngLayout layout = GetParam().layout;
    layout.interlaced = interlaced;
    // Both rounds give the encoder the same rows and expect the same pixels, so a difference can
    // come only from the interlacing.
    EXPECT_EQ(MustRead(EncodePng(layout, GetParam().rows), layout.width, layout.height),
              GetParam().expected);
  }
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, PngLayoutTest, testing::ValuesIn(kPngCases),
                         [](const testing::TestParamInfo<PngCase>& info) {
                           return std::string(info.param.name);
                         });

// Interlacing moves pixels between passes: a picture whose every pixel differs must come back
// whole, in place.
TEST(PngRead, InterlacedPictureWithDistinctPixels) {
  // Neither 11 nor 9 is a multiple of 8, so the 8 by 8 interlacing pattern is cut off at the right
  // and bottom edges.
  PngLayout layout = Layout(11, 9, PNG_COLOR_TYPE_RGB, 8);
  layout.interlaced = true;
  Bytes rows;
  std::vector<std::uint32_t> expected;
  for (int y = 0; y < layout.height; ++y) {
    for (int x = 0; x < layout.width; ++x) {
      // The largest values are 200, 200 and 98, so nothing wraps in a byte. Blue alone tells the
      // pixels apart: x stays below 11, so x + y * 11 runs from 0 to 98 without a repeat.
      const std::uint8_t red = static_cast<std::uint8_t>(x * 20),
                         green = static_cast<std::uint8_t>(y * 25),
                         blue = static_cast<std::uint8_t>(x + y * 11);
      rows.insert(rows.end(), {red, green, blue});
      expected.push_back(std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue);
    }
  }
  EXPECT_EQ(MustRead(EncodePng(layout, rows), 11, 9), expected);
}

// ---- Binary PPM ----

struct PpmCase {
  const char* name;
  // Ends with the single whitespace byte that closes the maximum value; the samples begin right
  // behind it.
  std::string header;
  Bytes samples;
  int width, height;
  // Samples are scaled by 255 / maximum and rounded: with a maximum of 7, the samples 4, 1 and 6
  // are 145.7, 36.4 and 218.6, so 0x92, 0x24 and 0xdb.
  std::vector<std::uint32_t> expected;
};

const PpmCase kPpmCases[] = {
    {"Plain", "P6 2 1 255\n", {1, 2, 3, 250, 251, 252}, 2, 1, {0x010203, 0xfafbfc}},
    {"Comments",
     "P6\n# made by hand\n2 # width\n1\n# the maximum follows\n255\n",
     {1, 2, 3, 4, 5, 6},
     2,
     1,
     {0x010203, 0x040506}},
    {"MixedWhitespace", "P6\t1\r\n2\n\n 255\r", {7, 8, 9, 10, 11, 12}, 1, 2, {0x070809, 0x0a0b0c}},
    {"MaxValue15Scaled", "P6 2 1 15\n", {0, 15, 8, 1, 14, 7}, 2, 1, {0x00ff88, 0x11ee77}},
    {"MaxValue7Rounded", "P6 1 1 7\n", {4, 1, 6}, 1, 1, {0x9224db}},
    {"MaxValue1", "P6 2 1 1\n", {0, 1, 0, 1, 1, 1}, 2, 1, {0x00ff00, 0xffffff}},
    {"SampleAboveMaxValueSaturates", "P6 1 1 100\n", {100, 101, 255}, 1, 1, {0xffffff}},
    {"TrailingDataIgnored", "P6 1 1 255\n", {1, 2, 3, 4, 5}, 1, 1, {0x010203}},
    {"SampleThatLooksLikeWhitespace", "P6 1 1 255\n", {' ', '\n', '#'}, 1, 1, {0x200a23}},
    // Above 255 a sample is two bytes, most significant first, scaled to v * 255 / maxValue
    // rounded to the nearest: 0x7f7f is 127 exactly, 0x807f is 127.996: 128, not 127.
    {"SixteenBit",
     "P6 2 1 65535\n",
     {0x00, 0x00, 0x80, 0x00, 0xff, 0xff, 0x01, 0x01, 0x7f, 0x7f, 0x80, 0x7f},
     2,
     1,
     {0x0080ff, 0x017f80}},
    // 9 * 255 / 4095 is 0.56: 1, where a truncating scale gives 0.
    {"TwelveBit",
     "P6 2 1 4095\n",
     {0x08, 0x00, 0x00, 0x08, 0x00, 0x09, 0x0f, 0xff, 0, 0, 0, 0},
     2,
     1,
     {0x800001, 0xff0000}},
    {"MaxValue256SampleAboveSaturates",
     "P6 1 1 256\n",
     {0x01, 0x02, 0x00, 0x80, 0x00, 0x00},
     1,
     1,
     {0xff8000}},
};

void PrintTo(const PpmCase& c, std::ostream* out) {
  *out << c.name;
}

class PpmTest : public testing::TestWithParam<PpmCase> {};

TEST_P(PpmTest, Decodes) {
  const PpmCase& c = GetParam();
  // Just one whitespace byte may be taken after the maximum. In the case whose samples are a
  // space, a line feed and '#', a reader that skipped more would lose pixel data or see a comment
  // where 0x200a23 is expected.
  EXPECT_EQ(MustRead(Concatenate(FromText(c.header), c.samples), c.width, c.height), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Variants, PpmTest, testing::ValuesIn(kPpmCases),
                         [](const testing::TestParamInfo<PpmCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- Bad files ----

struct BadCase {
  const char* name;
  // For the Netpbm and text cases this is mostly a header alone, so that the refusal must come
  // from what the header says or from the missing samples.
  Bytes data;
  const char* reason;  // a part of the expected message
};

// `size` is meant to be at most the present size; a larger one would pad the data with zeros
// instead of cutting it.
Bytes Truncated(Bytes data, std::size_t size) {
  data.resize(size);
  return data;
}

// `at` must lie inside the data. The XOR mask is not zero, so the byte is sure to change whatever
// it was. Offset 29, used below, is the first CRC byte of IHDR: 8 signature bytes, 4 of length, 4
// of type and 13 of payload come before it.
Bytes WithByteFlipped(Bytes data, std::size_t at) {
  data[at] ^= 0x5a;
  return data;
}

// The size cases come in pairs around two limits. 8192x4096 is exactly 2^25 pixels and gets as far
// as "truncated", while 8193x4096 is "too large"; 16385x1 has few pixels but too long a side, and
// 16384x16384 has allowed sides but 2^28 pixels.
std::vector<BadCase> BadCases() {
  // The samples alone are 12288 bytes and hardly shrink, so a cut at six tenths of the file falls
  // inside the compressed pixels and not in a header or in IEND.
  const Bytes noisy = NoisyPng(64, 64);
  return {
      {"Empty", {}, "empty file"},
      {"Text", FromText("hello, world"), "not a PNG, PPM or JPEG file"},
      {"GifMagic", FromText("GIF89a\x01\x00\x01\x00"), "not a PNG, PPM or JPEG file"},
      {"AsciiPpm", FromText("P3 1 1 255\n1 2 3\n"), "unsupported Netpbm format P3"},
      {"OneByte", FromText("P"), "not a PNG, PPM or JPEG file"},
      {"PpmMagicOnly", FromText("P6"), "truncated PPM header"},
      {"PpmNoHeight", FromText("P6 2 "), "truncated PPM header"},
      {"PpmNotANumber", FromText("P6 2 x 255\n"), "malformed PPM header"},
      {"PpmNoSeparatorAfterMax", FromText("P6 1 1 255"), "truncated PPM file"},
      {"PpmShortPixels", Concatenate(FromText("P6 2 1 255\n"), {1, 2, 3, 4, 5}),
       "truncated PPM file"},
      {"PpmZeroWidth", FromText("P6 0 5 255\n"), "zero size (0x5)"},
      {"PpmZeroHeight", FromText("P6 5 0 255\n"), "zero size (5x0)"},
      {"PpmHugeNoData", FromText("P6 100000 100000 255\n"), "picture too large (100000x100000)"},
      {"PpmOneTooWide", FromText("P6 16385 1 255\n"), "picture too large (16385x1)"},
      // The largest pictures (2^25 pixels, 16384 on a side) are read; a pixel more is refused
      // before its memory is asked for.
      {"PpmLargestNoData", FromText("P6 8192 4096 255\n"), "truncated PPM file"},
      {"PpmWidestNoData", FromText("P6 16384 2048 255\n"), "truncated PPM file"},
      {"Ppm8kNoData", FromText("P6 7680 4320 65535\n"), "truncated PPM file"},
      {"PpmOnePixelTooMany", FromText("P6 8193 4096 255\n"), "picture too large (8193x4096)"},
      {"PpmSquare16384", FromText("P6 16384 16384 255\n"), "picture too large (16384x16384)"},
      {"PpmEndlessComment", Concatenate(FromText("P6 #"), Bytes(100000, 'x')),
       "PPM header too long"},
      // Numbers beyond any that is read are shown as the file gives them.
      {"PpmOverflowingNumber", FromText("P6 99999999999999999999999 1 255\n"),
       "picture too large (99999999999999999999999x1)"},
      {"PpmOverflowingHeight", FromText("P6 1 18446744073709551617 255\n"),
       "picture too large (1x18446744073709551617)"},
      {"PpmOverflowingMaximum", FromText("P6 1 1 99999999999999999999\n"),
       "unsupported PPM maximum value 99999999999999999999 (1 to 65535)"},
      {"PpmEndlessNumberCut", FromText("P6 " + std::string(100, '9') + " 1 255\n"),
       "picture too large (9999999999999999999999999999999999999999...x1)"},
      {"PpmMaxValueZero", FromText("P6 1 1 0\n\x01\x02\x03"), "maximum value 0"},
      {"PpmMaxValueTooBig", FromText("P6 1 1 65536\n\x01\x02\x03\x04\x05\x06"),
       "maximum value 65536"},
      {"PpmSixteenBitShortPixels", Concatenate(FromText("P6 1 1 65535\n"), {1, 2, 3, 4, 5}),
       "truncated PPM file (1x1 needs 6 bytes of pixels, 5 present)"},
      {"PngSignaturePart", Truncated(noisy, 4), "truncated PNG file"},
      {"PngSignatureOnly", Truncated(noisy, 8), "truncated PNG file"},
      {"PngCutInHeader", Truncated(noisy, 20), "truncated PNG file"},
      {"PngCutInPixels", Truncated(noisy, noisy.size() * 6 / 10), "truncated PNG file"},
      {"PngNoIhdrFirst",
       Concatenate(kSignature, Chunk("tEXt", FromText("Comment: no header chunk here"))),
       "no IHDR"},
      {"PngHeaderCrcBroken", WithByteFlipped(noisy, 29), "bad PNG file"},
      {"PngPixelsNotDeflate", HandMadePng(2, 2, FromText("definitely not zlib data")),
       "bad PNG file"},
      {"PngBadColourType",
       Concatenate(Concatenate(kSignature, Ihdr(1, 1, 8, 5)), Chunk("IEND", {})), "bad PNG file"},
      {"PngZeroWidth", HandMadePng(0, 4, Deflate({0, 1, 2, 3})), "zero size (0x4)"},
      {"PngHuge", HandMadePng(100000, 100000, Deflate({0, 1, 2, 3})),
       "picture too large (100000x100000)"},
      {"PngLargestWithLittleData", HandMadePng(8192, 4096, Deflate(Bytes(4096))),
       "truncated PNG file"},
      {"PngDeclaring16384Square", HandMadePng(16384, 16384, Deflate(Bytes(32 << 10))),
       "picture too large (16384x16384)"},
  };
}

TEST(BadPictures, RefusedWithOneLineReasonWithoutLargeAllocations) {
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so pixels or a message from an earlier one cannot hide a failure.
    Picture picture;
    std::string error;
    // The inputs were all built before the loop began, so their own memory is not what the tracker
    // is there to measure.
    replacement_allocator::LargestRequestTracker tracker;
    EXPECT_FALSE(ReadPictureMemory(c.data.data(), c.data.size(), picture, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // The largest accepted size would need 128 MiB at four bytes a pixel. Staying under 1 MiB
    // shows that a header's claim alone does not make the reader reserve memory for it.
    EXPECT_LT(tracker.LargestRequest(), std::size_t{1} << 20);
    EXPECT_TRUE(picture.pixels.empty());
  }
}

// ---- Files ----

std::string TemporaryPath(const std::string& name) {
  return ScratchPath(name);
}

// ImageMagick's 16-bit PPM ("P6\n8 4\n65535\n", convert -depth 16) reads as the same picture
// written by ImageMagick as a 16-bit PNG, which libpng scales to 8 bits with rounding.
TEST(PictureFile, SixteenBitPpmFromImageMagickMatchesItsPng) {
  Picture ppm, png;
  std::string error;
  // The fixture macro must expand to a string literal, since it is joined to the file name by the
  // compiler. ASSERT stops the test here, as comparing two unread pictures would prove nothing.
  ASSERT_TRUE(ReadPictureFile(ZORVAN_HOST_FIXTURES "/imagemagick-16bit.ppm", ppm, error)) << error;
  ASSERT_TRUE(ReadPictureFile(ZORVAN_HOST_FIXTURES "/imagemagick-16bit.png", png, error)) << error;
  EXPECT_EQ(ppm.width, 8);
  EXPECT_EQ(ppm.height, 4);
  // Equality alone would also hold if both readers were wrong in the same way, so two pixels are
  // checked against worked values below.
  EXPECT_EQ(ppm.pixels, png.pixels);
  // The first samples are 25250, 7723, 5423 and 48229, 26652, 15956: 98.2, 30.05, 21.1 and
  // 187.66, 103.7, 62.09 in 8 bits.
  ASSERT_GE(ppm.pixels.size(), 2u);
  EXPECT_EQ(ppm.pixels[0], 0x621e15u);
  // This pixel tells rounding from truncation: 187.66, 103.7 and 62.09 round to 188, 104 and 62,
  // where cutting off the fractions would give 0xbb673e.
  EXPECT_EQ(ppm.pixels[1], 0xbc683eu);
}

TEST(PictureFile, ReadsAPpmFileFromDisk) {
  const std::string path = TemporaryPath("zorvan_read_test.ppm");
  const Bytes data = Concatenate(FromText("P6 1 1 255\n"), {9, 8, 7});
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(data.data(), 1, data.size(), file);
  // Closing flushes stdio's buffer; before that the reader could find the file empty.
  std::fclose(file);
  Picture picture;
  std::string error;
  EXPECT_TRUE(ReadPictureFile(path, picture, error)) << error;
  EXPECT_EQ(picture.pixels, std::vector<std::uint32_t>{0x090807});
  std::remove(path.c_str());
}

TEST(PictureFile, ErrorsNameTheFileAndTheProblem) {
  struct Case {
    std::string path;
    const char* reason;
  };
  const std::string missing = TemporaryPath("zorvan_no_such_picture.png");
  // The second path is a folder: on Linux it can be opened for reading, but reading from it fails,
  // which gives a different message from a missing file.
  const Case cases[] = {
      {missing, "cannot open"},
      {testing::TempDir(), "cannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Picture picture;
    std::string error;
    EXPECT_FALSE(ReadPictureFile(c.path, picture, error));
    // A search backwards from position 0 can match only at the very start, so this checks that the
    // message begins with the path.
    EXPECT_EQ(error.rfind(c.path, 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(PictureFile, BadContentReasonCarriesThePath) {
  const std::string path = TemporaryPath("zorvan_bad_picture.ppm");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("P6 0 1 255\n", file);
  std::fclose(file);
  Picture picture;
  std::string error;
  EXPECT_FALSE(ReadPictureFile(path, picture, error));
  // The whole message is compared, which fixes the path, the separator and the reason as one line.
  EXPECT_EQ(error, path + ": picture has zero size (0x1)");
  std::remove(path.c_str());
}

}  // namespace

namespace {

// A read either succeeds with a consistent picture or fails with a one-line reason.
void ExpectConsistentOutcome(const Bytes& data) {
  // Either outcome is accepted because damage may leave a valid file: a changed PPM sample is just
  // another colour, while a cut in the header has to be refused.
  Picture picture;
  std::string error;
  if (ReadPictureMemory(data.data(), data.size(), picture, error)) {
    EXPECT_EQ(error, "");
    EXPECT_GT(picture.width, 0);
    EXPECT_GT(picture.height, 0);
    // The cast comes first so that the product is computed in std::size_t and cannot overflow int.
    EXPECT_EQ(picture.pixels.size(), static_cast<std::size_t>(picture.width) * picture.height);
  } else {
    EXPECT_NE(error, "");
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Every cut and every single-byte corruption of a small PNG and a small PPM: run under the
// sanitizers, this shows that no damaged input reads or writes out of bounds.
TEST(DamagedPictures, EveryCutAndEveryCorruptedByte) {
  // Both files are kept tiny because the number of reads grows with their length: one for each cut
  // and five for each byte. The PPM is 15 header bytes and 3 * 2 * 3 = 18 samples, 33 in all.
  const Bytes originals[] = {
      NoisyPng(6, 5),
      Concatenate(FromText("P6\n# c\n3 2\n255\n"), Bytes(18, 0x41)),
  };
  for (const Bytes& original : originals) {
    // Stops one short of the full size, so what is read here is a real cut, beginning with no
    // bytes at all.
    for (std::size_t size = 0; size < original.size(); ++size) {
      SCOPED_TRACE("cut at " + std::to_string(size));
      ExpectConsistentOutcome(Truncated(original, size));
    }
    for (std::size_t at = 0; at < original.size(); ++at) {
      // Five values stand in for all 256: both ends, 1, and the two sides of the sign bit. One of
      // them may equal the byte already there, which leaves the file intact and is allowed for.
      for (std::uint8_t value : {0x00, 0x01, 0x7f, 0x80, 0xff}) {
        SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(value));
        // Starts from the original again, so damage does not add up from one step to the next.
        Bytes damaged = original;
        damaged[at] = value;
        ExpectConsistentOutcome(damaged);
      }
    }
  }
}

}  // namespace

namespace {

// Text and profiles, even a compressed text that inflates to megabytes, change nothing.
TEST(PngRead, AncillaryChunksAreSkipped) {
  const Bytes plain = NoisyPng(4, 3);
  const std::vector<std::uint32_t> expected = MustRead(plain, 4, 3);
  // A zTXt payload is a keyword, a zero byte, the compression method and then a zlib stream.
  Bytes bomb = FromText("Comment");
  bomb.push_back(0);  // keyword end
  bomb.push_back(0);  // compression method: deflate
  // 8 MiB of one letter shrink to a small chunk, so the file stays short although its text would
  // be large if inflated.
  const Bytes inflated = Deflate(Bytes(8 << 20, 'z'));
  bomb.insert(bomb.end(), inflated.begin(), inflated.end());
  // A tEXt payload is a keyword, a zero byte and the plain text.
  Bytes text = FromText("Title");
  text.push_back(0);
  text.push_back('Z');
  const Bytes chunks[] = {Chunk("tEXt", text), Chunk("zTXt", bomb)};
  for (const Bytes& chunk : chunks) {
    // IHDR must come first, so the extra chunk goes directly behind it and ahead of the pixel
    // data, where a reader has to get past it to reach the picture.
    Bytes withChunk(plain.begin(), plain.begin() + 33);  // the signature and IHDR
    withChunk.insert(withChunk.end(), chunk.begin(), chunk.end());
    withChunk.insert(withChunk.end(), plain.begin() + 33, plain.end());
    EXPECT_EQ(MustRead(withChunk, 4, 3), expected);
  }
}

}  // namespace

namespace {

// ---- Devices and endless streams ----

// A pipe whose writer sends `head` and then `tail` over and over until the reader closes its
// end; Written() tells how much went in, which bounds how much the reader took.
class EndlessPipe {
 public:
  // `tail` must not be empty: the writer would then loop without writing, would not notice the
  // closed read end, and joining it would hang.
  EndlessPipe(Bytes head, Bytes tail) : head_(std::move(head)), tail_(std::move(tail)) {
    // Writing to a pipe without a reader raises SIGPIPE, which ends the process by default.
    // Ignored, it lets write() fail instead, and that failure is what stops the writer. The
    // setting holds for the whole process.
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    // On failure both ends stay -1 and no thread is started, so closing and destroying the object
    // still work.
    if (pipe(ends) != 0) return;
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    // Started last, when the descriptors are set and all members are initialised, `written_`
    // included although it is declared after the thread.
    writer_ = std::thread([this] { Write(); });
  }
  // Destroying a std::thread that is still joinable ends the program, so a test that has not
  // closed the pipe gets it closed and the writer joined here.
  ~EndlessPipe() { CloseReadEnd(); }

  // Opening this path gives the reader a descriptor of its own for the same pipe. It is valid
  // until CloseReadEnd().
  std::string Path() const { return "/dev/fd/" + std::to_string(readEnd_); }
  // Ends the writer and gives the number of bytes it wrote.
  std::uint64_t CloseReadEnd() {
    // The close must come before the join: the writer may be blocked on a full pipe, and only the
    // loss of the last reader wakes it. For the same reason the picture reader must have closed
    // its own descriptor by now. A second call finds -1 and no joinable thread, and gives the same
    // count.
    if (readEnd_ >= 0) close(readEnd_);
    readEnd_ = -1;
    if (writer_.joinable()) writer_.join();
    return written_;
  }

 private:
  void Write() {
    bool first = true;
    for (;;) {
      const Bytes& block = first ? head_ : tail_;
      first = false;
      std::size_t done = 0;
      // A write to a pipe may take just part of the block, so the loop goes on from `done` until
      // the block is through.
      while (done < block.size()) {
        const ssize_t wrote = write(writeEnd_, block.data() + done, block.size() - done);
        // Reached once the read end is closed. The writer closes its own end, as no other code
        // uses it after the thread has started.
        if (wrote <= 0) {
          close(writeEnd_);
          return;
        }
        done += static_cast<std::size_t>(wrote);
        // Counts what the pipe accepted, including bytes that still sit in its buffer unread, so
        // it can exceed what the reader took.
        written_ += static_cast<std::uint64_t>(wrote);
      }
    }
  }

  Bytes head_, tail_;
  int readEnd_ = -1, writeEnd_ = -1;
  std::thread writer_;
  std::atomic<std::uint64_t> written_{0};
};

// The pipe buffer and stdio's buffer: what a reader may have taken beyond what it used.
constexpr std::uint64_t kReadAhead = 1 << 20;

// The device has no end, so a reader that loaded the whole file before looking at its first bytes
// would not return.
TEST(EndlessInput, DevZeroIsRefusedFromItsFirstBytes) {
  Picture picture;
  std::string error;
  replacement_allocator::LargestRequestTracker tracker;
  EXPECT_FALSE(ReadPictureFile("/dev/zero", picture, error));
  EXPECT_EQ(error, "/dev/zero: not a PNG, PPM or JPEG file");
  EXPECT_LT(tracker.LargestRequest(), std::size_t{1} << 20);
}

TEST(EndlessInput, ReadsNoFurtherThanTheHeaderSays) {
  struct Case {
    const char* name;
    Bytes head;
    Bytes tail;
    bool read;               // whether the picture is accepted
    const char* reason;      // else a part of the message
    std::uint64_t mostRead;  // the most that the picture may take
  };
  const Bytes pixels(300 * 200 * 3, 0x41);
  const Bytes png = NoisyPng(64, 64);
  // Here IHDR is followed by well-formed chunks without end. Their names start with a small
  // letter, which marks them as skippable, so no single chunk is a reason to refuse and only a
  // bound on the total can stop the reading.
  const Bytes header(png.begin(), png.begin() + 33);  // the signature and IHDR
  // The first limit is the 15 header bytes plus 300 * 200 * 3 = 180000 samples. In the second the
  // endless zeros are themselves the pixels, 640 * 480 at six bytes each; its short header is
  // covered by the read-ahead allowance.
  const Case cases[] = {
      {"PpmThenZeros", Concatenate(FromText("P6 300 200 255\n"), pixels), Bytes(65536, 0), true, "",
       15 + pixels.size()},
      {"PpmHeaderThenZeros", FromText("P6 640 480 65535\n"), Bytes(65536, 0), true, "",
       640 * 480 * 6},
      {"PngThenGarbage", png, Bytes(65536, 0x5a), true, "", png.size()},
      {"PngHeaderThenEndlessChunks", header, Chunk("zzZz", Bytes(60000, 1)), false, "too long",
       std::uint64_t{17} << 20},
      {"PpmEndlessComment", FromText("P6 #"), Bytes(65536, 'c'), false, "PPM header too long",
       64 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EndlessPipe pipe(c.head, c.tail);
    Picture picture;
    std::string error;
    EXPECT_EQ(ReadPictureFile(pipe.Path(), picture, error), c.read) << error;
    if (!c.read) {
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Closing waits for the writer to finish, so the count is final when it is compared.
    EXPECT_LT(pipe.CloseReadEnd(), c.mostRead + kReadAhead);
  }
  // What came through the pipe is the picture itself.
  EndlessPipe pipe(Concatenate(FromText("P6 2 1 255\n"), {1, 2, 3, 4, 5, 6}), Bytes(4096, 9));
  EXPECT_EQ(MustReadFile(pipe.Path(), 2, 1), (std::vector<std::uint32_t>{0x010203, 0x040506}));
}

}  // namespace
