// Fuzz target: the host program's option parser, on argument vectors made of the input's lines,
// and the X11 host's reading of the request that it leaves (Windows and XScreenSaver forms).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/options.h"
#include "platform/host/x11_request.h"

namespace {

// What the X11 host relies on: a preview names a window id of 32 bits, not 0.
void CheckX11Request(const std::string& request) {
  X11Request parsed;
  std::string error;
  if (ParseX11Request(request, parsed, error)) {
    const bool needsWindow = parsed.kind == X11Request::Kind::Preview;
    if (needsWindow && (parsed.window == 0 || parsed.window > 0xFFFFFFFFul)) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
}

}  // namespace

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
        !(options.preview && !options.request.empty()) && (!options.time || *options.time >= 0) &&
        !(options.headless && (!options.display.empty() || options.sync));
    // On a display nothing that only the headless host uses may be set.
    const bool headlessOnlySet = !options.screenFile.empty() || options.ticks != 300 ||
                                 options.digest || !options.framesDirectory.empty() ||
                                 !options.animationFile.empty() || options.preview ||
                                 options.reportMemoryAt != 0;
    if (!options.headless && !options.help && !options.version && headlessOnlySet) std::abort();
    if (!sane) std::abort();
    CheckX11Request(options.request);
  } else if (error.empty() || error.find('\n') != std::string::npos) {
    std::abort();  // every refusal says why, on one line
  }
  // The whole input as one request too, and its last line as a window id.
  CheckX11Request(std::string(reinterpret_cast<const char*>(data), size));
  unsigned long window = 0;
  if (ParseWindowId(words.back(), window) && (window == 0 || window > 0xFFFFFFFFul)) std::abort();
  return 0;
}
