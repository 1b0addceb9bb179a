// How a true-colour X visual lays its pixels out in an image's memory, and rows of 0x00RRGGBB
// converted into that layout and back. Plain code over buffers: it needs no X server.
#pragma once

#include <cstdint>

namespace layer {

// What the server says about a visual and the images of its depth.
struct PixelLayout {
  std::uint32_t redMask = 0, greenMask = 0, blueMask = 0;
  int depth = 0;                      // bits of a pixel that the visual uses
  int bitsPerPixel = 0;               // 8, 16, 24 or 32 in an image
  bool mostSignificantFirst = false;  // the image's byte order
};

// The conversions for one layout, with every shift worked out once.
class PixelFormat {
 public:
  PixelFormat() = default;
  explicit PixelFormat(const PixelLayout& layout);

  // False for what no true-colour visual has (a channel that is missing or not one run of
  // bits, or pixels of a size that images do not use); such a format converts nothing.
  bool Usable() const { return usable_; }
  int BytesPerPixel() const { return bytesPerPixel_; }
  // The bits that make a pixel opaque: the alpha of a 32-bit visual.
  std::uint32_t Opaque() const { return opaque_; }
  // A row of 0x00RRGGBB is this layout as it stands (once the opaque bits are set).
  bool IsNative() const { return native_; }

  // One pixel: 0x00RRGGBB (the fourth byte ignored) to the visual's value, each channel cut to
  // its top bits or widened by zeros below; and back, each channel spread over the full byte.
  std::uint32_t Pack(std::uint32_t colour) const;
  std::uint32_t Unpack(std::uint32_t pixel) const;

  // `count` pixels of 0x00RRGGBB into an image row, telling whether the row held anything else
  // before (so that a row that shows the same as before need not go out again); and an image row
  // back into 0x00RRGGBB.
  bool PackRow(const std::uint32_t* colours, int count, unsigned char* row) const;
  void UnpackRow(const unsigned char* row, int count, std::uint32_t* colours) const;

 private:
  // One channel: where its 8 bits sit in 0x00RRGGBB and in the pixel.
  struct Channel {
    int bits = 0;
    int pixelShift = 0;  // of the mask's lowest bit
    std::uint32_t mask = 0;
    // Pack: ((colour >> takeShift) & takeMask) << putShift.
    int takeShift = 0, putShift = 0;
    std::uint32_t takeMask = 0;
    // Unpack: a channel narrower than 8 bits through `widen`, a wider one shifted down by
    // `dropBits`.
    int dropBits = 0;
    std::uint8_t widen[256] = {};
  };
  static bool MakeChannel(std::uint32_t mask, int colourShift, Channel& channel);
  std::uint32_t UnpackChannel(const Channel& channel, std::uint32_t pixel) const;

  Channel red_, green_, blue_;
  std::uint32_t opaque_ = 0;
  int bytesPerPixel_ = 0;
  bool swapped_ = false;  // the image's byte order is not this machine's
  bool native_ = false;
  bool usable_ = false;
};

}  // namespace layer
