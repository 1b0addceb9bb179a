// The libraries' messages caught, the first kept as one escaped line.
#include "platform/layer/wayland/wayland_library_log.h"

#include <wayland-client.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/layer/wayland/wayland_shown_text.h"

namespace layer {
namespace {

// Both libraries' handlers pass their messages to Keep, which fills one process-wide slot under
// the mutex. The slot then refuses further messages until TakeLibraryLine empties it.
std::mutex keptLock;
std::string kept;

void Keep(const char* library, const char* format, va_list arguments) {
  char message[1024];
  const int written = std::vsnprintf(message, sizeof message, format, arguments);
  // Only a formatting error is negative; a message too long for the buffer is cut to 1023
  // characters and still kept.
  if (written < 0) return;
  std::string line = message;
  const std::size_t end = line.find('\n');
  if (end != std::string::npos) line.resize(end);
  // A message that begins with a line break is dropped here, leaving the slot free.
  if (line.empty()) return;
  const std::lock_guard<std::mutex> hold(keptLock);
  if (!kept.empty()) return;
  kept = std::string(library) + ": " + EscapedForLine(line);
}

void OnWaylandMessage(const char* format, va_list arguments) {
  Keep("libwayland", format, arguments);
}

void OnKeymapMessage(xkb_context*, xkb_log_level, const char* format, va_list arguments) {
  Keep("xkbcommon", format, arguments);
}

}  // namespace

void KeepWaylandMessages() {
  wl_log_set_handler_client(OnWaylandMessage);
}

void KeepKeymapMessages(xkb_context* context) {
  if (context != nullptr) xkb_context_set_log_fn(context, OnKeymapMessage);
}

std::string TakeLibraryLine() {
  const std::lock_guard<std::mutex> hold(keptLock);
  std::string line;
  // The swap leaves `kept` empty, so the next message can be kept.
  line.swap(kept);
  return line;
}

}  // namespace layer
