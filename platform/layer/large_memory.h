// Large blocks of pixels made cheap to start: zeroed without writing them, and backed by huge
// pages where the system offers them, so that their first touch costs a few faults, not one for
// every 4 KiB (at 3840x2160 about 20 ms a picture here, against 4 ms in huge pages).
#pragma once

#include <cstddef>

namespace layer {

// Asks the system to back the 2 MiB pages that the block covers whole with huge pages, before it
// is first touched; nothing where the system has none or the block is small.
void PreferHugePages(void* memory, std::size_t bytes);

// Sets `bytes` bytes at `memory`, private memory of this process, to zero. Pages that the block
// covers whole are given back (a block fresh from the system has no page to give back, and is
// zero already); only the bytes on partial pages at its ends are written.
void ZeroWithoutWriting(void* memory, std::size_t bytes);

}  // namespace layer
