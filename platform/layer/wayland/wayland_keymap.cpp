// The compositor's keymap file, mapped within its size and compiled from a counted buffer.
#include "platform/layer/wayland/wayland_keymap.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/layer/wayland/wayland_library_log.h"

namespace layer {

// Turns the compositor's keymap file into an xkbcommon keymap. KeymapOfEvent supplies the context
// and prints the first refusal; CompileKeymapFile checks the declared size, maps the file,
// compiles the text and unmaps it, handing any reason back through `problem`. The file stays open
// on every path, so closing it is the caller's task.
xkb_keymap* CompileKeymapFile(xkb_context* context, int file, std::uint32_t size,
                              std::string& problem) {
  struct stat status {};
  if (fstat(file, &status) != 0) {
    problem = std::string("its file cannot be examined: ") + std::strerror(errno);
    return nullptr;
  }
  // The negative test must come before the cast, which would turn -1 into a huge size that any
  // declared size fits. A declared 4096 in a file of 100 bytes is refused.
  if (size == 0 || status.st_size < 0 || std::uint64_t{size} > std::uint64_t(status.st_size)) {
    problem = "it declares " + std::to_string(size) + " bytes in a file of " +
              std::to_string(status.st_size);
    return nullptr;
  }
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
  if (mapped == MAP_FAILED) {
    problem = std::string("its file cannot be mapped: ") + std::strerror(errno);
    return nullptr;
  }
  const char* text = static_cast<const char*>(mapped);
  const void* end = std::memchr(text, '\0', size);
  // The NUL is not counted: "abc" and its NUL, declared as 4, give 3; without a NUL the length is
  // the whole declared size.
  const std::size_t length = end != nullptr ? static_cast<const char*>(end) - text : size;
  xkb_keymap* keymap = context == nullptr ? nullptr
                                          : xkb_keymap_new_from_buffer(context, text, length,
                                                                       XKB_KEYMAP_FORMAT_TEXT_V1,
                                                                       XKB_KEYMAP_COMPILE_NO_FLAGS);
  // Unmapped whether or not the compile succeeded; the keymap does not refer to the text.
  munmap(mapped, size);
  if (keymap == nullptr) problem = "xkbcommon cannot compile it";
  return keymap;
}

xkb_keymap* KeymapOfEvent(xkb_context*& context, int file, std::uint32_t size,
                          const std::string& program) {
  if (context == nullptr) {
    context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    KeepKeymapMessages(context);
  }
  std::string problem;
  xkb_keymap* keymap = CompileKeymapFile(context, file, size, problem);
  // One flag for the whole process: later refusals still return null, but silently.
  static bool told = false;
  if (keymap == nullptr && !told) {
    const std::string said = TakeLibraryLine();
    std::fprintf(stderr, "%s: the compositor's keymap is refused (%s%s); keys are not told apart\n",
                 program.c_str(), problem.c_str(), said.empty() ? "" : ("; " + said).c_str());
    told = true;
  }
  return keymap;
}

}  // namespace layer
