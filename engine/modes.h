// The seven distortion modes, rendered into the display buffer once per tick.
#pragma once

#include <cstdint>

void RenderMode();
std::int32_t RollOffset();
