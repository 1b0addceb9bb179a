// The pixel layouts of true-colour visuals, without an X server: every layout packs 0x00RRGGBB
// rows into the visual's bytes and reads them back exactly, checked against the layout's
// definition (a channel's top bits placed at its mask, in the image's byte order).
#include "platform/layer/x11/x11_pixel_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace layer {
namespace {

// The name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
struct LayoutCase {
  const char* name;
  PixelLayout layout;
};

// GoogleTest finds this by the argument's namespace; without it a failure would print the struct's
// raw bytes.
void PrintTo(const LayoutCase& layoutCase, std::ostream* out) {
  *out << layoutCase.name;
}

constexpr std::uint32_t kRed8 = 0xFF0000, kGreen8 = 0xFF00, kBlue8 = 0xFF;

// The order is red, green and blue mask, depth, bits per pixel, most significant byte first. Depth
// counts the bits that carry meaning and bits per pixel the storage, so depth 15 still takes 16
// bits.
const LayoutCase kLayouts[] = {
    {"depth24_in32_lsb", {kRed8, kGreen8, kBlue8, 24, 32, false}},
    {"depth24_in32_msb", {kRed8, kGreen8, kBlue8, 24, 32, true}},
    {"depth24_bgr_in32_lsb", {kBlue8, kGreen8, kRed8, 24, 32, false}},
    {"depth24_in24_lsb", {kRed8, kGreen8, kBlue8, 24, 24, false}},
    {"depth24_in24_msb", {kRed8, kGreen8, kBlue8, 24, 24, true}},
    {"depth32_alpha_lsb", {kRed8, kGreen8, kBlue8, 32, 32, false}},
    {"depth32_alpha_msb", {kRed8, kGreen8, kBlue8, 32, 32, true}},
    {"depth16_565_lsb", {0xF800, 0x07E0, 0x001F, 16, 16, false}},
    {"depth16_565_msb", {0xF800, 0x07E0, 0x001F, 16, 16, true}},
    {"depth15_555_lsb", {0x7C00, 0x03E0, 0x001F, 15, 16, false}},
    {"depth15_555_msb", {0x7C00, 0x03E0, 0x001F, 15, 16, true}},
    {"depth30_101010_lsb", {0x3FF00000, 0x000FFC00, 0x000003FF, 30, 32, false}},
    {"depth30_101010_msb", {0x3FF00000, 0x000FFC00, 0x000003FF, 30, 32, true}},
    {"depth8_332", {0xE0, 0x1C, 0x03, 8, 8, false}},
};

// Needs a nonzero mask, since the loop ends only at a set bit. 0x07E0 gives 5.
int LowestBit(std::uint32_t mask) {
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  return shift;
}
// Counts set bits wherever they sit, so it is the channel's width only for a mask in one run:
// 0x07E0 gives 6.
int BitCount(std::uint32_t mask) {
  int bits = 0;
  for (; mask != 0; mask >>= 1) bits += static_cast<int>(mask & 1);
  return bits;
}

// The layout's definition, one pixel at a time: each 8-bit channel keeps its top bits (or gains
// zeros below) and sits at its mask; a 32-bit visual's other bits are alpha, set.
std::uint32_t DefinedPixel(const PixelLayout& layout, std::uint32_t colour) {
  std::uint32_t pixel = 0;
  const std::uint32_t masks[3] = {layout.redMask, layout.greenMask, layout.blueMask};
  for (int channel = 0; channel < 3; ++channel) {
    // Channels 0, 1 and 2 shift by 16, 8 and 0. The colour's fourth byte is never read, so it
    // cannot leak into the pixel.
    const std::uint32_t value = (colour >> (16 - 8 * channel)) & 0xFF;
    const int bits = BitCount(masks[channel]);
    // Five bits turn 0x80 into 0x10; ten bits turn 0xFF into 0x3FC, with the two low bits zero.
    const std::uint32_t kept = bits <= 8 ? value >> (8 - bits) : value << (bits - 8);
    pixel |= kept << LowestBit(masks[channel]);
  }
  if (layout.depth == 32) pixel |= ~(layout.redMask | layout.greenMask | layout.blueMask);
  return pixel;
}

// Spells out the byte order without relying on the host's own: 0xF800 in 16 bits is 00 F8 with the
// least significant byte first, and F8 00 the other way.
std::vector<unsigned char> DefinedBytes(const PixelLayout& layout, std::uint32_t pixel) {
  const int count = layout.bitsPerPixel / 8;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
  for (int at = 0; at < count; ++at) {
    const int shift = 8 * (layout.mostSignificantFirst ? count - 1 - at : at);
    bytes[static_cast<std::size_t>(at)] = static_cast<unsigned char>(pixel >> shift);
  }
  return bytes;
}

// A channel of `bits` read back as 8 bits: its bit pattern repeated from the top (5 bits abcde
// become abcdeabc), or its top 8 bits when it is wider.
std::uint32_t DefinedWidening(std::uint32_t value, int bits) {
  // A channel of exactly 8 bits shifts by 0 and passes unchanged; ten bits turn 0x3FF into 0xFF.
  if (bits >= 8) return value >> (bits - 8);
  std::string pattern;
  for (int bit = bits - 1; bit >= 0; --bit) pattern += ((value >> bit) & 1) != 0 ? '1' : '0';
  // Whole copies are appended until there are at least 8 digits, and the surplus is cut below.
  // Three bits 101 grow to 101101101 and give 10110110, or 0xB6. The width must be at least 1, or
  // the string would never grow.
  std::string byte;
  while (byte.size() < 8) byte += pattern;
  return static_cast<std::uint32_t>(std::stoul(byte.substr(0, 8), nullptr, 2));
}

std::uint32_t DefinedColour(const PixelLayout& layout, std::uint32_t pixel) {
  std::uint32_t colour = 0;
  const std::uint32_t masks[3] = {layout.redMask, layout.greenMask, layout.blueMask};
  for (int channel = 0; channel < 3; ++channel) {
    // Masking first drops the other channels along with padding and alpha, so the result's top
    // byte is always zero.
    const std::uint32_t value = (pixel & masks[channel]) >> LowestBit(masks[channel]);
    colour |= DefinedWidening(value, BitCount(masks[channel])) << (16 - 8 * channel);
  }
  return colour;
}

// Colours in which every channel takes every value, beside varied other channels, with
// something in the fourth byte that must be ignored.
std::vector<std::uint32_t> TestColours() {
  std::vector<std::uint32_t> colours;
  for (std::uint32_t a = 0; a < 256; ++a) {
    for (std::uint32_t b = 0; b < 256; ++b) {
      // 13 is odd, so for a fixed a the 256 values of b give 256 different values of c. With a = 1
      // and b = 2, c is 0x21 and the two colours are 0xA5010221 and 0x5A210102. The top bytes are
      // complements, so each ignored bit is seen both set and clear.
      const std::uint32_t c = (a * 7 + b * 13) & 0xFF;
      colours.push_back(0xA5000000u | a << 16 | b << 8 | c);
      colours.push_back(0x5A000000u | c << 16 | a << 8 | b);
    }
  }
  return colours;
}

class EveryLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(EveryLayout, IsUsableAndOnlyTheStandardLayoutIsNative) {
  const PixelLayout& layout = GetParam().layout;
  const PixelFormat format(layout);
  EXPECT_TRUE(format.Usable());
  EXPECT_EQ(format.BytesPerPixel(), layout.bitsPerPixel / 8);
  const bool standard = layout.redMask == kRed8 && layout.greenMask == kGreen8 &&
                        layout.blueMask == kBlue8 && layout.bitsPerPixel == 32 &&
                        !layout.mostSignificantFirst;
  // Depth plays no part here: the standard masks in 32 bits, least significant byte first, are
  // native at depth 24 and at depth 32 alike, though only depth 32 has opaque bits to set.
  EXPECT_EQ(format.IsNative(), standard);
  EXPECT_EQ(format.Opaque(), layout.depth == 32 ? 0xFF000000u : 0u);
}

TEST_P(EveryLayout, PacksRowsToTheDefinedBytes) {
  const PixelLayout& layout = GetParam().layout;
  const PixelFormat format(layout);
  const std::vector<std::uint32_t> colours = TestColours();
  const std::size_t size = static_cast<std::size_t>(format.BytesPerPixel());
  std::vector<unsigned char> row(colours.size() * size);
  // The whole row is packed in one call and then compared pixel by pixel, so Pack and PackRow are
  // each held to the definition and not merely to each other.
  format.PackRow(colours.data(), static_cast<int>(colours.size()), row.data());
  for (std::size_t index = 0; index < colours.size(); ++index) {
    const std::uint32_t pixel = DefinedPixel(layout, colours[index]);
    ASSERT_EQ(format.Pack(colours[index]), pixel) << std::hex << colours[index];
    const std::vector<unsigned char> bytes = DefinedBytes(layout, pixel);
    ASSERT_EQ(
        std::vector<unsigned char>(row.begin() + index * size, row.begin() + (index + 1) * size),
        bytes)
        << "colour " << std::hex << colours[index] << " at " << std::dec << index;
  }
}

TEST_P(EveryLayout, ReadsEveryChannelValueBackAsDefined) {
  const PixelLayout& layout = GetParam().layout;
  const PixelFormat format(layout);
  // A fixed seed gives the same pixels on every run.
  std::mt19937 random(7);
  std::vector<std::uint32_t> pixels;
  const std::uint32_t masks[3] = {layout.redMask, layout.greenMask, layout.blueMask};
  for (const std::uint32_t mask : masks) {
    for (std::uint32_t value = 0; value <= (mask >> LowestBit(mask)); ++value) {
      // The random bits stay outside the channel under test, so its value survives. They also fill
      // padding and alpha, such as bit 15 at depth 15, which reading must ignore.
      const std::uint32_t others = static_cast<std::uint32_t>(random()) & ~mask;
      // Bits that the storage cannot hold are cut off. 32 bits need their own case because
      // shifting a 32-bit value by 32 is undefined.
      pixels.push_back(((value << LowestBit(mask)) | others) &
                       (layout.bitsPerPixel == 32 ? 0xFFFFFFFFu : (1u << layout.bitsPerPixel) - 1));
    }
  }
  const std::size_t size = static_cast<std::size_t>(format.BytesPerPixel());
  std::vector<unsigned char> row;
  for (const std::uint32_t pixel : pixels) {
    const std::vector<unsigned char> bytes = DefinedBytes(layout, pixel);
    row.insert(row.end(), bytes.begin(), bytes.end());
  }
  // The filler has a nonzero top byte, which no defined colour has, so a pixel that UnpackRow
  // skipped would fail the comparison.
  std::vector<std::uint32_t> colours(pixels.size(), 0xDEADBEEF);
  format.UnpackRow(row.data(), static_cast<int>(pixels.size()), colours.data());
  for (std::size_t index = 0; index < pixels.size(); ++index) {
    ASSERT_EQ(format.Unpack(pixels[index]), DefinedColour(layout, pixels[index]))
        << std::hex << pixels[index];
    ASSERT_EQ(colours[index], DefinedColour(layout, pixels[index]))
        << "pixel " << std::hex << pixels[index] << " at " << std::dec << index;
  }
  ASSERT_EQ(row.size(), pixels.size() * size);
}

TEST_P(EveryLayout, RowsOfAnyLengthAndPlaceTellChangesAndLeaveTheBytesAroundThemAlone) {
  const PixelLayout& layout = GetParam().layout;
  const PixelFormat format(layout);
  const std::size_t size = static_cast<std::size_t>(format.BytesPerPixel());
  std::mt19937 random(11);
  // The lengths lie around 8, 16 and 32, so code that took pixels in such groups would also meet
  // leftovers.
  for (const int count : {1, 2, 3, 7, 8, 15, 16, 17, 31, 33, 100, 1001}) {
    // The second offset starts the row one pixel in, which is byte 3 for a 24-bit layout and so
    // not aligned to a word.
    for (const std::size_t offset : {std::size_t{0}, size}) {
      std::vector<std::uint32_t> colours(static_cast<std::size_t>(count));
      for (std::uint32_t& colour : colours) colour = static_cast<std::uint32_t>(random());
      // The eight extra bytes at the end, and the offset's bytes in front, are guards. PackRow
      // compares with what the row already holds, so the filler also serves as the old contents
      // for the first call.
      std::vector<unsigned char> row(offset + colours.size() * size + 8, 0x77);
      ASSERT_TRUE(format.PackRow(colours.data(), count, row.data() + offset)) << count;
      // The same row again changes nothing; a change in any one pixel is seen.
      ASSERT_FALSE(format.PackRow(colours.data(), count, row.data() + offset)) << count;
      // With a count of 1 all three places are the same pixel; each turn flips it again, so it
      // still differs from the last packing.
      for (const std::size_t changed : {std::size_t{0}, colours.size() / 2, colours.size() - 1}) {
        // A low bit such as 0x010000 would be dropped by a 5-bit red, and the packed bytes would
        // not change.
        colours[changed] ^= 0x800000;  // the top bit of red, which every layout keeps
        ASSERT_TRUE(format.PackRow(colours.data(), count, row.data() + offset)) << count;
        ASSERT_FALSE(format.PackRow(colours.data(), count, row.data() + offset)) << count;
      }
      // The one element too many is a guard against UnpackRow writing past the count.
      std::vector<std::uint32_t> back(colours.size() + 1, 0x12345678);
      format.UnpackRow(row.data() + offset, count, back.data());
      for (std::size_t at = 0; at < offset; ++at) ASSERT_EQ(row[at], 0x77);
      for (std::size_t at = offset + colours.size() * size; at < row.size(); ++at) {
        ASSERT_EQ(row[at], 0x77) << count;
      }
      ASSERT_EQ(back.back(), 0x12345678u) << count;
      for (std::size_t index = 0; index < colours.size(); ++index) {
        // The expected colour goes through the layout and back because narrow channels lose bits:
        // in 565 a red of 0x12 packs to 2 and returns as 0x10.
        const std::uint32_t pixel = DefinedPixel(layout, colours[index]);
        ASSERT_EQ(back[index], DefinedColour(layout, pixel)) << count << " " << index;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TrueColour, EveryLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// Values worked out by hand, so that the definition above is pinned as well.
TEST(PixelFormat, KnownValues) {
  const PixelFormat rgb565(PixelLayout{0xF800, 0x07E0, 0x001F, 16, 16, false});
  // Red gives 31 << 11, green 32 << 5 and blue 8: 0xF800 + 0x400 + 0x08.
  EXPECT_EQ(rgb565.Pack(0xFF8040), 0xFC08u);
  EXPECT_EQ(rgb565.Pack(0xFFFFFF), 0xFFFFu);
  EXPECT_EQ(rgb565.Unpack(0xFFFF), 0xFFFFFFu);
  EXPECT_EQ(rgb565.Unpack(0x0821), 0x080408u);  // 00001 000001 00001
  const PixelFormat rgb555(PixelLayout{0x7C00, 0x03E0, 0x001F, 15, 16, false});
  // The channels shrink to 2, 6 and 10, giving 0x800 + 0xC0 + 0x0A.
  EXPECT_EQ(rgb555.Pack(0x123456), 0x08CAu);
  EXPECT_EQ(rgb555.Unpack(0x7FFF), 0xFFFFFFu);
  const PixelFormat rgb30(PixelLayout{0x3FF00000, 0x000FFC00, 0x000003FF, 30, 32, false});
  // Each channel becomes 0x3FC, not 0x3FF, since packing adds zeros below instead of repeating
  // bits.
  EXPECT_EQ(rgb30.Pack(0xFFFFFF), 0x3FCFF3FCu);
  EXPECT_EQ(rgb30.Unpack(0x3FFFFFFF), 0xFFFFFFu);
  const PixelFormat alpha(PixelLayout{kRed8, kGreen8, kBlue8, 32, 32, false});
  EXPECT_EQ(alpha.Pack(0x00123456), 0xFF123456u);
  EXPECT_EQ(alpha.Unpack(0x00123456), 0x123456u);
  const PixelFormat bigEndian(PixelLayout{kRed8, kGreen8, kBlue8, 24, 32, true});
  unsigned char bytes[4] = {};
  const std::uint32_t colour = 0x00123456;
  // The unused byte comes first in this order, ahead of red, green and blue.
  bigEndian.PackRow(&colour, 1, bytes);
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], 0x12);
  EXPECT_EQ(bytes[2], 0x34);
  EXPECT_EQ(bytes[3], 0x56);
}

TEST(PixelFormat, RefusesWhatNoTrueColourVisualHas) {
  const PixelLayout refused[] = {
      {0, kGreen8, kBlue8, 24, 32, false},              // a channel missing
      {0xF0F000, kGreen8 >> 4, kBlue8, 24, 32, false},  // a mask in two runs
      {0xFF8000, kGreen8, kBlue8, 24, 32, false},       // masks overlapping
      {kRed8, kGreen8, kBlue8, 24, 12, false},          // no such pixel size
      {kRed8, kGreen8, kBlue8, 24, 16, false},          // masks beyond the pixel
  };
  for (const PixelLayout& layout : refused) {
    // Building a format from a refused layout must itself succeed; the refusal shows only in
    // Usable().
    const PixelFormat format(layout);
    EXPECT_FALSE(format.Usable()) << std::hex << layout.redMask << " " << layout.bitsPerPixel;
    std::uint32_t colour = 0x123456;
    unsigned char row[4] = {1, 2, 3, 4};
    // None of the colour's bytes 0x12, 0x34 and 0x56 equals 1, so storing any of them at the start
    // of the row would show.
    format.PackRow(&colour, 1, row);
    EXPECT_EQ(row[0], 1) << "an unusable format writes nothing";
  }
}

}  // namespace
}  // namespace layer
