// Whether any of the saver's surfaces is seen, from their frame callbacks and outputs' power, and
// the clock that stands still while none is.
#include "platform/layer/wayland/wayland_sight.h"

#include <gtest/gtest.h>

#include <vector>

namespace layer {
namespace {

constexpr std::int64_t kNow = 100000;

PartSight Shown(bool pending, std::int64_t askedAgo, bool off = false) {
  PartSight part;
  part.shown = true;
  part.callbackPending = pending;
  part.askedAt = kNow - askedAgo;
  part.outputOff = off;
  return part;
}

struct SightCase {
  const char* name;
  std::vector<PartSight> parts;
  bool noneSeen;
};

TEST(WaylandSight, NoneIsSeenOnlyWhenEveryShownPartIsOffOrItsFrameCallbackLate) {
  const std::int64_t late = kFrameCallbackPatience;
  const std::int64_t early = kFrameCallbackPatience - 1;
  const std::vector<SightCase> cases = {
      {"nothing shown yet", {PartSight{}, PartSight{}}, false},
      {"a callback answered", {Shown(false, 5000)}, false},
      {"a callback on its way", {Shown(true, early)}, false},
      {"a callback late", {Shown(true, late)}, true},
      {"the output off, the callback answered", {Shown(false, 10, true)}, true},
      {"one output of two off", {Shown(false, 10, true), Shown(true, 10)}, false},
      {"one off, the other's callback late", {Shown(false, 10, true), Shown(true, late)}, true},
      {"one late, one not yet shown", {Shown(true, late), PartSight{}}, true},
      {"both late", {Shown(true, late), Shown(true, late + 1000)}, true},
      {"one late, one answered", {Shown(true, late), Shown(false, late)}, false},
  };
  for (const SightCase& sight : cases) {
    EXPECT_EQ(NoneSeen(sight.parts, kNow), sight.noneSeen) << sight.name;
  }
}

TEST(WaylandSight, AStillPictureAsksAgainNowAndThenWhileNoCallbackIsOnItsWay) {
  EXPECT_TRUE(SightProbeDue(Shown(false, kSightProbeInterval), kNow));
  EXPECT_FALSE(SightProbeDue(Shown(false, kSightProbeInterval - 1), kNow));
  EXPECT_FALSE(SightProbeDue(Shown(true, kSightProbeInterval * 5), kNow)) << "one on its way";
  EXPECT_FALSE(SightProbeDue(PartSight{}, kNow)) << "never shown";
}

// The clock runs with real time while seen, stands still while unseen and goes on from where it
// stood: a timer due 30 ms on is due 30 ms of showing on, however long nothing was seen.
TEST(WaylandSight, TheShownClockStandsStillWhileNothingIsSeen) {
  ShownClock clock;
  EXPECT_EQ(clock.Read(1000), 1000);
  clock.Update(true, 1000);
  EXPECT_EQ(clock.Read(1020), 1020);
  clock.Update(false, 1020);
  EXPECT_TRUE(clock.Stopped());
  EXPECT_EQ(clock.Read(1020), 1020);
  EXPECT_EQ(clock.Read(9000), 1020);
  clock.Update(false, 9000);  // still unseen: nothing changes
  EXPECT_EQ(clock.Read(9500), 1020);
  clock.Update(true, 10000);
  EXPECT_FALSE(clock.Stopped());
  EXPECT_EQ(clock.Read(10000), 1020);
  EXPECT_EQ(clock.Read(10030), 1050);
  clock.Update(true, 10030);  // still seen
  clock.Update(false, 10040);
  clock.Update(true, 10140);
  EXPECT_EQ(clock.Read(10150), 1070) << "both stretches unseen left out";
}

}  // namespace
}  // namespace layer
