// Pixel layouts of true-colour visuals: each channel is cut or widened with shifts worked out once
// per layout, so that a row converts in one loop with no call per pixel.
#include "platform/layer/x11/x11_pixel_format.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace layer {
namespace {

// Converts rows between 0xRRGGBB colours and the pixel layout of an X image. The constructor
// checks the layout and turns each channel mask into shifts and masks through MakeChannel; the
// conversions afterwards only read them. PackRow writes colours into an image row and reports
// whether a stored bit changed, which lets the frame output send just the changed band. UnpackRow
// goes the other way, and both rest on the usable flag, which the constructor sets last, after all
// its checks have passed.
constexpr bool kBigEndianMachine = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// Rows are plain bytes, so memcpy reads a pixel at any alignment and without breaking the aliasing
// rules; the value comes in the machine's own byte order.
std::uint32_t Load32(const unsigned char* at) {
  std::uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}
std::uint16_t Load16(const unsigned char* at) {
  std::uint16_t value;
  std::memcpy(&value, at, 2);
  return value;
}
void Store32(unsigned char* at, std::uint32_t value) {
  std::memcpy(at, &value, 4);
}
void Store16(unsigned char* at, std::uint16_t value) {
  std::memcpy(at, &value, 2);
}

}  // namespace

// Works out one channel; colourShift is where its byte sits in a colour (red 16, green 8, blue 0).
// Red mask 0xF800 gives pixelShift 11 and 5 bits, so takeShift is 16 + 8 - 5 = 19, takeMask 31 and
// putShift 11.
bool PixelFormat::MakeChannel(std::uint32_t mask, int colourShift, Channel& channel) {
  channel = Channel{};
  // An empty mask has no lowest set bit, so the search below would shift past 31.
  if (mask == 0) return false;
  while (((mask >> channel.pixelShift) & 1) == 0) ++channel.pixelShift;
  while (channel.pixelShift + channel.bits < 32 &&
         ((mask >> (channel.pixelShift + channel.bits)) & 1) != 0) {
    ++channel.bits;
  }
  // Shifting a 32-bit one by 32 is undefined, hence the separate case for a full mask.
  const std::uint32_t run =
      channel.bits == 32 ? 0xFFFFFFFFu : ((std::uint32_t{1} << channel.bits) - 1);
  if ((run << channel.pixelShift) != mask) return false;  // not one run of bits
  channel.mask = mask;
  // A channel wider than a byte takes the colour's byte in its top bits and leaves the rest zero:
  // with 10 bits, 0xFF is stored as 0x3FC, and dropping 2 bits reads 0xFF again.
  if (channel.bits >= 8) {
    channel.takeShift = colourShift;
    channel.takeMask = 0xFF;
    channel.putShift = channel.pixelShift + channel.bits - 8;
    channel.dropBits = channel.bits - 8;
  } else {
    channel.takeShift = colourShift + 8 - channel.bits;
    channel.takeMask = run;
    channel.putShift = channel.pixelShift;
    // Spread the bits over the byte by repeating them (5 bits: abcde -> abcdeabc), so that the
    // largest value reads back as 0xFF.
    for (std::uint32_t value = 0; value <= run; ++value) {
      std::uint32_t spread = 0;
      for (int filled = 0; filled < 8; filled += channel.bits) {
        // For 3 bits, 101 becomes 10100000, then 00010100 and 00000010 are merged in, giving
        // 10110110.
        spread |= (value << (8 - channel.bits)) >> filled;
      }
      channel.widen[value] = static_cast<std::uint8_t>(spread & 0xFF);
    }
  }
  return true;
}

PixelFormat::PixelFormat(const PixelLayout& layout) {
  const int bits = layout.bitsPerPixel;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return;
  if (!MakeChannel(layout.redMask, 16, red_) || !MakeChannel(layout.greenMask, 8, green_) ||
      !MakeChannel(layout.blueMask, 0, blue_)) {
    return;
  }
  const std::uint32_t colours = layout.redMask | layout.greenMask | layout.blueMask;
  const bool overlapping = (layout.redMask & layout.greenMask) != 0 ||
                           (layout.redMask & layout.blueMask) != 0 ||
                           (layout.greenMask & layout.blueMask) != 0;
  // Channels that share bits would corrupt each other, and a mask reaching past the pixel would
  // lose bits when stored. The width test comes first because a shift by 32 is undefined.
  if (overlapping || (bits < 32 && (colours >> bits) != 0)) return;
  bytesPerPixel_ = bits / 8;
  // At depth 32 the bits outside the colour masks count as part of the pixel, so they are written
  // as ones: with 8-bit masks in the low three bytes this is 0xFF000000.
  if (layout.depth == 32) opaque_ = ~colours;
  swapped_ = bytesPerPixel_ > 1 && layout.mostSignificantFirst != kBigEndianMachine;
  // Native means that a pixel's low 24 bits are the colour itself. The opaque bits are not
  // considered, so a caller that wants to use colours unconverted has to check them too.
  native_ = bits == 32 && !swapped_ && layout.redMask == 0xFF0000 && layout.greenMask == 0xFF00 &&
            layout.blueMask == 0xFF;
  usable_ = true;
}

// With 5-6-5 masks, 0xFF8040 packs to 31 << 11 | 32 << 5 | 8 = 0xFC08. Low bits are cut, not
// rounded.
std::uint32_t PixelFormat::Pack(std::uint32_t colour) const {
  return opaque_ | ((colour >> red_.takeShift) & red_.takeMask) << red_.putShift |
         ((colour >> green_.takeShift) & green_.takeMask) << green_.putShift |
         ((colour >> blue_.takeShift) & blue_.takeMask) << blue_.putShift;
}

std::uint32_t PixelFormat::UnpackChannel(const Channel& channel, std::uint32_t pixel) const {
  const std::uint32_t value = (pixel & channel.mask) >> channel.pixelShift;
  return channel.bits < 8 ? channel.widen[value] : value >> channel.dropBits;
}

// The top byte of the result stays zero. Narrow channels do not come back exactly: 0xFC08 in 5-6-5
// reads as 0xFF8242.
std::uint32_t PixelFormat::Unpack(std::uint32_t pixel) const {
  return UnpackChannel(red_, pixel) << 16 | UnpackChannel(green_, pixel) << 8 |
         UnpackChannel(blue_, pixel);
}

// Compares each pixel with the row's old content before overwriting it, so the row must still hold
// what was last put there for the result to mean anything; Fill passes over the result for a fresh
// image. Padding after the last pixel is neither compared nor written. An unusable format or an
// empty row writes nothing and counts as unchanged.
bool PixelFormat::PackRow(const std::uint32_t* colours, int count, unsigned char* row) const {
  if (!usable_ || count <= 0) return false;
  // Stores through a byte pointer may alias the members, so local copies spare the loops from
  // reloading them after each write.
  const std::uint32_t opaque = opaque_;
  const int rt = red_.takeShift, gt = green_.takeShift, bt = blue_.takeShift;
  const int rp = red_.putShift, gp = green_.putShift, bp = blue_.putShift;
  const std::uint32_t rm = red_.takeMask, gm = green_.takeMask, bm = blue_.takeMask;
  auto pack = [=](std::uint32_t colour) {
    return opaque | ((colour >> rt) & rm) << rp | ((colour >> gt) & gm) << gp |
           ((colour >> bt) & bm) << bp;
  };
  const std::size_t n = static_cast<std::size_t>(count);
  // Shared by the vector and single-pixel loops: a 16-bit row of 10 pixels does 8 in the first and
  // leaves 2 for the second. Swapped, 24-bit and 8-bit rows start the second at 0.
  std::size_t i = 0;
  std::uint32_t changed = 0;  // any bit that differs from what the row held
#if defined(__SSE2__)
  __m128i differs = _mm_setzero_si128();
  auto put = [&](unsigned char* at, __m128i value) {
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    differs = _mm_or_si128(differs, _mm_xor_si128(before, value));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), value);
  };
  // Four pixels at a time, with the same shifts in every lane.
  const __m128i opaqueBits = _mm_set1_epi32(static_cast<int>(opaque));
  const __m128i rtv = _mm_cvtsi32_si128(rt), gtv = _mm_cvtsi32_si128(gt);
  const __m128i btv = _mm_cvtsi32_si128(bt), rpv = _mm_cvtsi32_si128(rp);
  const __m128i gpv = _mm_cvtsi32_si128(gp), bpv = _mm_cvtsi32_si128(bp);
  const __m128i rmv = _mm_set1_epi32(static_cast<int>(rm));
  const __m128i gmv = _mm_set1_epi32(static_cast<int>(gm));
  const __m128i bmv = _mm_set1_epi32(static_cast<int>(bm));
  auto pack4 = [&](const std::uint32_t* from) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i p = _mm_sll_epi32(_mm_and_si128(_mm_srl_epi32(c, rtv), rmv), rpv);
    p = _mm_or_si128(p, _mm_sll_epi32(_mm_and_si128(_mm_srl_epi32(c, gtv), gmv), gpv));
    p = _mm_or_si128(p, _mm_sll_epi32(_mm_and_si128(_mm_srl_epi32(c, btv), bmv), bpv));
    return _mm_or_si128(p, opaqueBits);
  };
  if (!swapped_ && bytesPerPixel_ == 4) {
    for (; i + 4 <= n; i += 4) {
      put(row + 4 * i, pack4(colours + i));
    }
  } else if (!swapped_ && bytesPerPixel_ == 2) {
    for (; i + 8 <= n; i += 8) {
      // Sign-extended low halves pass the signed narrowing unchanged.
      const __m128i low = _mm_srai_epi32(_mm_slli_epi32(pack4(colours + i), 16), 16);
      const __m128i high = _mm_srai_epi32(_mm_slli_epi32(pack4(colours + i + 4), 16), 16);
      put(row + 2 * i, _mm_packs_epi32(low, high));
    }
  }
  // Becomes 1 when some byte of the gathered differences is not zero. This assigns, so it has to
  // come before the loops below, which add to it.
  changed = static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(differs, _mm_setzero_si128())) != 0xFFFF);
#endif
  // The rest one pixel at a time, noting differences the same way.
  auto put32 = [&](unsigned char* at, std::uint32_t value) {
    changed |= Load32(at) ^ value;
    Store32(at, value);
  };
  auto put16 = [&](unsigned char* at, std::uint16_t value) {
    changed |= static_cast<std::uint32_t>(Load16(at) ^ value);
    Store16(at, value);
  };
  auto put8 = [&](unsigned char* at, std::uint32_t value) {
    const unsigned char byte = static_cast<unsigned char>(value);
    changed |= static_cast<std::uint32_t>(*at ^ byte);
    *at = byte;
  };
  switch (bytesPerPixel_) {
    case 4:
      if (!swapped_) {
        for (; i < n; ++i) put32(row + 4 * i, pack(colours[i]));
      } else {
        // The swap comes after packing, since the masks describe the pixel's value and not its
        // order in memory.
        for (; i < n; ++i) put32(row + 4 * i, __builtin_bswap32(pack(colours[i])));
      }
      break;
    case 2:
      if (!swapped_) {
        for (; i < n; ++i) put16(row + 2 * i, static_cast<std::uint16_t>(pack(colours[i])));
      } else {
        for (; i < n; ++i) {
          put16(row + 2 * i, __builtin_bswap16(static_cast<std::uint16_t>(pack(colours[i]))));
        }
      }
      break;
    case 3: {
      // Recovers the image's own byte order from the swap flag: three bytes are placed one by one,
      // so the machine's order must drop out again.
      const bool mostFirst = swapped_ != kBigEndianMachine;
      for (; i < n; ++i) {
        const std::uint32_t pixel = pack(colours[i]);
        unsigned char* at = row + 3 * i;
        put8(at + (mostFirst ? 2 : 0), pixel);
        put8(at + 1, pixel >> 8);
        put8(at + (mostFirst ? 0 : 2), pixel >> 16);
      }
      break;
    }
    default:
      for (; i < n; ++i) put8(row + i, pack(colours[i]));
      break;
  }
  return changed != 0;
}

void PixelFormat::UnpackRow(const unsigned char* row, int count, std::uint32_t* colours) const {
  if (!usable_ || count <= 0) return;
  const std::size_t n = static_cast<std::size_t>(count);
  switch (bytesPerPixel_) {
    case 4:
      // The mask clears the top byte, which may hold alpha or padding, so the result matches what
      // Unpack would give.
      if (native_) {
        for (std::size_t i = 0; i < n; ++i) colours[i] = Load32(row + 4 * i) & 0x00FFFFFF;
      } else {
        for (std::size_t i = 0; i < n; ++i) {
          const std::uint32_t pixel = Load32(row + 4 * i);
          colours[i] = Unpack(swapped_ ? __builtin_bswap32(pixel) : pixel);
        }
      }
      return;
    case 2:
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t pixel = Load16(row + 2 * i);
        colours[i] = Unpack(swapped_ ? __builtin_bswap16(pixel) : pixel);
      }
      return;
    case 3: {
      const bool mostFirst = swapped_ != kBigEndianMachine;
      for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* at = row + 3 * i;
        // Builds the pixel's value from its bytes in image order, the reverse of the 24-bit case
        // in PackRow, so no swap is needed afterwards.
        colours[i] = Unpack(std::uint32_t{at[mostFirst ? 2 : 0]} | std::uint32_t{at[1]} << 8 |
                            std::uint32_t{at[mostFirst ? 0 : 2]} << 16);
      }
      return;
    }
    default:
      for (std::size_t i = 0; i < n; ++i) colours[i] = Unpack(row[i]);
      return;
  }
}

}  // namespace layer
