// zorvan_desktop: a made-up desktop (wallpaper, icons, three windows, a taskbar) as a binary PPM,
// the screen that the gallery shows the saver on. The same size always gives the same picture.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Paints a fixed scene into a pixel buffer in memory, back to front, and writes it out as a binary
// PPM. After checking the arguments, main passes one Desktop through the drawing functions, and
// each shape replaces what is already there, so the order of the calls decides what covers what.
// One Draws object is shared in the same way: every word of text advances it, so adding, removing
// or moving a call that draws text changes the words drawn after it. Lengths such as bars and
// margins follow the picture's height, while the windows are placed by percentages of both sides.
class Desktop {
 public:
  Desktop(int width, int height)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<std::uint32_t>& Pixels() const { return pixels_; }

  // Lengths are given for a 1920x1080 screen; this scales them to the picture's height.
  int Scaled(int length) const {
    // The product is taken in long long before the division rounds it down: at a height of 720, 36
    // becomes 36 * 720 / 1080 = 24.
    const int scaled = static_cast<int>(static_cast<long long>(length) * height_ / 1080);
    // A length that rounds to 0 becomes 1, so thin parts stay visible. DrawText's loops also need
    // this to advance, and DrawViewer divides by a scaled length.
    return scaled > 0 || length == 0 ? scaled : 1;
  }

  // Points outside the picture are dropped, so Disc can hang over an edge without checking for it.
  void Plot(int x, int y, std::uint32_t colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
  }

  // The rectangle [left, right) x [top, bottom), clipped to the picture.
  void Fill(int left, int top, int right, int bottom, std::uint32_t colour) {
    // Only the start is clamped and the loop conditions stop at the far edges, so a rectangle
    // partly or wholly outside is fine, and one with bottom <= top draws nothing.
    for (int y = top < 0 ? 0 : top; y < bottom && y < height_; ++y) {
      for (int x = left < 0 ? 0 : left; x < right && x < width_; ++x) {
        pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
      }
    }
  }

  // A one-pixel outline just inside the rectangle.
  void Outline(int left, int top, int right, int bottom, std::uint32_t colour) {
    Fill(left, top, right, top + 1, colour);
    Fill(left, bottom - 1, right, bottom, colour);
    Fill(left, top, left + 1, bottom, colour);
    Fill(right - 1, top, right, bottom, colour);
  }

  void Disc(int cx, int cy, int radius, std::uint32_t colour) {
    for (int y = cy - radius; y <= cy + radius; ++y) {
      for (int x = cx - radius; x <= cx + radius; ++x) {
        // Squared distances avoid a square root. With radius 2, the offset (1, 1) gives 2 <= 4 and
        // is painted, while (2, 1) gives 5 and is not.
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) Plot(x, y, colour);
      }
    }
  }

 private:
  int width_, height_;
  // Row by row from the top, pixel (x, y) at y * width_ + x, as 0x00RRGGBB; it starts as zeros,
  // which is black.
  std::vector<std::uint32_t> pixels_;
};

// A fixed sequence of draws, so that the text's words are the same on every run.
class Draws {
 public:
  int Below(int bound) {
    // A linear congruential step in which unsigned overflow wraps modulo 2^32. The result uses the
    // upper 16 bits because the low bits of such a generator repeat after short periods. The bound
    // must be positive.
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 16) % static_cast<std::uint32_t>(bound));
  }

 private:
  std::uint32_t state_ = 20260101u;
};

std::uint32_t Mix(std::uint32_t from, std::uint32_t to, double share) {
  auto channel = [&](int shift) {
    const double a = (from >> shift) & 0xff, b = (to >> shift) & 0xff;
    return static_cast<std::uint32_t>(std::lround(a + (b - a) * share)) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

// Dusk over hills: a sky from deep blue to violet, three ranges of hills in front of each other.
void DrawWallpaper(Desktop& desktop) {
  const int w = desktop.Width(), h = desktop.Height();
  for (int y = 0; y < h; ++y) {
    const std::uint32_t sky = Mix(0x0d1b4c, 0xb05a8c, static_cast<double>(y) / h);
    desktop.Fill(0, y, w, y + 1, sky);
  }
  desktop.Disc(w * 36 / 100, h * 7 / 100, desktop.Scaled(44), 0xffd27a);
  const std::uint32_t ranges[3] = {0x4a2f6b, 0x2c2456, 0x161a3a};
  for (int range = 0; range < 3; ++range) {
    for (int x = 0; x < w; ++x) {
      const double phase = static_cast<double>(x) / w * 6.283185307179586;
      // The ridge is a fraction of the height measured from the top, and each range lies 0.1 lower
      // than the one before. The two waves add at most 0.08 either way, so the first range stays
      // between 0.47 and 0.63.
      const double ridge = 0.55 + 0.1 * range +
                           0.05 * std::sin(phase * (1.5 + range) + range * 1.7) +
                           0.03 * std::sin(phase * (4.0 + 2 * range) + range);
      // Each column is filled down to the bottom, and the next range then paints over its lower
      // part, which puts later ranges in front.
      desktop.Fill(x, static_cast<int>(ridge * h), x + 1, h, ranges[range]);
    }
  }
}

// Lines of words on a background, each word a bar as long as its letters: at the size that the
// gallery shows, that reads as text, and a picture of flat runs stays small as an animation.
void DrawText(Desktop& desktop, Draws& draws, int left, int top, int right, int bottom,
              std::uint32_t ink, int paragraphEvery) {
  const int letter = desktop.Scaled(9), barHeight = desktop.Scaled(10);
  const int lineHeight = desktop.Scaled(22);
  int line = 0;
  // A line is drawn only when its whole height fits above `bottom`; callers that want a single
  // line pass a region with room for just one.
  for (int y = top; y + lineHeight <= bottom; y += lineHeight, ++line) {
    if (paragraphEvery > 0 && line % paragraphEvery == paragraphEvery - 1) continue;
    // The last line of a paragraph ends early.
    const bool last = paragraphEvery > 0 && line % paragraphEvery == paragraphEvery - 2;
    // A short line ends at 30 to 69 percent of the width.
    const int end = last ? left + (right - left) * (30 + draws.Below(40)) / 100 : right;
    int x = left;
    while (true) {
      const int letters = 2 + draws.Below(8);
      // The first word that does not fit ends the line, though its draw is already used up. With
      // 9-pixel letters and 100 pixels of room, a 5-letter word moves x to 54, and a 6-letter one
      // would then reach 108.
      if (x + letters * letter > end) break;
      desktop.Fill(x, y + desktop.Scaled(2), x + letters * letter,
                   y + desktop.Scaled(2) + barHeight, ink);
      x += (letters + 1) * letter;
    }
  }
}

// Left and top are inside the rectangle, right and bottom just past it, as Fill takes them.
struct Frame {
  int left, top, right, bottom;
};

// A window's frame with its title bar (title text, three buttons) and returns its client area.
Frame DrawWindow(Desktop& desktop, Draws& draws, Frame outer, std::uint32_t titleColour,
                 std::uint32_t clientColour) {
  const int bar = desktop.Scaled(36);
  // A soft shadow below and to the right.
  const int shadow = desktop.Scaled(8);
  // Painted before the window, which then covers all of it but the strips at the right and bottom.
  desktop.Fill(outer.left + shadow, outer.top + shadow, outer.right + shadow, outer.bottom + shadow,
               0x0a0a14);
  desktop.Fill(outer.left, outer.top, outer.right, outer.top + bar, titleColour);
  desktop.Fill(outer.left, outer.top + bar, outer.right, outer.bottom, clientColour);
  desktop.Outline(outer.left, outer.top, outer.right, outer.bottom, 0x505060);
  DrawText(desktop, draws, outer.left + desktop.Scaled(16), outer.top + desktop.Scaled(9),
           outer.left + (outer.right - outer.left) / 3, outer.top + bar, 0xf0f0f0, 0);
  const std::uint32_t buttons[3] = {0x9aa0a6, 0x9aa0a6, 0xe0443e};
  for (int i = 0; i < 3; ++i) {
    // Counted leftward from the window's right edge: at a height of 1080 the buttons end 12, 52
    // and 92 pixels in from it.
    const int right = outer.right - desktop.Scaled(12) - i * desktop.Scaled(40);
    desktop.Fill(right - desktop.Scaled(24), outer.top + desktop.Scaled(8), right,
                 outer.top + bar - desktop.Scaled(8), buttons[i]);
  }
  // Leaves out the title bar and the outline's pixel on the other three sides, so filling the
  // whole client area keeps the frame intact.
  return {outer.left + 1, outer.top + bar, outer.right - 1, outer.bottom - 1};
}

// A document: a side bar of headings, a page of paragraphs with a heading.
void DrawEditor(Desktop& desktop, Draws& draws, Frame outer) {
  const Frame client = DrawWindow(desktop, draws, outer, 0x2b3a55, 0xffffff);
  const int toolbar = desktop.Scaled(40);
  desktop.Fill(client.left, client.top, client.right, client.top + toolbar, 0xeef0f4);
  for (int i = 0; i < 8; ++i) {
    const int left = client.left + desktop.Scaled(12 + i * 36);
    desktop.Fill(left, client.top + desktop.Scaled(10), left + desktop.Scaled(24),
                 client.top + desktop.Scaled(30), i % 3 == 0 ? 0x3b78d8 : 0x8a93a3);
  }
  const int side = client.left + (client.right - client.left) / 4;
  desktop.Fill(client.left, client.top + toolbar, side, client.bottom, 0xf4f5f8);
  // Groups of three lines: a full one, a short one and a blank.
  DrawText(desktop, draws, client.left + desktop.Scaled(16),
           client.top + toolbar + desktop.Scaled(16), side - desktop.Scaled(16),
           client.bottom - desktop.Scaled(16), 0x59606e, 3);
  const int page = side + desktop.Scaled(32);
  desktop.Fill(page, client.top + toolbar + desktop.Scaled(24), page + (client.right - page) / 2,
               client.top + toolbar + desktop.Scaled(44), 0x1d2230);
  DrawText(desktop, draws, page, client.top + toolbar + desktop.Scaled(64),
           client.right - desktop.Scaled(32), client.bottom - desktop.Scaled(16), 0x30343c, 5);
}

// A picture viewer: a sunset over the sea with a sail, and a strip of thumbnails.
void DrawViewer(Desktop& desktop, Draws& draws, Frame outer) {
  const Frame client = DrawWindow(desktop, draws, outer, 0x3a3a3f, 0x202124);
  const int strip = desktop.Scaled(70);
  const Frame photo = {client.left + desktop.Scaled(12), client.top + desktop.Scaled(12),
                       client.right - desktop.Scaled(12), client.bottom - strip};
  const int horizon = photo.top + (photo.bottom - photo.top) * 6 / 10;
  for (int y = photo.top; y < horizon; ++y) {
    const double share = static_cast<double>(y - photo.top) / (horizon - photo.top);
    desktop.Fill(photo.left, y, photo.right, y + 1, Mix(0xff9a3c, 0xffe08a, share));
  }
  // The sun is centred on the horizon and drawn before the sea, whose rows then cover its lower
  // half.
  desktop.Disc((photo.left + photo.right) / 2, horizon, desktop.Scaled(40), 0xfff3c4);
  for (int y = horizon; y < photo.bottom; ++y) {
    const double share = static_cast<double>(y - horizon) / (photo.bottom - horizon);
    const std::uint32_t sea = Mix(0x2a6f97, 0x0b2f4a, share);
    // Light bands on the water: at a height of 1080, 4 rows in every 12 are mixed with the sun's
    // colour.
    desktop.Fill(photo.left, y, photo.right, y + 1,
                 (y / desktop.Scaled(4)) % 3 == 0 ? Mix(sea, 0xffd27a, 0.3) : sea);
  }
  const int mast = photo.left + (photo.right - photo.left) * 3 / 4;
  for (int y = horizon - desktop.Scaled(60); y < horizon; ++y) {
    // The sail widens by one pixel every two rows, from nothing at the top to 29 pixels at a
    // height of 1080, with its straight edge on the mast.
    const int reach = (y - (horizon - desktop.Scaled(60))) / 2;
    desktop.Fill(mast - reach, y, mast, y + 1, 0xfafafa);
  }
  desktop.Fill(mast - desktop.Scaled(40), horizon, mast + desktop.Scaled(10),
               horizon + desktop.Scaled(8), 0x3b2a20);
  const std::uint32_t thumbnails[6] = {0xd95d39, 0x4f9d69, 0x3b78d8, 0xf2c14e, 0x9b5de5, 0x5fa8d3};
  for (int i = 0; i < 6; ++i) {
    const int left = client.left + desktop.Scaled(12 + i * 76);
    // In a narrow window the strip ends with the last thumbnail that fits whole.
    if (left + desktop.Scaled(64) > client.right) break;
    desktop.Fill(left, client.bottom - strip + desktop.Scaled(12), left + desktop.Scaled(64),
                 client.bottom - desktop.Scaled(10), thumbnails[i]);
  }
}

// A terminal: a prompt and the output of commands, green and gray on near black.
void DrawTerminal(Desktop& desktop, Draws& draws, Frame outer) {
  const Frame client = DrawWindow(desktop, draws, outer, 0x33363b, 0x101214);
  const int lineHeight = desktop.Scaled(22);
  int y = client.top + desktop.Scaled(10);
  for (int line = 0; y + lineHeight <= client.bottom; ++line, y += lineHeight) {
    const bool prompt = line % 4 == 0;
    const int start = client.left + desktop.Scaled(12);
    // Prompts take a fixed 35 percent of the width and use no draw here; output lines take 45 to
    // 94 percent.
    const int end = start + (client.right - start) * (prompt ? 35 : 45 + draws.Below(50)) / 100;
    // The region is exactly one text line high. lineHeight must not fall below DrawText's own, or
    // nothing would be drawn.
    DrawText(desktop, draws, start, y, end, y + lineHeight, prompt ? 0x5fd35f : 0xb8bcc2, 0);
  }
}

// Icons down the left edge, each a coloured tile with a label under it.
void DrawIcons(Desktop& desktop, Draws& draws) {
  const std::uint32_t tiles[5] = {0xf2c14e, 0xe8e8e8, 0x3b78d8, 0x8a93a3, 0x4f9d69};
  const int size = desktop.Scaled(56), pitch = desktop.Scaled(110);
  for (int i = 0; i < 5; ++i) {
    const int left = desktop.Scaled(32), top = desktop.Scaled(28) + i * pitch;
    desktop.Fill(left, top, left + size, top + size, tiles[i]);
    desktop.Fill(left + size / 4, top + size / 4, left + size * 3 / 4, top + size / 3, 0xffffff);
    desktop.Outline(left, top, left + size, top + size, 0x202020);
    DrawText(desktop, draws, left - desktop.Scaled(8), top + size + desktop.Scaled(6),
             left + size + desktop.Scaled(10), top + size + desktop.Scaled(30), 0xf4f4f4, 0);
  }
}

// The taskbar: a start button, the programs' buttons (the one in front lit), the tray, a clock.
void DrawTaskbar(Desktop& desktop, Draws& draws) {
  const int w = desktop.Width(), h = desktop.Height();
  const int bar = desktop.Scaled(48);
  const int top = h - bar;
  desktop.Fill(0, top, w, h, 0x1c1f26);
  desktop.Fill(0, top, w, top + 1, 0x3a3f4b);
  const int unit = desktop.Scaled(12);
  const std::uint32_t logo[4] = {0xf25022, 0x7fba00, 0x00a4ef, 0xffb900};
  for (int i = 0; i < 4; ++i) {
    const int left = desktop.Scaled(14) + (i % 2) * (unit + desktop.Scaled(2));
    const int y = top + desktop.Scaled(10) + (i / 2) * (unit + desktop.Scaled(2));
    desktop.Fill(left, y, left + unit, y + unit, logo[i]);
  }
  const std::uint32_t programs[5] = {0x3b78d8, 0xd95d39, 0x5fd35f, 0xf2c14e, 0x9b5de5};
  for (int i = 0; i < 5; ++i) {
    const int left = desktop.Scaled(64) + i * desktop.Scaled(56);
    // The lit background goes in before the program's tile, and starts at top + 1 to keep the
    // bar's upper edge line.
    if (i == 0)
      desktop.Fill(left - desktop.Scaled(6), top + 1, left + desktop.Scaled(42), h, 0x2f3542);
    desktop.Fill(left, top + desktop.Scaled(8), left + desktop.Scaled(32), top + desktop.Scaled(40),
                 programs[i]);
    if (i < 3)
      desktop.Fill(left + desktop.Scaled(8), h - desktop.Scaled(4), left + desktop.Scaled(24),
                   h - desktop.Scaled(2), 0x7fb2ff);
  }
  for (int i = 0; i < 4; ++i) {
    const int left = w - desktop.Scaled(260) + i * desktop.Scaled(28);
    desktop.Fill(left, top + desktop.Scaled(16), left + desktop.Scaled(16),
                 top + desktop.Scaled(32), 0xc8ccd4);
  }
  // The clock's two rows each span 22 unscaled units, DrawText's line height. Since Scaled rounds
  // down, the difference of the scaled ends is never less than Scaled(22), so one line fits at
  // every accepted height.
  DrawText(desktop, draws, w - desktop.Scaled(130), top + desktop.Scaled(4), w - desktop.Scaled(16),
           top + desktop.Scaled(26), 0xf4f4f4, 0);
  DrawText(desktop, draws, w - desktop.Scaled(120), top + desktop.Scaled(24),
           w - desktop.Scaled(30), top + desktop.Scaled(46), 0xb8bcc2, 0);
}

bool ReadSide(const char* text, int& value) {
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  // Refuses empty text, trailing characters such as "800x", overflow (errno, cleared above) and
  // sizes out of range; `value` is then left unchanged.
  if (end == text || *end != '\0' || errno != 0 || parsed < 320 || parsed > 7680) return false;
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 0, height = 0;
  if (argc != 4 || !ReadSide(argv[1], width) || !ReadSide(argv[2], height)) {
    std::fprintf(stderr,
                 "usage: zorvan_desktop WIDTH HEIGHT FILE\n"
                 "Writes a made-up desktop of WIDTH x HEIGHT pixels (320 to 7680 each) to FILE as\n"
                 "a binary PPM.\n");
    return 2;
  }
  Desktop desktop(width, height);
  Draws draws;
  DrawWallpaper(desktop);
  DrawIcons(desktop, draws);
  auto at = [&](int left, int top, int right, int bottom) {
    // At 1920x1080, at(52, 8, 92, 62) gives left 998, top 86, right 1766 and bottom 669.
    return Frame{width * left / 100, height * top / 100, width * right / 100,
                 height * bottom / 100};
  };
  // The windows overlap, so this order matters: the editor covers part of the viewer, and the
  // terminal covers corners of both.
  DrawViewer(desktop, draws, at(52, 8, 92, 62));
  DrawEditor(desktop, draws, at(10, 14, 62, 86));
  DrawTerminal(desktop, draws, at(58, 56, 94, 88));
  DrawTaskbar(desktop, draws);

  std::FILE* file = std::fopen(argv[3], "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "zorvan_desktop: cannot write %s: %s\n", argv[3], std::strerror(errno));
    return 2;
  }
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = desktop.Pixels()[static_cast<std::size_t>(y) * width + x];
      row[x * 3] = static_cast<unsigned char>(pixel >> 16);
      row[x * 3 + 1] = static_cast<unsigned char>(pixel >> 8);
      row[x * 3 + 2] = static_cast<unsigned char>(pixel);
    }
    std::fwrite(row.data(), 1, row.size(), file);
  }
  // The row writes are not checked one by one, because the stream's error flag stays set. It must
  // be read before fclose, which can itself fail while flushing the last bytes.
  const bool written = std::ferror(file) == 0;
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "zorvan_desktop: cannot write %s: %s\n", argv[3], std::strerror(errno));
    // A partly written picture is removed, so that it is not taken for a whole one.
    std::remove(argv[3]);
    return 2;
  }
  return 0;
}
