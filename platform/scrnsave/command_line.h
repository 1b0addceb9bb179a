// The screen-saver command line: a request letter ("/s", "-P 1234", "/c:1234", either case, after
// blanks, '-' and '/') and the decimal handle of a window that may follow it.
#pragma once

#include <cstdint>

struct SaverCommandLine {
  char request = '\0';  // the letter in lower case; '\0' for a line of nothing but separators
  bool colon = false;   // a ':' right after the letter, as in "/c:1234"
  // A decimal handle after the letter, blanks and an optional ':'. A number too large for a
  // handle is no handle: it must not wrap around to a window that exists.
  bool hasHandle = false;
  std::uintptr_t handle = 0;
};

SaverCommandLine ReadSaverCommandLine(const char* line);
