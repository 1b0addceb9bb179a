// A value from outside (an option, a file name, a command line) as an error line may show it:
// on one line, with nothing that a terminal would take as a command, and not overly long.
#pragma once

#include <cstddef>

// Values longer than this many characters are cut.
constexpr std::size_t kLongestShownValue = 80;

// Takes the pieces of a shown value, in order.
using ShownPieceSink = void (*)(const char* piece, std::size_t length, void* context);

// Gives `sink` the bytes text[0, length) with control characters written as \n, \r, \t or \xHH
// (as is every byte that is not part of a UTF-8 character, and the C1 controls), cut after
// `longest` characters with "...". Plain pieces and a sink, no string class: the library's
// entry uses it too, and on Windows it may import nothing that the Windows 95 family lacks.
void EscapeValuePieces(const char* text, std::size_t length, std::size_t longest,
                       ShownPieceSink sink, void* context);
