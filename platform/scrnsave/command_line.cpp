// Reading of the screen-saver command line, for the library's entry and for the hosts.
#include "platform/scrnsave/command_line.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

const char* SkipBlanks(const char* text) {
  while (IsBlank(*text)) ++text;
  return text;
}

SaverRequest RequestOfLetter(char letter) {
  // Folds only A to Z, so the result does not depend on the locale: 'S' becomes 's'.
  switch (letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter) {
    case 's':
      return SaverRequest::Save;
    case 'p':
    case 'l':
      return SaverRequest::Preview;
    case 'c':
      return SaverRequest::Configure;
    case 'a':
      return SaverRequest::ChangePassword;
    default:
      return SaverRequest::Unknown;
  }
}

}  // namespace

SaverCommandLine ReadSaverCommandLine(const char* line) {
  SaverCommandLine parsed;
  const char* text = line != nullptr ? line : "";
  while (IsBlank(*text) || *text == '-' || *text == '/') ++text;
  if (*text == '\0') return parsed;
  parsed.request = RequestOfLetter(*text);
  ++text;
  // Noted before blanks are skipped, so "/c :1234" yields the handle 1234 but leaves colon false.
  parsed.colon = *text == ':';
  text = SkipBlanks(text);
  if (*text == ':') text = SkipBlanks(text + 1);
  // The request stands without a number, as in "/s"; hasHandle then stays false.
  if (!IsDigit(*text)) return parsed;
  const std::uintptr_t largest = ~static_cast<std::uintptr_t>(0);
  std::uintptr_t value = 0;
  for (; IsDigit(*text); ++text) {
    const std::uintptr_t digit = static_cast<std::uintptr_t>(*text - '0');
    // Tests before multiplying, so value cannot wrap. With 8 bits the largest is 255: after 25, a
    // 5 passes as 25 > 25 is false, but a 6 is refused as 25 > 24.
    if (value > (largest - digit) / 10) return parsed;
    value = value * 10 + digit;
  }
  parsed.hasHandle = true;
  parsed.handle = value;
  return parsed;
}
