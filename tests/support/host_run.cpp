// Runs the zorvan program to its end and reads its digest lines.
#include "tests/support/host_run.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <utility>

#include "tests/support/eventually.h"
#include "tests/support/picture_digest.h"

// Shell commands are run to their end and their output is read back as ordered digests, which
// become the sets that a display's screenshots are looked up in. When several outputs share the
// screen, the frames come as numbered picture files instead and are cropped and digested for each
// output. A failed run gives empty sets, which match no screenshot.
ProgramRun RunCommand(const std::string& command) {
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
    run.output.append(chunk, got);
  }
  const int status = pclose(pipe);
  // A shell ended by a signal, or a failed pclose, leaves the exit code at -1.
  if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

std::string CommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += '\'';
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

DigestRun ReadDigests(const ProgramRun& run) {
  DigestRun result;
  result.exitCode = run.exitCode;
  result.output = run.output;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    int number = 0;
    std::string digest, rest;
    words >> number >> digest >> rest;
    const bool hex =
        digest.size() == 64 && digest.find_first_not_of("0123456789abcdef") == std::string::npos;
    // With two digests kept, only number 3 is accepted, so a skipped or repeated frame stops the
    // reading. A line without a leading number leaves 0, which never matches.
    if (number != static_cast<int>(result.digests.size()) + 1 || !hex || !rest.empty()) {
      result.badLine = line;
      break;
    }
    result.digests.push_back(digest);
  }
  return result;
}

DigestRun RunHeadless(const std::string& program, const std::string& arguments) {
  return ReadDigests(RunCommand(CommandLine({program}) + " --headless --digest " + arguments));
}

std::set<std::string> HeadlessFrames(const std::string& program,
                                     const std::vector<std::string>& words) {
  const DigestRun run = RunHeadless(program, CommandLine(words));
  if (run.exitCode != 0 || !run.badLine.empty()) return {};
  return std::set<std::string>(run.digests.begin(), run.digests.end());
}

std::vector<Picture> HeadlessFramePictures(const std::string& program, const std::string& folder,
                                           const std::vector<std::string>& words) {
  std::vector<Picture> frames;
  // A folder that already exists makes mkdir fail, so files from elsewhere are neither read as
  // frames nor removed.
  if (mkdir(folder.c_str(), 0700) != 0) return frames;
  std::vector<std::string> command = {program, "--headless", "--frames", folder};
  command.insert(command.end(), words.begin(), words.end());
  // A failure is only remembered here, so that the loop still removes the frames written before
  // it.
  const bool ran = RunCommand(CommandLine(command)).exitCode == 0;
  for (int frame = 1;; ++frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", frame);
    Picture read;
    std::string error;
    if (!ReadPictureFile(folder + name, read, error)) break;
    std::remove((folder + name).c_str());
    frames.push_back(std::move(read));
  }
  rmdir(folder.c_str());
  if (!ran) frames.clear();
  return frames;
}

std::vector<std::set<std::string>> HeadlessFramesByOutput(const std::string& program,
                                                          const std::string& folder,
                                                          const std::vector<std::string>& words,
                                                          const std::vector<ScreenPart>& parts) {
  std::vector<std::set<std::string>> digests(parts.size());
  if (parts.size() == 1) {  // the output is the screen: the digests of whole frames
    digests.front() = HeadlessFrames(program, words);
    return digests;
  }
  for (const Picture& frame : HeadlessFramePictures(program, folder, words)) {
    // Each crop goes into the set with its part's index, the same index that later picks the
    // output's screenshot.
    for (std::size_t index = 0; index < parts.size(); ++index) {
      const ScreenPart& part = parts[index];
      digests[index].insert(Digest(Crop(frame, part.x, part.y, part.width, part.height)));
    }
  }
  return digests;
}

bool ShowsHeadlessFramesOnEveryOutput(int milliseconds,
                                      const std::vector<std::set<std::string>>& frames,
                                      const OutputShot& shot, std::string& error,
                                      const std::vector<std::string>& before) {
  return Eventually(milliseconds, [&] {
    // Without earlier digests there is nothing to differ from, and starting at true also keeps
    // before[index] from being read. Otherwise `before` needs an entry for every output.
    bool changed = before.empty();
    for (std::size_t index = 0; index < frames.size(); ++index) {
      std::string digest;
      if (!shot(index, digest, error)) return false;
      if (frames[index].count(digest) == 0) {
        error = "output " + std::to_string(index) + " shows no frame of the headless run";
        return false;
      }
      changed = changed || digest != before[index];
    }
    // Reached only when every output matched; success clears the message that an earlier try left.
    error = changed ? "" : "every output shows the screen as it was";
    return changed;
  });
}
