// What every host shares: the program's name and window class, the exit codes, the error line.
#pragma once

#include <cstddef>
#include <string>

#include "platform/scrnsave/saver_window_class.h"
#include "platform/scrnsave/shown_value.h"

// The name that the program gives its windows and its messages, and the class of its own window.
extern const char kProgramName[];
extern const char kHostWindowClass[];
// The program's version, from the build.
extern const char kProgramVersion[];

// Exit codes of the hosts besides the entry's own result.
constexpr int kExitFailure = -1;   // the display or the window cannot be used
constexpr int kExitHostError = 2;  // the host's options or input are malformed

// A value from outside as an error line shows it: escaped and cut (see EscapeValuePieces).
std::string ShownValue(const std::string& text, std::size_t longest = kLongestShownValue);

// Writes "zorvan: MESSAGE" as one line to stderr and gives back `code`. Values from outside in
// the message go through ShownValue where it is made.
int Fail(int code, const std::string& message);
// The same line for what the program goes on without.
void Warn(const std::string& message);

// Gives each closed standard descriptor (0, 1, 2) to /dev/null opened read-only, so that no file
// that the program opens later takes its number, and a write to a closed output still fails.
void HoldClosedStandardDescriptors();

// Flushes standard output; false with the system's reason when anything written to it was lost.
bool FlushStandardOutput(std::string& reason);
