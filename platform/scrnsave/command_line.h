// The screen-saver command line: a request ("/s", "-P 1234", "/c:1234", either case, after blanks,
// '-' and '/') and the decimal handle of a window that may follow it.
#pragma once

#include <cstdint>

// What the command line asks of the saver, read from the letter that starts it.
enum class SaverRequest {
  None,            // nothing but separators: the settings, as Windows runs a saver on its own
  Save,            // s: the full-screen saver
  Preview,         // p or l: a preview in the window of the handle
  Configure,       // c: the settings, owned by the window of the handle after ':'
  ChangePassword,  // a: the Windows 95 family's screen-saver password
  Unknown,         // any other letter: refused by the saver
};

struct SaverCommandLine {
  SaverRequest request = SaverRequest::None;
  bool colon = false;  // a ':' right after the letter, as in "/c:1234"
  // A decimal handle after the letter, blanks and an optional ':'. A number too large for a
  // handle is no handle: it must not wrap around to a window that exists.
  bool hasHandle = false;
  std::uintptr_t handle = 0;
};

SaverCommandLine ReadSaverCommandLine(const char* line);
