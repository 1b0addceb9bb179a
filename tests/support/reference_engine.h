// The engine's steps written out one draw and one pixel at a time, exactly in the order of their
// description, to check the engine's block copies, read-ahead draws and fused passes against.
#pragma once

#include <cstdint>

namespace reference {

void Tick();
void BeginEpisode();
void ConditionWork();
void RenderMode();
std::int32_t RollOffset();
void SnowFill(std::int32_t fromRow, std::int32_t toRow);

}  // namespace reference
