// Gray snow over a run of whole display rows.
#pragma once

#include <cstdint>

void SnowFill(std::int32_t fromRow, std::int32_t toRow);
