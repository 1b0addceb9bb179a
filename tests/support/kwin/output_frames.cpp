// A test tool: the frames that the headless host presents for a run, output by output, as the
// end-to-end check of a display host compares them with screenshots (HeadlessFramesByOutput):
// a line "OUTPUT DIGEST" for each output's share of each distinct frame, outputs counted from 0.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/host_run.h"

int main(int argc, char** argv) {
  // ZORVAN FOLDER PART... -- WORDS...: a part WIDTHxHEIGHT+X+Y for each output, in screen pixels.
  std::vector<ScreenPart> parts;
  int index = 3;
  for (; index < argc && std::strcmp(argv[index], "--") != 0; ++index) {
    ScreenPart part;
    char rest = 0;
    if (std::sscanf(argv[index], "%dx%d+%d+%d%c", &part.width, &part.height, &part.x, &part.y,
                    &rest) != 4) {
      parts.clear();
      break;
    }
    parts.push_back(part);
  }
  if (argc < 4 || parts.empty() || index >= argc) {
    std::fprintf(stderr, "usage: %s ZORVAN FOLDER WIDTHxHEIGHT+X+Y... -- ARGUMENTS...\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> words(argv + index + 1, argv + argc);
  const std::vector<std::set<std::string>> frames =
      HeadlessFramesByOutput(argv[1], argv[2], words, parts);
  for (std::size_t output = 0; output < frames.size(); ++output) {
    if (frames[output].empty()) {
      std::fprintf(stderr, "%s: the headless run presented no frame\n", argv[0]);
      return 1;
    }
    for (const std::string& digest : frames[output])
      std::printf("%zu %s\n", output, digest.c_str());
  }
  return 0;
}
