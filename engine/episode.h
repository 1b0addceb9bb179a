// Episodes: their state, the per-tick step and episode starts.
#pragma once

#include <cstdint>

enum DistortionMode : std::uint8_t {
  Hold = 0,
  Snow = 1,
  Tear = 2,
  Roll = 3,
  Stripes = 4,
  Jolt = 5,
  Smear = 6,
};

// What an episode start draws into `extent`, `step` and `snowThreshold`, mode by mode (H is the
// frame's height; "-": not read by the mode, and left as the last episode that set it left it):
//
//   mode     extent                          step                             snowThreshold
//   Hold     -                               -                                -
//   Snow     -                               -                                32767: all snow
//   Tear     1 to H: rows of the torn band   0 to H - 1: the band's lowest    -
//                                            row
//   Roll     0 to 299: rows of the snow      -200 to 199: rows rolled per     a raw draw: the
//            band at the seam                tick, upward when positive       snow's density
//   Stripes  50 to 349: height of each       -extent to extent - 1: rows the  a raw draw: the
//            stripe and of each gap          stripes move per tick            snow's density
//   Jolt     1 to 100: the row jump lies     1 to 100: the column jump lies   -
//            below it                        below it
//   Smear    -                               -49 to 0: rows per tick by       -
//                                            which the smear's edge descends
struct Episode {
  std::int32_t tick = 1;
  std::int32_t episodeLength = 0;
  std::uint8_t mode = Hold;
  std::int32_t extent = 0;
  std::int32_t step = 0;
  std::int32_t snowThreshold = 0;
  // What the episode's conditioning of the picture chose, for tools that describe a run.
  bool maskOn = false;
  bool posterizeOn = false;
  bool doublingOn = false;
  bool foldOn = false;
};

extern Episode episode;

void Tick();
void BeginEpisode();
