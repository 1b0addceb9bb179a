// The keyboard's keymap as the compositor sends it: a file and the size that it declares, read
// within that size and within the file, whether or not its text ends with a NUL.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <string>

namespace layer {

// Compiles the keymap text in `file` (not closed here), of `size` bytes as declared; null with
// the reason in `problem` when the declared size is 0 or beyond the file's end (whose pages
// would fault when read), or xkbcommon cannot compile the text. The text ends at its first NUL
// or at the declared size.
xkb_keymap* CompileKeymapFile(xkb_context* context, int file, std::uint32_t size,
                              std::string& problem);

// The keymap of a wl_keyboard.keymap event, in `context` (made on the first call); null when it is
// refused, which the first refusal says in one line of `program`'s on stderr, with xkbcommon's
// first word on it. Keys still end the saver without a keymap.
xkb_keymap* KeymapOfEvent(xkb_context*& context, int file, std::uint32_t size,
                          const std::string& program);

}  // namespace layer
