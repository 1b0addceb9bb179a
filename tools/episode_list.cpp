// zorvan_episodes: the episodes that the saver's first ticks begin, for calendar times and a
// screen size, worked out by the engine itself on a blank frame (draws do not depend on pixels).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/episode.h"
#include "engine/frame_set.h"
#include "engine/random_source.h"

namespace {

// Runs the engine over a range of calendar times and prints a line for each tick that begins an
// episode. The global frameSet is pointed at three buffers owned by main; then, for each time, the
// global episode is reset, the generator is reseeded and Tick is called once per frame. The reset
// and the seed must come before the first Tick. The buffers serve the whole run and are not
// cleared between times.
const char* const kModeNames[] = {"hold", "snow", "tear", "roll", "stripes", "jolt", "smear"};

int Usage() {
  std::fprintf(stderr,
               "usage: zorvan_episodes [--size WxH] [--ticks N] [--count C] TIME\n"
               "For each calendar time from TIME to TIME + C - 1 (C default 1), one line per\n"
               "episode that begins within the first N ticks (default 1) on a WxH screen\n"
               "(default 1280x720):\n"
               "  TIME FRAME MODE length=L extent=E step=S threshold=T mask=0|1 posterize=0|1\n"
               "  doubling=0|1 fold=0|1\n");
  return 2;
}

// `value` is overwritten even when the text is refused, so callers must stop on false. Overflow
// needs no errno check: strtoll then returns its extreme values, which lie outside every range
// passed here.
bool ReadNumber(const char* text, long long low, long long high, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
  long long width = 1280, height = 720, ticks = 1, count = 1, time = -1;
  for (int i = 1; i < argc; ++i) {
    // An option in last place has no value, so it falls through to the TIME branch, fails as a
    // number and ends in the usage text.
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--size") == 0 && hasValue) {
      const std::string size = argv[++i];
      const std::size_t x = size.find('x');
      if (x == std::string::npos || !ReadNumber(size.substr(0, x).c_str(), 1, 16384, width) ||
          !ReadNumber(size.substr(x + 1).c_str(), 1, 16384, height)) {
        std::fprintf(stderr, "zorvan_episodes: --size wants WxH, 1 to 16384 each: %s\n",
                     size.c_str());
        return 2;
      }
    } else if (std::strcmp(argv[i], "--ticks") == 0 && hasValue) {
      if (!ReadNumber(argv[++i], 1, 1000000, ticks)) return Usage();
    } else if (std::strcmp(argv[i], "--count") == 0 && hasValue) {
      if (!ReadNumber(argv[++i], 1, 100000000, count)) return Usage();
    } else if (time < 0 && ReadNumber(argv[i], 0, 0xFFFFFFFFll, time)) {
    } else {
      return Usage();
    }
  }
  if (time < 0) return Usage();
  // The host's own limit on a screen: 2^25 pixels.
  if (width * height > (1ll << 25)) {
    // Both sides can be in range and still be too much together: 16384x16384 is 2^28 pixels, while
    // 8192x4096 is exactly 2^25 and passes.
    std::fprintf(stderr, "zorvan_episodes: %lldx%lld is more than 2^25 pixels\n", width, height);
    return 2;
  }

  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // frameSet keeps bare pointers into these vectors, so they must not be resized while Tick is in
  // use.
  std::vector<Pixel> snapshot(pixels), work(pixels), display(pixels);
  frameSet.width = static_cast<std::int32_t>(width);
  frameSet.height = static_cast<std::int32_t>(height);
  frameSet.snapshot.pixels = snapshot.data();
  frameSet.work.pixels = work.data();
  frameSet.display.pixels = display.data();
  for (long long t = time; t < time + count; ++t) {
    // The saver's start: a fresh episode state, the generator seeded with the calendar time,
    // then one tick per frame.
    episode = Episode{};
    RandomSeed(static_cast<std::uint32_t>(t));
    for (long long frame = 1; frame <= ticks; ++frame) {
      Tick();
      // A tick count of 0 after Tick marks an episode that has just begun; other frames print
      // nothing.
      if (episode.tick != 0) continue;
      std::printf(
          "%lld %lld %s length=%d extent=%d step=%d threshold=%d mask=%d posterize=%d "
          "doubling=%d fold=%d\n",
          t, frame, kModeNames[episode.mode % 7], episode.episodeLength, episode.extent,
          episode.step, episode.snowThreshold, episode.maskOn, episode.posterizeOn,
          episode.doublingOn, episode.foldOn);
    }
  }
  return 0;
}
