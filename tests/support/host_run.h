// Runs the zorvan program to its end and reads what it printed: its exit code, its output and the
// digest lines of a headless run.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/host/pictures/picture.h"

struct ProgramRun {
  int exitCode = -1;  // -1 when the program did not exit by itself
  std::string output;
};

// Runs `command`, a shell command line, to its end and gives its standard output.
ProgramRun RunCommand(const std::string& command);

// The words quoted for the shell, joined by blanks.
std::string CommandLine(const std::vector<std::string>& words);

// A headless run's digest lines, "frame-number digest" for each presented frame, so that digest
// k - 1 is that of frame k. The first line that breaks that form or order ends the reading and is
// kept in `badLine`.
struct DigestRun {
  int exitCode = -1;
  std::string output;
  std::vector<std::string> digests;
  std::string badLine;  // empty when every line was a digest line
};

DigestRun ReadDigests(const ProgramRun& run);

// Runs `program --headless --digest arguments`, where `arguments` is shell text.
DigestRun RunHeadless(const std::string& program, const std::string& arguments);

// The distinct frames (their digests) that the headless host presents for `words` (the screen,
// the time, the ticks, the request or --preview): what an end-to-end test looks for on a display,
// compared output by output with its screenshots. Empty when the run failed.
std::set<std::string> HeadlessFrames(const std::string& program,
                                     const std::vector<std::string>& words);

// The same frames as pictures, in the order shown: written into `folder` (made for the run, and
// emptied and removed after it). Empty when the run failed.
std::vector<Picture> HeadlessFramePictures(const std::string& program, const std::string& folder,
                                           const std::vector<std::string>& words);
