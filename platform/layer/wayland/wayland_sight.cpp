// Whether the compositor shows any of the saver's surfaces, and the clock of the time shown.
#include "platform/layer/wayland/wayland_sight.h"

#include <algorithm>

namespace layer {

bool PartUnseen(const PartSight& part, std::int64_t now) {
  return part.outputOff || (part.callbackPending && now - part.askedAt >= kFrameCallbackPatience);
}

bool NoneSeen(const std::vector<PartSight>& parts, std::int64_t now) {
  bool anyShown = false;
  for (const PartSight& part : parts) {
    if (!part.shown) continue;
    if (!PartUnseen(part, now)) return false;
    anyShown = true;
  }
  // With no part shown yet the answer is false: a saver that has put out no buffer does not count
  // as unseen.
  return anyShown;
}

bool SightProbeDue(const PartSight& part, std::int64_t now) {
  return part.shown && !part.callbackPending && now - part.askedAt >= kSightProbeInterval;
}

void ShownClock::Update(bool seen, std::int64_t now) {
  if (seen && stopped_) {
    // The pause is added once, on resuming, and a clock that went backwards adds nothing. Stopped
    // at 5000 and seen again at 8000, the first pause adds 3000, so Read(8000) gives 5000, where
    // it stopped.
    unseen_ += std::max<std::int64_t>(now - stoppedAt_, 0);
    stopped_ = false;
  } else if (!seen && !stopped_) {
    stoppedAt_ = now;
    stopped_ = true;
  }
}

std::int64_t ShownClock::Read(std::int64_t now) const {
  return (stopped_ ? stoppedAt_ : now) - unseen_;
}

}  // namespace layer
