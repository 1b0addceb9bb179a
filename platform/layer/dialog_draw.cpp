// Drawing of the layer's dialog boxes in the classic look: raised frame, dark caption, grey face,
// push buttons with a thicker border for the default one, and wrapped static text.
#include <algorithm>

#include "platform/layer/dialog.h"
#include "platform/layer/dialog_internal.h"

namespace layer {
namespace {

void FillRect(PixelView target, int left, int top, int right, int bottom, std::uint32_t colour) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, target.width);
  bottom = std::min(bottom, target.height);
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* row = target.Row(y);
    std::fill(row + left, row + std::max(left, right), colour);
  }
}

void HorizontalLine(PixelView target, int left, int right, int y, std::uint32_t colour) {
  FillRect(target, left, y, right, y + 1, colour);
}

void VerticalLine(PixelView target, int x, int top, int bottom, std::uint32_t colour) {
  FillRect(target, x, top, x + 1, bottom, colour);
}

// One ring of a 3D edge: `light` along the top and left, `dark` along the bottom and right.
void EdgeRing(PixelView target, const RECT& r, std::uint32_t light, std::uint32_t dark) {
  if (r.right - r.left < 1 || r.bottom - r.top < 1) return;
  HorizontalLine(target, r.left, r.right - 1, r.top, light);
  VerticalLine(target, r.left, r.top, r.bottom - 1, light);
  HorizontalLine(target, r.left, r.right, r.bottom - 1, dark);
  VerticalLine(target, r.right - 1, r.top, r.bottom, dark);
}

RECT Inset(const RECT& r, int by) {
  return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by};
}

// The dotted rectangle of the keyboard focus: every other pixel.
void FocusRect(PixelView target, const RECT& r) {
  for (int x = r.left; x < r.right; ++x) {
    if ((x - r.left) % 2 != 0) continue;
    FillRect(target, x, r.top, x + 1, r.top + 1, kTextColour);
    FillRect(target, x, r.bottom - 1, x + 1, r.bottom, kTextColour);
  }
  for (int y = r.top; y < r.bottom; ++y) {
    if ((y - r.top) % 2 != 0) continue;
    FillRect(target, r.left, y, r.left + 1, y + 1, kTextColour);
    FillRect(target, r.right - 1, y, r.right, y + 1, kTextColour);
  }
}

void PaintButton(const DialogBox& box, const DialogControl& control, bool focused,
                 PixelView target) {
  RECT r = control.rect;
  FillRect(target, r.left, r.top, r.right, r.bottom, kFaceColour);
  if ((control.style & 0x0F) == BS_DEFPUSHBUTTON) {
    EdgeRing(target, r, kDarkShadowColour, kDarkShadowColour);
    r = Inset(r, 1);
  }
  EdgeRing(target, r, kHighlightColour, kDarkShadowColour);
  EdgeRing(target, Inset(r, 1), kFaceColour, kShadowColour);
  const RECT inside = Inset(r, 2);
  const TextFace& font = *box.font;
  const int textX = inside.left + (inside.right - inside.left - font.Measure(control.text)) / 2;
  const int textY = inside.top + (inside.bottom - inside.top - font.Height()) / 2;
  font.Draw(target, textX, textY, control.text, kTextColour, inside);
  if (focused) FocusRect(target, Inset(inside, 1));
}

void PaintStatic(const DialogBox& box, const DialogControl& control, PixelView target) {
  const RECT& r = control.rect;
  const int width = r.right - r.left;
  const TextFace& font = *box.font;
  const unsigned alignment = control.style & 0x3;  // SS_LEFT 0, SS_CENTER 1, SS_RIGHT 2
  const int tabWidth = font.TabWidth();
  int y = r.top;
  for (const std::u32string& line : WrapText(font, control.text, width)) {
    if (y >= r.bottom) break;
    int x = r.left;
    if (alignment == 1) x += (width - font.Measure(line, tabWidth)) / 2;
    if (alignment == 2) x += width - font.Measure(line, tabWidth);
    font.Draw(target, x, y, line, kTextColour, r, tabWidth);
    y += font.Height();  // no external leading, as DrawText without DT_EXTERNALLEADING
  }
}

bool IsBreak(char32_t c) {
  return c == U'\r' || c == U'\n';
}
bool IsBlank(char32_t c) {
  return c == U' ' || c == U'\t';
}

// Splits one paragraph (no line breaks in it) into lines of at most `width` pixels.
void WrapParagraph(const TextFace& face, const std::u32string& paragraph, int width,
                   std::vector<std::u32string>& lines) {
  const int tabWidth = face.TabWidth();
  std::u32string line;
  std::size_t at = 0;
  const std::size_t end = paragraph.size();
  bool wrote = false;
  while (at < end) {
    // The next word with the blanks before it.
    std::size_t wordStart = at;
    while (wordStart < end && IsBlank(paragraph[wordStart])) ++wordStart;
    std::size_t wordEnd = wordStart;
    while (wordEnd < end && !IsBlank(paragraph[wordEnd])) ++wordEnd;
    const std::u32string blanks =
        wordEnd == wordStart ? std::u32string() : paragraph.substr(at, wordStart - at);
    std::u32string word = paragraph.substr(wordStart, wordEnd - wordStart);
    at = wordEnd;
    if (word.empty()) break;  // only blanks were left: they show nothing
    if (face.Measure(line + blanks + word, tabWidth) <= width) {
      line += blanks + word;
      continue;
    }
    if (!line.empty()) {
      lines.push_back(line);
      wrote = true;
      line.clear();
    }
    // The word opens a new line; wider than a whole line, it is broken between characters.
    while (face.Measure(word) > width) {
      std::size_t fits = 1;
      while (fits < word.size() && face.Measure(word.substr(0, fits + 1)) <= width) ++fits;
      lines.push_back(word.substr(0, fits));
      wrote = true;
      word.erase(0, fits);
    }
    line = word;
  }
  if (!line.empty() || !wrote) lines.push_back(line);
}

}  // namespace

std::vector<std::u32string> WrapText(const TextFace& face, const std::u32string& text, int width) {
  std::vector<std::u32string> lines;
  if (width <= 0) return lines;
  std::size_t at = 0;
  for (;;) {
    std::size_t stop = at;
    while (stop < text.size() && !IsBreak(text[stop])) ++stop;
    WrapParagraph(face, text.substr(at, stop - at), width, lines);
    if (stop >= text.size()) break;
    // CR LF is one break; so is a lone CR or LF.
    at = stop + 1;
    if (text[stop] == U'\r' && at < text.size() && text[at] == U'\n') ++at;
  }
  return lines;
}

std::u32string WithoutMnemonics(const std::u32string& text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'&') {
      if (i + 1 < text.size() && text[i + 1] == U'&') {
        out.push_back(U'&');
        ++i;
      }
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

void PaintDialogBox(const DialogBox& box, PixelView target) {
  const RECT whole{0, 0, target.width, target.height};
  FillRect(target, 0, 0, target.width, target.height, kFaceColour);
  // The modal frame: a raised edge of two rings, then a ring of face colour.
  EdgeRing(target, whole, kFaceColour, kDarkShadowColour);
  EdgeRing(target, Inset(whole, 1), kHighlightColour, kShadowColour);

  // The caption bar; no system menu and so no buttons in it.
  const RECT bar{kDialogFrame, kDialogFrame, target.width - kDialogFrame,
                 kDialogFrame + kDialogCaption - 1};
  FillRect(target, bar.left, bar.top, bar.right, bar.bottom, kCaptionColour);
  const TextFace& captionFont = *box.captionFont;
  const int captionY = bar.top + (bar.bottom - bar.top - captionFont.Height()) / 2;
  captionFont.Draw(target, bar.left + 3, captionY, box.caption, kCaptionTextColour, Inset(bar, 1));

  for (std::size_t index = 0; index < box.controls.size(); ++index) {
    const DialogControl& control = box.controls[index];
    if ((control.style & WS_VISIBLE) == 0) continue;
    if (control.kind == ControlKind::Button) {
      PaintButton(box, control, box.focus == static_cast<int>(index), target);
    } else if (control.kind == ControlKind::Static) {
      PaintStatic(box, control, target);
    }
  }
}

}  // namespace layer
