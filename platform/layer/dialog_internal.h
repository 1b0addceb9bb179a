// Inside the layer's dialog manager: a running box, its controls laid out in pixels, and the
// drawing of the whole box in the classic look.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/layer/text.h"
#include "platform/layer/win32.h"

namespace layer {

// The font file of dialog boxes: kDialogFontPath unless a test gave another.
extern std::string dialogFontPath;

// The classic colours.
constexpr std::uint32_t kFaceColour = 0xC0C0C0;
constexpr std::uint32_t kHighlightColour = 0xFFFFFF;
constexpr std::uint32_t kShadowColour = 0x808080;
constexpr std::uint32_t kDarkShadowColour = 0x000000;
constexpr std::uint32_t kCaptionColour = 0x000080;
constexpr std::uint32_t kCaptionTextColour = 0xFFFFFF;
constexpr std::uint32_t kTextColour = 0x000000;

enum class ControlKind : std::uint8_t { Button, Static, Other };

struct DialogControl {
  ControlKind kind = ControlKind::Other;
  std::uint16_t id = 0;
  DWORD style = 0;
  RECT rect{};          // in the dialog window's pixels
  std::u32string text;  // with mnemonic ampersands already taken out
};

struct DialogBox {
  HWND window = nullptr;
  DLGPROC proc = nullptr;
  std::u32string caption;
  std::unique_ptr<TextFace> font;
  std::unique_ptr<TextFace> captionFont;
  int baseX = 0, baseY = 0;   // dialog base units in pixels
  int width = 0, height = 0;  // the whole window
  RECT client{};              // the client area in the window's pixels
  std::vector<DialogControl> controls;
  int pressed = -1;    // the control that the left button went down on
  int focus = -1;      // the control with the keyboard focus
  bool ended = false;  // EndDialog was called: the modal loop ends
  INT_PTR result = 0;  // what EndDialog gave, for DialogBoxParam to answer
};

// Lines of `text` as a left-aligned, word-wrapped static control shows it in `width` pixels:
// CR LF (or a lone CR or LF) breaks the line, words wrap at blanks, a word wider than the whole
// line is broken between characters. Tabs stay in the lines and are measured expanded to the
// face's tab stops, as SS_LEFT draws them.
std::vector<std::u32string> WrapText(const TextFace& face, const std::u32string& text, int width);

// Control text without mnemonic marks: "&&" is an ampersand, a lone "&" goes.
std::u32string WithoutMnemonics(const std::u32string& text);

// The whole box: frame, caption, face and controls.
void PaintDialogBox(const DialogBox& box, PixelView target);

}  // namespace layer
