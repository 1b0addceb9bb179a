// Values from outside made safe to echo in an error line.
#include "platform/scrnsave/shown_value.h"

namespace {

// The length of the UTF-8 character at `at`, or 0 when the bytes there are none (a stray or
// overlong byte, a surrogate, a code point past U+10FFFF, or a C1 control, which terminals obey).
std::size_t Utf8Length(const char* text, std::size_t size, std::size_t at) {
  const unsigned char first = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  unsigned long code = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    code = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    code = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    code = first & 0x07;
  } else {
    return 0;
  }
  if (at + length > size) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
      (code >= 0x80 && code <= 0x9F)) {
    return 0;
  }
  return length;
}

}  // namespace

void EscapeValuePieces(const char* text, std::size_t length, std::size_t longest,
                       ShownPieceSink sink, void* context) {
  static const char kHex[] = "0123456789abcdef";
  std::size_t characters = 0;
  for (std::size_t at = 0; at < length;) {
    if (characters == longest) {
      sink("...", 3, context);
      return;
    }
    ++characters;
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      // A run of plain characters at once.
      std::size_t end = at + 1;
      while (end < length && characters < longest && text[end] >= 0x20 && text[end] < 0x7F) {
        ++end;
        ++characters;
      }
      sink(text + at, end - at, context);
      at = end;
    } else if (byte == '\n' || byte == '\r' || byte == '\t') {
      sink(byte == '\n' ? "\\n" : byte == '\r' ? "\\r" : "\\t", 2, context);
      ++at;
    } else if (const std::size_t size = byte >= 0x80 ? Utf8Length(text, length, at) : 0;
               size != 0) {
      sink(text + at, size, context);
      at += size;
    } else {
      const char escaped[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
      sink(escaped, 4, context);
      ++at;
    }
  }
}
