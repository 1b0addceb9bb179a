// The headless backend: the screen is a picture, time passes only when the layer waits.
#include "platform/layer/headless/headless_backend.h"

#include <algorithm>
#include <new>

namespace layer {

// Answers the layer from memory instead of a display: screen reads come from a stored picture, and
// shown pixels go straight to the host's handler. Waiting for an event never sleeps; when none
// answers, the virtual clock jumps to the deadline, so timers fall due at once. A destroyed
// surface keeps its record and show count, but shows nothing more.
HeadlessBackend::HeadlessBackend(int width, int height, std::vector<std::uint32_t> screen)
    : width_(width), height_(height), screen_(std::move(screen)) {}

void HeadlessBackend::ReadScreen(int x, int y, int width, int height, std::uint32_t* out) {
  const bool known = !screen_.empty();
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const int sx = x + column, sy = y + row;
      const bool inside = known && sx >= 0 && sx < width_ && sy >= 0 && sy < height_;
      // Pixels off the picture read as black, and the mask clears the unused top byte.
      out[static_cast<std::size_t>(row) * width + column] =
          inside ? screen_[static_cast<std::size_t>(sy) * width_ + sx] & 0x00FFFFFF : 0;
    }
  }
  const bool whole = x <= 0 && y <= 0 && x + width >= width_ && y + height >= height_;
  // Swapping with a temporary frees the buffer, where clear() would keep its capacity.
  if (forgetScreenOnceRead_ && whole) std::vector<std::uint32_t>().swap(screen_);
}

SurfaceId HeadlessBackend::CreateSurface(const SurfaceSpec& surfaceSpec) {
  try {
    surfaces_.emplace(nextSurface_, SurfaceState{surfaceSpec});
  } catch (const std::bad_alloc&) {
    return 0;  // the window that wanted it is not made
  }
  // Ids start at 1 and advance only after a successful insert, so 0 can mean failure.
  return nextSurface_++;
}

void HeadlessBackend::DestroySurface(SurfaceId surface) {
  auto found = surfaces_.find(surface);
  if (found != surfaces_.end()) found->second.alive = false;
}

void HeadlessBackend::ShowSurface(SurfaceId surface, const std::uint32_t* pixels, int width,
                                  int height) {
  auto found = surfaces_.find(surface);
  if (found == surfaces_.end() || !found->second.alive) return;
  ++found->second.shown;
  if (showHandler_) showHandler_(surface, pixels, width, height);
}

bool HeadlessBackend::WaitEvent(std::int64_t deadline, Event& event) {
  if (!queued_.empty()) {
    event = queued_.front();
    queued_.pop_front();
    return true;
  }
  const bool idle = deadline == kNoDeadline;
  if (eventSource_ && eventSource_(idle, event)) return true;
  if (idle) {
    // Nothing can happen any more: end instead of waiting forever.
    event = Event{};
    event.kind = EventKind::Terminate;
    return true;
  }
  // A deadline already past must not turn the clock back: at 500, a deadline of 480 leaves 500,
  // while 520 moves it to 520.
  now_ = std::max(now_, deadline);
  return false;
}

}  // namespace layer
