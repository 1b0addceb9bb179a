// The built-in test card: colour bars, gray steps, ramps, fine lines, a grid, converging lines,
// a circle and text, laid out in proportion to any size.
#include "platform/host/pictures/picture.h"

#include <cstdlib>

namespace {

constexpr std::uint32_t kWhite = 0xffffff;
constexpr std::uint32_t kBlack = 0x000000;

class Canvas {
 public:
  explicit Canvas(Picture& picture) : picture_(picture) {}

  int Width() const { return picture_.width; }
  int Height() const { return picture_.height; }

  void Plot(int x, int y, std::uint32_t colour) {
    if (x < 0 || y < 0 || x >= picture_.width || y >= picture_.height) return;
    picture_.pixels[static_cast<std::size_t>(y) * picture_.width + x] = colour;
  }

  // The rectangle [left, right) x [top, bottom), clipped to the picture.
  void Fill(int left, int top, int right, int bottom, std::uint32_t colour) {
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > picture_.width) right = picture_.width;
    if (bottom > picture_.height) bottom = picture_.height;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        picture_.pixels[static_cast<std::size_t>(y) * picture_.width + x] = colour;
      }
    }
  }

  // Bresenham's line, both ends included.
  void Line(int x0, int y0, int x1, int y1, std::uint32_t colour) {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
      Plot(x0, y0, colour);
      if (x0 == x1 && y0 == y1) return;
      const int doubled = 2 * error;
      if (doubled >= dy) {
        error += dy;
        x0 += sx;
      }
      if (doubled <= dx) {
        error += dx;
        y0 += sy;
      }
    }
  }

  // Every pixel whose centre lies at a distance from `inner` (included) to `outer` (excluded)
  // of (cx, cy).
  void Ring(int cx, int cy, int inner, int outer, std::uint32_t colour) {
    if (outer <= 0) return;
    if (inner < 0) inner = 0;
    const long long inner2 = static_cast<long long>(inner) * inner;
    const long long outer2 = static_cast<long long>(outer) * outer;
    for (int y = cy - outer; y <= cy + outer; ++y) {
      for (int x = cx - outer; x <= cx + outer; ++x) {
        const long long d2 =
            static_cast<long long>(x - cx) * (x - cx) + static_cast<long long>(y - cy) * (y - cy);
        if (d2 >= inner2 && d2 < outer2) Plot(x, y, colour);
      }
    }
  }

 private:
  Picture& picture_;
};

// A position `part` of `whole` along a side of `size` pixels, in whole pixels.
int Share(int size, int part, int whole) {
  return static_cast<int>(static_cast<long long>(size) * part / whole);
}

// 0 at the first of `count` positions to 255 at the last.
std::uint32_t RampValue(int position, int count) {
  if (count <= 1) return 0;
  return static_cast<std::uint32_t>(position * 255LL / (count - 1));
}

// Fully saturated hue: 0 red, through yellow, green, cyan, blue and magenta, back towards red
// at 1535.
std::uint32_t Hue(int hue) {
  const std::uint32_t rise = static_cast<std::uint32_t>(hue % 256);
  const std::uint32_t fall = 255 - rise;
  switch (hue / 256) {
    case 0:
      return 0xff0000 | rise << 8;
    case 1:
      return fall << 16 | 0x00ff00;
    case 2:
      return 0x00ff00 | rise;
    case 3:
      return fall << 8 | 0x0000ff;
    case 4:
      return rise << 16 | 0x0000ff;
    default:
      return 0xff0000 | fall;
  }
}

// A 5 x 7 font for the card's text; each row is five characters, '#' for ink.
struct Glyph {
  char character;
  const char* rows[7];
};

constexpr Glyph kGlyphs[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
};

const Glyph* FindGlyph(char character) {
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.character == character) return &glyph;
  }
  return nullptr;  // a space, or anything without a glyph
}

constexpr int kGlyphAdvance = 6;  // five columns and one of spacing
constexpr int kGlyphHeight = 7;

int TextWidth(const char* text, int scale) {
  int length = 0;
  while (text[length] != '\0') ++length;
  return length == 0 ? 0 : (length * kGlyphAdvance - 1) * scale;
}

void DrawText(Canvas& canvas, const char* text, int left, int top, int scale,
              std::uint32_t colour) {
  for (int index = 0; text[index] != '\0'; ++index) {
    const Glyph* glyph = FindGlyph(text[index]);
    if (glyph == nullptr) continue;
    const int glyphLeft = left + index * kGlyphAdvance * scale;
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < 5; ++column) {
        if (glyph->rows[row][column] != '#') continue;
        canvas.Fill(glyphLeft + column * scale, top + row * scale, glyphLeft + (column + 1) * scale,
                    top + (row + 1) * scale, colour);
      }
    }
  }
}

// The eight full-intensity bars, white to black: every channel mask removes some of them.
void DrawColourBars(Canvas& canvas, int top, int bottom) {
  static constexpr std::uint32_t kBars[8] = {kWhite,   0xffff00, 0x00ffff, 0x00ff00,
                                             0xff00ff, 0xff0000, 0x0000ff, kBlack};
  for (int bar = 0; bar < 8; ++bar) {
    canvas.Fill(Share(canvas.Width(), bar, 8), top, Share(canvas.Width(), bar + 1, 8), bottom,
                kBars[bar]);
  }
}

// Eleven gray steps from black to white: posterizing merges them into three.
void DrawGraySteps(Canvas& canvas, int top, int bottom) {
  for (int step = 0; step < 11; ++step) {
    const std::uint32_t value = RampValue(step, 11);
    canvas.Fill(Share(canvas.Width(), step, 11), top, Share(canvas.Width(), step + 1, 11), bottom,
                value * 0x010101);
  }
}

// A ramp across the whole width in the colour `channels` (0xffffff gray, 0xff0000 red...).
void DrawRamp(Canvas& canvas, int top, int bottom, std::uint32_t channels) {
  for (int x = 0; x < canvas.Width(); ++x) {
    canvas.Fill(x, top, x + 1, bottom, (RampValue(x, canvas.Width()) * 0x010101) & channels);
  }
}

void DrawHueRamp(Canvas& canvas, int top, int bottom, bool reversed) {
  const int width = canvas.Width();
  for (int x = 0; x < width; ++x) {
    const int position = reversed ? width - 1 - x : x;
    canvas.Fill(x, top, x + 1, bottom, Hue(static_cast<int>(position * 1536LL / width)));
  }
}

// Four cells of fine detail: vertical gratings of growing period, one-pixel horizontal lines,
// converging lines, and a grid. Doubling, folds, tears and rolls all show on them.
void DrawFineDetail(Canvas& canvas, int top, int bottom) {
  const int width = canvas.Width();
  const int cellRight[4] = {Share(width, 1, 4), Share(width, 2, 4), Share(width, 3, 4), width};

  // Vertical gratings with periods 2, 4, 8 and 16 pixels, each a quarter of the first cell.
  for (int grating = 0; grating < 4; ++grating) {
    const int left = Share(cellRight[0], grating, 4);
    const int right = Share(cellRight[0], grating + 1, 4);
    const int half = 1 << grating;
    for (int x = left; x < right; ++x) {
      canvas.Fill(x, top, x + 1, bottom, ((x - left) / half) % 2 == 0 ? kWhite : kBlack);
    }
  }

  // Horizontal one-pixel lines, white on black, then two-pixel lines.
  const int middle = top + (bottom - top) / 2;
  for (int y = top; y < bottom; ++y) {
    const bool ink = y < middle ? (y - top) % 2 == 0 : ((y - middle) / 2) % 2 == 0;
    canvas.Fill(cellRight[0], y, cellRight[1], y + 1, ink ? kWhite : kBlack);
  }

  // Converging lines: a fan from the middle of the cell's bottom to points along its top.
  canvas.Fill(cellRight[1], top, cellRight[2], bottom, kBlack);
  const int fanBottom = bottom - 1;
  const int fanCentre = cellRight[1] + (cellRight[2] - cellRight[1]) / 2;
  for (int ray = 0; ray <= 16; ++ray) {
    const int x = cellRight[1] + Share(cellRight[2] - cellRight[1] - 1, ray, 16);
    canvas.Line(fanCentre, fanBottom, x, top, kWhite);
  }

  // A grid of one-pixel lines on dark gray.
  canvas.Fill(cellRight[2], top, cellRight[3], bottom, 0x202020);
  const int spacing = (bottom - top) / 6 > 2 ? (bottom - top) / 6 : 2;
  for (int x = cellRight[2]; x < cellRight[3]; x += spacing) {
    canvas.Fill(x, top, x + 1, bottom, kWhite);
  }
  for (int y = top; y < bottom; y += spacing) {
    canvas.Fill(cellRight[2], y, cellRight[3], y + 1, kWhite);
  }
}

void DrawTextBand(Canvas& canvas, int top, int bottom) {
  canvas.Fill(0, top, canvas.Width(), bottom, kBlack);
  const char* const lines[2] = {"ZORVAN", "0123456789"};
  // Two lines of seven rows with a gap of three, and a margin, fitted to the band.
  const int byHeight = (bottom - top) / (2 * kGlyphHeight + 5);
  const int byWidth = canvas.Width() / (TextWidth(lines[1], 1) + 4);
  int scale = byHeight < byWidth ? byHeight : byWidth;
  if (scale < 1) scale = 1;
  const int blockHeight = (2 * kGlyphHeight + 3) * scale;
  int lineTop = top + ((bottom - top) - blockHeight) / 2;
  for (const char* line : lines) {
    // Left of centre on purpose: a fold or a mirror shows at once.
    const int left = (canvas.Width() - TextWidth(line, scale)) / 3;
    DrawText(canvas, line, left, lineTop, scale, line == lines[0] ? kWhite : 0xffff00);
    lineTop += (kGlyphHeight + 3) * scale;
  }
}

}  // namespace

Picture MakeTestCard(int width, int height) {
  Picture picture;
  picture.width = width > 0 ? width : 0;
  picture.height = height > 0 ? height : 0;
  picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, kBlack);
  if (picture.pixels.empty()) return picture;
  Canvas canvas(picture);
  const int h = picture.height;

  // Bands from the top, in hundredths of the height.
  DrawColourBars(canvas, 0, Share(h, 34, 100));
  DrawGraySteps(canvas, Share(h, 34, 100), Share(h, 41, 100));
  DrawRamp(canvas, Share(h, 41, 100), Share(h, 49, 100), 0xffffff);
  DrawHueRamp(canvas, Share(h, 49, 100), Share(h, 55, 100), false);
  DrawRamp(canvas, Share(h, 55, 100), Share(h, 58, 100), 0xff0000);
  DrawRamp(canvas, Share(h, 58, 100), Share(h, 61, 100), 0x00ff00);
  DrawRamp(canvas, Share(h, 61, 100), Share(h, 64, 100), 0x0000ff);
  DrawFineDetail(canvas, Share(h, 64, 100), Share(h, 80, 100));
  DrawTextBand(canvas, Share(h, 80, 100), Share(h, 96, 100));
  // The lowest rows are coloured, so that repeating them up the screen is visible.
  DrawHueRamp(canvas, Share(h, 96, 100), h, true);

  // A circle in the middle, white with a black edge inside so that it shows on every band.
  const int smaller = picture.width < h ? picture.width : h;
  const int radius = smaller * 42 / 100;
  const int thickness = smaller / 200 + 1;
  canvas.Ring(picture.width / 2, h / 2, radius - thickness, radius, kWhite);
  canvas.Ring(picture.width / 2, h / 2, radius - 2 * thickness, radius - thickness, kBlack);

  // A one-pixel white frame: rolls and jolts move it.
  canvas.Fill(0, 0, picture.width, 1, kWhite);
  canvas.Fill(0, h - 1, picture.width, h, kWhite);
  canvas.Fill(0, 0, 1, h, kWhite);
  canvas.Fill(picture.width - 1, 0, picture.width, h, kWhite);
  return picture;
}
