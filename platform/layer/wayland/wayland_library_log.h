// What libwayland and xkbcommon write of their own: not a line each on stderr as they come,
// unescaped, but the first message kept (its first line, control characters escaped) for the
// one line that the backend writes when it fails.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <string>

#include "platform/layer/wayland/wayland_shown_text.h"

namespace layer {

// libwayland's messages, for the whole process, from now on.
void KeepWaylandMessages();
// xkbcommon's messages of this context.
void KeepKeymapMessages(xkb_context* context);

// The first message kept since the last take, as "libwayland: ..." or "xkbcommon: ...", on one
// line; empty when none came. Those after the first are dropped.
std::string TakeLibraryLine();

}  // namespace layer
