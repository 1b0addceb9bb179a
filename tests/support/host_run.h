// Runs the zorvan program to its end and reads what it printed: its exit code, its output and the
// digest lines of a headless run.
#pragma once

#include <cstddef>
#include <functional>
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

// The part of the screen that one output shows, in screen pixels.
struct ScreenPart {
  int x = 0, y = 0, width = 0, height = 0;
};

// For each part, the digests of its share of every frame that the headless host presents for
// `words` (HeadlessFrames' for one part, which is the screen; the pictures written in `folder`
// for more). Empty sets when the run failed.
std::vector<std::set<std::string>> HeadlessFramesByOutput(const std::string& program,
                                                          const std::string& folder,
                                                          const std::vector<std::string>& words,
                                                          const std::vector<ScreenPart>& parts);

// Gives the digest of output `index`'s screenshot; false with why when it cannot be taken.
using OutputShot = std::function<bool(std::size_t index, std::string& digest, std::string& error)>;

// The end-to-end check of a display host: true once, within `milliseconds`, the screenshot of
// every output is one of its frames (as HeadlessFramesByOutput gives them) and, where `before`
// holds each output's digest as it was, one differs from it: the picture as it was proves
// nothing. `error` says what the last try saw.
bool ShowsHeadlessFramesOnEveryOutput(int milliseconds,
                                      const std::vector<std::set<std::string>>& frames,
                                      const OutputShot& shot, std::string& error,
                                      const std::vector<std::string>& before = {});
