// Keysyms as Windows virtual-key codes: the one table that the X11 and Wayland backends share
// (xkbcommon's keysyms are X's).
#pragma once

namespace layer {

// The Windows virtual-key code of an X keysym; never 0, so that every key counts as input.
unsigned VirtualKeyOfKeysym(unsigned long keysym);

}  // namespace layer
