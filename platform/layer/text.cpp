// Text through FreeType: hinted, anti-aliased glyphs, cached per code point, blended into pixels.
#include "platform/layer/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <map>

namespace layer {
namespace {

// The pen after a tab at `pen`, with stops every `tabWidth` pixels from `origin`.
int NextTabStop(int origin, int pen, int tabWidth) {
  // A pen already on a stop still moves a whole tab on: with origin 10 and tabWidth 48, pen 57
  // gives 58 and pen 58 gives 106. The width is the divisor, so callers check first that it is
  // above 0.
  return origin + ((pen - origin) / tabWidth + 1) * tabWidth;
}

}  // namespace

struct TextFace::Glyph {
  int advance = 0;        // pixels
  int left = 0, top = 0;  // bitmap offset from the pen on the baseline (top: upwards)
  int width = 0, rows = 0;
  std::vector<std::uint8_t> coverage;  // rows x width, 0 to 255
};

struct TextFace::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  mutable std::map<char32_t, Glyph> glyphs;

  // The face was made from the library and so goes first. Either may be null, because Open drops a
  // half-built Impl when a step fails.
  ~Impl() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

TextFace::TextFace() = default;
TextFace::~TextFace() = default;

// Each failure resets impl_, while Measure and Draw use it unchecked, so they need an Open that
// returned true. Opening again starts with a new Impl and an empty glyph cache.
bool TextFace::Open(const std::string& path, int points, int dpi, std::string& error) {
  impl_ = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl_->library) != 0) {
    error = "FreeType cannot be initialised";
    impl_.reset();
    return false;
  }
  if (FT_New_Face(impl_->library, path.c_str(), 0, &impl_->face) != 0) {
    error = "the font " + path + " is missing or not a font";
    impl_.reset();
    return false;
  }
  // FreeType counts sizes in 64ths of a point; a width of 0 means the same as the height. The
  // range test runs first, so the casts see only small positive numbers.
  if (points < 1 || points > 200 || dpi < 1 || dpi > 1200 ||
      FT_Set_Char_Size(impl_->face, 0, static_cast<FT_F26Dot6>(points) * 64,
                       static_cast<FT_UInt>(dpi), static_cast<FT_UInt>(dpi)) != 0) {
    error = "the font " + path + " cannot be set to " + std::to_string(points) + " points";
    impl_.reset();
    return false;
  }
  const FT_Size_Metrics& metrics = impl_->face->size->metrics;
  // Metrics are in 64ths of a pixel, and adding 32 before the shift rounds to the nearest: 864
  // (13.5 pixels) becomes 14. The descender is negative below the baseline, hence the minus sign.
  ascent_ = static_cast<int>((metrics.ascender + 32) >> 6);
  height_ = ascent_ + static_cast<int>((-metrics.descender + 32) >> 6);
  long letters = 0;
  for (char32_t c = U'A'; c <= U'Z'; ++c) letters += GlyphOf(c)->advance;
  for (char32_t c = U'a'; c <= U'z'; ++c) letters += GlyphOf(c)->advance;
  // For letters that add up to 364 pixels this is (364 / 26 + 1) / 2 = 7.
  averageWidth_ = static_cast<int>((letters / 26 + 1) / 2);
  // The font's average character width is the one its OS/2 table declares, scaled to the whole
  // pixels per em that the glyphs are hinted at, as GDI reports it; a font without one falls
  // back on the letters' average.
  int fontAverage = static_cast<int>((letters + 26) / 52);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(impl_->face, FT_SFNT_OS2));
  const long unitsPerEm = impl_->face->units_per_EM;
  if (os2 != nullptr && os2->xAvgCharWidth > 0 && unitsPerEm > 0) {
    // Font units become pixels, rounded: an average of 1000 at 13 pixels per em and 2048 units
    // gives (13000 + 1024) / 2048 = 6, so tabs of 48.
    fontAverage =
        static_cast<int>((os2->xAvgCharWidth * long{metrics.x_ppem} + unitsPerEm / 2) / unitsPerEm);
  }
  tabWidth_ = 8 * std::max(fontAverage, 1);
  return true;
}

// The entry is made before the glyph loads, so a code point that fails is remembered as empty and
// not tried again. Map nodes stay where they are, so a returned pointer outlives later additions.
const TextFace::Glyph* TextFace::GlyphOf(char32_t code) const {
  auto found = impl_->glyphs.find(code);
  if (found != impl_->glyphs.end()) return &found->second;
  Glyph& glyph = impl_->glyphs[code];
  FT_Face face = impl_->face;
  if (FT_Load_Char(face, code, FT_LOAD_DEFAULT | FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
    return &glyph;  // nothing drawn, no advance
  }
  const FT_GlyphSlot slot = face->glyph;
  glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.buffer != nullptr) {
    glyph.width = static_cast<int>(bitmap.width);
    glyph.rows = static_cast<int>(bitmap.rows);
    glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * glyph.rows);
    for (int row = 0; row < glyph.rows; ++row) {
      // FreeType's rows lie `pitch` bytes apart, which can be more than the width; the cached copy
      // is packed without gaps.
      const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
      std::copy(source, source + glyph.width,
                glyph.coverage.begin() + static_cast<std::ptrdiff_t>(row) * glyph.width);
    }
  }
  return &glyph;
}

int TextFace::Measure(const std::u32string& text, int tabWidth) const {
  int width = 0;
  for (char32_t code : text) {
    width = code == U'\t' && tabWidth > 0 ? NextTabStop(0, width, tabWidth)
                                          : width + GlyphOf(code)->advance;
  }
  return width;
}

int TextFace::Draw(PixelView target, int x, int y, const std::u32string& text, std::uint32_t colour,
                   const RECT& clip, int tabWidth) const {
  const int origin = x;
  // The clip is cut to the target once here; the row and column tests below then keep every write
  // inside the pixels.
  const int left = std::max(clip.left, 0), top = std::max(clip.top, 0);
  const int right = std::min(clip.right, target.width);
  const int bottom = std::min(clip.bottom, target.height);
  const int baseline = y + ascent_;
  const unsigned red = colour >> 16 & 0xFF, green = colour >> 8 & 0xFF, blue = colour & 0xFF;
  for (char32_t code : text) {
    if (code == U'\t' && tabWidth > 0) {
      x = NextTabStop(origin, x, tabWidth);
      continue;
    }
    const Glyph& glyph = *GlyphOf(code);
    for (int row = 0; row < glyph.rows; ++row) {
      const int py = baseline - glyph.top + row;
      if (py < top || py >= bottom) continue;
      std::uint32_t* line = target.Row(py);
      for (int column = 0; column < glyph.width; ++column) {
        const int px = x + glyph.left + column;
        if (px < left || px >= right) continue;
        const unsigned alpha = glyph.coverage[static_cast<std::size_t>(row) * glyph.width + column];
        if (alpha == 0) continue;
        const std::uint32_t under = line[px];
        // Adding 127 rounds to the nearest level; alpha 255 gives exactly the text colour.
        auto mix = [alpha](unsigned over, unsigned below) {
          return (over * alpha + below * (255 - alpha) + 127) / 255;
        };
        line[px] = mix(red, under >> 16 & 0xFF) << 16 | mix(green, under >> 8 & 0xFF) << 8 |
                   mix(blue, under & 0xFF);
      }
    }
    x += glyph.advance;
  }
  return x;
}

std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
    }
    // The length stays 0 for a stray continuation byte. A sequence cut off by the end of the text
    // fails here, before its missing bytes are read.
    bool valid = length > 0 && i + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
      } else {
        // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = code << 6 | (next & 0x3F);
      }
    }
    // Only one byte is skipped, so a good character right after a broken lead survives: E2 41
    // gives U+FFFD and then A.
    if (!valid) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(code);
    i += length;
  }
  return out;
}

}  // namespace layer
