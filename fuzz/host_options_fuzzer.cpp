// Fuzz target: the host program's option parser, on argument vectors made of the input's lines,
// the X11 host's reading of what it gives (Windows and XScreenSaver forms), and X's geometry.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/options/options.h"
#include "platform/host/options/display_request.h"

namespace {

// What the X11 host relies on: a preview names a window id of 32 bits, not 0.
void CheckDisplayRequest(const HostOptions& options) {
  const DisplayRequest request = DisplayRequestOf(options);
  if (request.place == SaverPlace::GivenWindow &&
      (request.window == 0 || request.window > 0xFFFFFFFFul)) {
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
    const bool setup = options.xscreensaverSetup && words.size() == 2;
    const bool onlyUsage = options.help || options.version;
    // What the hosts rely on after a successful parse.
    const WindowGeometry& geometry = options.geometry;
    const bool sane =
        options.ticks >= 1 && options.previewWidth >= 0 && options.previewHeight >= 0 &&
        options.previewWidth <= 100000 && options.previewHeight <= 100000 &&
        (!options.time || *options.time >= 0) &&
        (!geometry.sized || (geometry.width >= 1 && geometry.height >= 1 &&
                             std::uint64_t(geometry.width) * std::uint64_t(geometry.height) <=
                                 (std::uint64_t{1} << 25))) &&
        geometry.x >= 0 && geometry.y >= 0 && geometry.x <= 32767 && geometry.y <= 32767 &&
        (options.xscreensaverSetup == setup);
    if (!sane) std::abort();
    // Contradictions are refused unless only the usage or the version is asked for.
    const bool headlessOnlySet = !options.screenFile.empty() || options.ticks != 300 ||
                                 options.digest || !options.framesDirectory.empty() ||
                                 !options.animationFile.empty() || options.preview ||
                                 options.reportMemoryAt != 0;
    const bool displayOnlySet = !options.display.empty() || options.sync || options.fps ||
                                options.place != SaverPlace::Request || options.fpsReport ||
                                options.displaySystem != DisplaySystem::Automatic;
    if (!onlyUsage) {
      if (!options.headless && headlessOnlySet) std::abort();
      if (options.headless && displayOnlySet) std::abort();
      if (options.preview && !options.requestLine.empty()) std::abort();
      if (options.place != SaverPlace::Request && !options.requestLine.empty()) std::abort();
    }
    // The request is the line's own reading.
    const SaverCommandLine line = ReadSaverCommandLine(options.requestLine.c_str());
    if (line.request != options.request.request || line.hasHandle != options.request.hasHandle ||
        line.handle != options.request.handle || line.colon != options.request.colon) {
      std::abort();
    }
    CheckDisplayRequest(options);
  } else if (error.empty() || error.find('\n') != std::string::npos) {
    std::abort();  // every refusal says why, on one line
  }
  // The last line as a window id and as a geometry.
  unsigned long window = 0;
  if (ParseWindowId(words.back(), window) && (window == 0 || window > 0xFFFFFFFFul)) std::abort();
  WindowGeometry geometry;
  if (ParseWindowGeometry(words.back(), geometry) && !geometry.sized && !geometry.placed) {
    std::abort();
  }
  return 0;
}
