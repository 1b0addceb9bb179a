// Episodes: the per-tick step and the start of an episode with its random choices.
#include "engine/episode.h"

#include <cstdint>

#include "engine/conditioning.h"
#include "engine/frame_set.h"
#include "engine/modes.h"
#include "engine/random_source.h"

// Counts ticks, starts a new episode once the length is reached, and renders last, so a new
// episode first shows at tick 0. A start draws the length, the mode, the conditioning's choices
// and then the mode's own values. This order decides which random value each gets, so moving a
// draw changes the run.
Episode episode;

void Tick() {
  episode.tick += 1;
  // The initial length of 0 makes the first tick start an episode.
  if (episode.tick >= episode.episodeLength) BeginEpisode();
  RenderMode();
}

void BeginEpisode() {
  episode.tick = 0;
  const int lengthDraw = RandomDraw();
  // 10 to 399 ticks.
  episode.episodeLength = lengthDraw % 390 + 10;
  const int modeDraw = RandomDraw();
  episode.mode = static_cast<std::uint8_t>(modeDraw % 7);
  episode.maskOn = episode.posterizeOn = episode.doublingOn = episode.foldOn = false;
  // Snow reads no work picture, so it skips the conditioning and its draws.
  if (episode.mode == Snow) {
    episode.snowThreshold = kLargestDraw;
    return;
  }
  // Hold and Smear start from the work picture shown: it goes into the display as it is made.
  const bool shown = episode.mode == Hold || episode.mode == Smear;
  ConditionWorkAndCopy(shown ? frameSet.display.pixels : nullptr);
  const std::int32_t height = frameSet.height;
  switch (episode.mode) {
    case Hold:
      break;
    case Tear: {
      const int stepDraw = RandomDraw();
      episode.step = stepDraw % height;
      const int extentDraw = RandomDraw();
      episode.extent = extentDraw % height + 1;
      break;
    }
    case Roll: {
      const int extentDraw = RandomDraw();
      episode.extent = extentDraw % 300;
      const int stepDraw = RandomDraw();
      episode.step = stepDraw % 400 - 200;
      episode.snowThreshold = RandomDraw();
      break;
    }
    case Stripes: {
      const int extentDraw = RandomDraw();
      episode.extent = extentDraw % 300 + 50;
      const int stepDraw = RandomDraw();
      // Needs extent first: with extent 50, a draw of 120 gives 20 - 50 = -30.
      episode.step = stepDraw % (2 * episode.extent) - episode.extent;
      episode.snowThreshold = RandomDraw();
      break;
    }
    case Jolt: {
      const int stepDraw = RandomDraw();
      episode.step = stepDraw % 100 + 1;
      const int extentDraw = RandomDraw();
      episode.extent = extentDraw % 100 + 1;
      break;
    }
    case Smear: {
      const int stepDraw = RandomDraw();
      // With 0, RollOffset stays 0 and RenderSmear leaves the display unchanged.
      episode.step = -(stepDraw % 50);
      break;
    }
    default:
      break;
  }
}
