// The conditioning of an episode's picture: the snapshot, masked, posterized, doubled and folded
// as the episode start's draws choose, into the work picture.
#pragma once

#include <cstdint>

// Draws the conditioning's choices, records them in the episode, and makes the work picture
// from the snapshot.
void ConditionWork();
// ConditionWork, whose picture goes also into `copy` (width x height pixels) where it is not null.
void ConditionWorkAndCopy(std::uint32_t* copy);
void PosterizeByte(std::uint8_t& value);
void AverageByte(std::uint8_t& value, std::uint8_t other);
