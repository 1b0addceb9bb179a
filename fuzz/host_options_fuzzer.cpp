// Fuzz target: the host program's option parser, on argument vectors made of the input's lines.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One argument per line (a NUL byte ends an argument early, as it would in a real argv).
  std::vector<std::string> words{"zorvan"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& each : words) argv.push_back(each.c_str());
  argv.push_back(nullptr);

  HostOptions options;
  std::string error;
  if (ParseHostOptions(static_cast<int>(words.size()), argv.data(), options, error)) {
    // What the host relies on after a successful parse.
    const bool sane =
        options.ticks >= 1 && options.previewWidth >= 0 && options.previewHeight >= 0 &&
        options.previewWidth <= 100000 && options.previewHeight <= 100000 &&
        !(options.preview && !options.request.empty()) && (!options.time || *options.time >= 0);
    if (!sane) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
