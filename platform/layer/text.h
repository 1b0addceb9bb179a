// Text for the layer's own drawing (dialogs): one FreeType face at a point size, measured and
// drawn into 0x00RRGGBB pixels with a clip rectangle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/layer/pixel_view.h"
#include "platform/layer/win32.h"

namespace layer {

class TextFace {
 public:
  TextFace();
  ~TextFace();
  TextFace(const TextFace&) = delete;
  TextFace& operator=(const TextFace&) = delete;

  // Opens the font file at `points` points for a screen of `dpi` dots per inch. False with a
  // one-line reason when the file is missing or not a font.
  bool Open(const std::string& path, int points, int dpi, std::string& error);

  // Metrics in whole pixels. Height() is the character height, ascent plus descent: what
  // Windows calls tmHeight, the pitch of lines drawn without external leading and the vertical
  // dialog base unit.
  int Ascent() const { return ascent_; }
  int Height() const { return height_; }
  // The horizontal dialog base unit as Windows reckons it from the letters A to Z and a to z:
  // (their advance / 26 + 1) / 2.
  int AverageCharWidth() const { return averageWidth_; }
  // Eight of the font's own average character widths: the tab stops of text drawn with tabs
  // expanded (DT_EXPANDTABS), as static controls draw theirs.
  int TabWidth() const { return tabWidth_; }

  // The advance of a string in pixels. With `tabWidth` above 0 a tab moves the pen on to the
  // next multiple of it from the start of the string; with 0 it is an ordinary character.
  int Measure(const std::u32string& text, int tabWidth = 0) const;
  // Draws a string with its top at y (the baseline at y + Ascent()), only inside `clip` and the
  // target; tabs as in Measure. Returns the pen position after it.
  int Draw(PixelView target, int x, int y, const std::u32string& text, std::uint32_t colour,
           const RECT& clip, int tabWidth = 0) const;

 private:
  struct Glyph;
  const Glyph* GlyphOf(char32_t code) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
  int ascent_ = 0, height_ = 0, averageWidth_ = 0, tabWidth_ = 0;
};

// The code points of a UTF-8 string; malformed bytes become U+FFFD.
std::u32string DecodeUtf8(const std::string& text);

}  // namespace layer
