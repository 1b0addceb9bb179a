// Whether the compositor shows any of the saver's surfaces, judged from the frame callbacks that
// each asked for and from its output's power, and the clock that runs only while one is shown:
// the layer's timers, set on that clock, neither come due nor pile up while nothing is seen, and
// the saver goes on from the tick where it stopped.
#pragma once

#include <cstdint>
#include <vector>

namespace layer {

// How long a frame callback may take before its surface counts as unseen. Compositors answer
// within a refresh of the output that shows the surface (sway 1.7: 0.2-6 ms after the commit)
// and not at all while it shows none of it (sway 1.10+: outputs powered off, a lock over it).
constexpr std::int64_t kFrameCallbackPatience = 250;
// How often a surface whose picture stands still asks again whether it is seen.
constexpr std::int64_t kSightProbeInterval = 1000;

// What is known of one surface's share of an output.
struct PartSight {
  bool shown = false;            // a buffer has gone out
  bool callbackPending = false;  // a frame callback was asked for and has not come
  std::int64_t askedAt = 0;      // when the last was asked for
  bool outputOff = false;        // its output reports its power off
};

// Its output is off, or its frame callback is late.
bool PartUnseen(const PartSight& part, std::int64_t now);
// Some part has shown a buffer, and every such part is unseen.
bool NoneSeen(const std::vector<PartSight>& parts, std::int64_t now);
// A part that commits nothing new asks for a frame callback all the same, now and then, so that
// a still picture under a lock is found unseen too.
bool SightProbeDue(const PartSight& part, std::int64_t now);

// A clock of the time that the saver was seen: it stands still from the moment it is found
// unseen until it is seen again.
class ShownClock {
 public:
  // From real time `now` on, seen or not.
  void Update(bool seen, std::int64_t now);
  // The shown time at real time `now`.
  std::int64_t Read(std::int64_t now) const;
  bool Stopped() const { return stopped_; }

 private:
  bool stopped_ = false;
  std::int64_t stoppedAt_ = 0;
  std::int64_t unseen_ = 0;  // real time spent stopped before stoppedAt_
};

}  // namespace layer
