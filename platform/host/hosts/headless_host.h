// The headless host: runs the screen saver's entry over the memory backend, on a picture for a
// screen, with a virtual clock, and writes the presented frames as digests, PNG files or a GIF.
#pragma once

#include "platform/host/options/options.h"

// Exit code of the run: the entry's result, or 2 when the host's input or output fails.
int RunHeadless(const HostOptions& options);
