// Outside text escaped for an error line.
#include "platform/layer/wayland/wayland_shown_text.h"

#include "platform/scrnsave/shown_value.h"

namespace layer {
namespace {

// Longer than a value's: a library's message carries an interface, an id and a message.
constexpr std::size_t kLongestShownText = 200;

void AppendPiece(const char* piece, std::size_t length, void* context) {
  static_cast<std::string*>(context)->append(piece, length);
}

}  // namespace

std::string EscapedForLine(const std::string& text) {
  std::string shown;
  EscapeValuePieces(text.data(), text.size(), kLongestShownText, AppendPiece, &shown);
  return shown;
}

}  // namespace layer
