// Pixel layouts of true-colour visuals: each channel is cut or widened with shifts worked out once
// per layout, so that a row converts in one loop with no call per pixel.
#include "platform/layer/x11/x11_pixel_format.h"

#include <cstring>

namespace layer {
namespace {

constexpr bool kBigEndianMachine = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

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

bool PixelFormat::MakeChannel(std::uint32_t mask, int colourShift, Channel& channel) {
  channel = Channel{};
  if (mask == 0) return false;
  while (((mask >> channel.pixelShift) & 1) == 0) ++channel.pixelShift;
  while (channel.pixelShift + channel.bits < 32 &&
         ((mask >> (channel.pixelShift + channel.bits)) & 1) != 0) {
    ++channel.bits;
  }
  const std::uint32_t run =
      channel.bits == 32 ? 0xFFFFFFFFu : ((std::uint32_t{1} << channel.bits) - 1);
  if ((run << channel.pixelShift) != mask) return false;  // not one run of bits
  channel.mask = mask;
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
  if (overlapping || (bits < 32 && (colours >> bits) != 0)) return;
  bytesPerPixel_ = bits / 8;
  if (layout.depth == 32) opaque_ = ~colours;
  swapped_ = bytesPerPixel_ > 1 && layout.mostSignificantFirst != kBigEndianMachine;
  native_ = bits == 32 && !swapped_ && layout.redMask == 0xFF0000 && layout.greenMask == 0xFF00 &&
            layout.blueMask == 0xFF;
  usable_ = true;
}

std::uint32_t PixelFormat::Pack(std::uint32_t colour) const {
  return opaque_ | ((colour >> red_.takeShift) & red_.takeMask) << red_.putShift |
         ((colour >> green_.takeShift) & green_.takeMask) << green_.putShift |
         ((colour >> blue_.takeShift) & blue_.takeMask) << blue_.putShift;
}

std::uint32_t PixelFormat::UnpackChannel(const Channel& channel, std::uint32_t pixel) const {
  const std::uint32_t value = (pixel & channel.mask) >> channel.pixelShift;
  return channel.bits < 8 ? channel.widen[value] : value >> channel.dropBits;
}

std::uint32_t PixelFormat::Unpack(std::uint32_t pixel) const {
  return UnpackChannel(red_, pixel) << 16 | UnpackChannel(green_, pixel) << 8 |
         UnpackChannel(blue_, pixel);
}

void PixelFormat::PackRow(const std::uint32_t* colours, int count, unsigned char* row) const {
  if (!usable_ || count <= 0) return;
  // Locals, so that the compiler sees the shifts as fixed for the loop and vectorises it.
  const std::uint32_t opaque = opaque_;
  const int rt = red_.takeShift, gt = green_.takeShift, bt = blue_.takeShift;
  const int rp = red_.putShift, gp = green_.putShift, bp = blue_.putShift;
  const std::uint32_t rm = red_.takeMask, gm = green_.takeMask, bm = blue_.takeMask;
  auto pack = [=](std::uint32_t colour) {
    return opaque | ((colour >> rt) & rm) << rp | ((colour >> gt) & gm) << gp |
           ((colour >> bt) & bm) << bp;
  };
  const std::size_t n = static_cast<std::size_t>(count);
  switch (bytesPerPixel_) {
    case 4:
      if (native_) {
        for (std::size_t i = 0; i < n; ++i)
          Store32(row + 4 * i, (colours[i] & 0x00FFFFFF) | opaque);
      } else if (!swapped_) {
        for (std::size_t i = 0; i < n; ++i) Store32(row + 4 * i, pack(colours[i]));
      } else {
        for (std::size_t i = 0; i < n; ++i)
          Store32(row + 4 * i, __builtin_bswap32(pack(colours[i])));
      }
      return;
    case 2:
      if (!swapped_) {
        for (std::size_t i = 0; i < n; ++i) {
          Store16(row + 2 * i, static_cast<std::uint16_t>(pack(colours[i])));
        }
      } else {
        for (std::size_t i = 0; i < n; ++i) {
          Store16(row + 2 * i, __builtin_bswap16(static_cast<std::uint16_t>(pack(colours[i]))));
        }
      }
      return;
    case 3: {
      const bool mostFirst = swapped_ != kBigEndianMachine;
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t pixel = pack(colours[i]);
        unsigned char* at = row + 3 * i;
        at[mostFirst ? 2 : 0] = static_cast<unsigned char>(pixel);
        at[1] = static_cast<unsigned char>(pixel >> 8);
        at[mostFirst ? 0 : 2] = static_cast<unsigned char>(pixel >> 16);
      }
      return;
    }
    default:
      for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<unsigned char>(pack(colours[i]));
      return;
  }
}

void PixelFormat::UnpackRow(const unsigned char* row, int count, std::uint32_t* colours) const {
  if (!usable_ || count <= 0) return;
  const std::size_t n = static_cast<std::size_t>(count);
  switch (bytesPerPixel_) {
    case 4:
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
