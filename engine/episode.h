// Episodes: their state, the per-tick step, episode starts and the conditioning of the picture.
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
void ConditionWork();
// ConditionWork, whose picture goes also into `copy` (width x height pixels) where it is not null.
void ConditionWorkAndCopy(std::uint32_t* copy);
void PosterizeByte(std::uint8_t& value);
void AverageByte(std::uint8_t& value, std::uint8_t other);
