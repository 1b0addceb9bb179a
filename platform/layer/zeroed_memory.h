// Zeroing a large block without writing it: its whole pages are given back to the system, which
// maps zero pages on their first touch.
#pragma once

#include <cstddef>

namespace layer {

// Sets `bytes` bytes at `memory`, private memory of this process, to zero. Pages that the block
// covers whole are given back (a block fresh from the system has no page to give back, and is
// zero already); only the bytes on partial pages at its ends are written.
void ZeroWithoutWriting(void* memory, std::size_t bytes);

}  // namespace layer
