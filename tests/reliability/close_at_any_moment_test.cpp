// Closing the saver at any moment: after k ticks for many k, among them the first and the last
// tick of episodes and ticks inside every mode, by each way that a person or the system ends it.
// Every run ends at once with exit code 0 and leaves nothing behind that grows with the ticks.
#include <cstdio>
#include <set>
#include <sstream>

#include "tests/reliability/saver_run.h"

namespace {

using layer::Event;
using layer::EventKind;
using layer::SurfaceId;

constexpr std::int64_t kSeedTime = 1000;
constexpr int kLongestMapping = 30000;  // ticks within which every mode must have run
constexpr int kModes = 7;
constexpr int kEveryTickUpTo = 40;

// What the engine did on one tick, read from its episode state after the tick.
struct TickState {
  std::uint8_t mode;
  std::int32_t tick;  // 0 on the first tick of an episode
  std::int32_t episodeLength;
};

// The episodes of the seeded run, from a run that is closed once every mode has been seen.
class Schedule {
 public:
  static const Schedule& Get() {
    static const Schedule schedule;
    return schedule;
  }

  // The frames after which the saver is closed: before the first tick, each of the first ticks,
  // the first and last tick of the first episodes, and for every mode the first, a middle and
  // the last tick of its first episode.
  std::vector<int> ClosePoints() const {
    std::set<int> points;
    for (int frame = 0; frame <= kEveryTickUpTo; ++frame) points.insert(frame);
    int episodesSeen = 0;
    std::set<std::uint8_t> modesSeen;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      const int frame = static_cast<int>(i) + 1;
      const TickState& state = ticks[i];
      if (state.tick != 0) continue;
      const int length = state.episodeLength;  // the episode runs ticks 0 to length - 1
      const bool firstOfMode = modesSeen.insert(state.mode).second;
      if (episodesSeen++ < 3 || firstOfMode) {
        points.insert(frame);
        points.insert(frame + length - 1);
      }
      if (firstOfMode) points.insert(frame + length / 2);
    }
    return {points.begin(), points.end()};
  }

  // The mode that frame `frame` showed, and where in its episode.
  std::string Describe(int frame) const {
    if (frame < 1 || frame > static_cast<int>(ticks.size())) return "before the first tick";
    const TickState& state = ticks[frame - 1];
    std::ostringstream text;
    text << "mode " << int{state.mode} << ", tick " << state.tick << " of " << state.episodeLength;
    return text.str();
  }

  std::vector<TickState> ticks;

 private:
  Schedule() {
    // A throwaway fixture-free run: the layer over a screen of the tests' size.
    layer::testing::Reset();
    std::vector<std::uint32_t> screen(32 * 24, 0x00808080u);
    layer::HeadlessBackend backend(32, 24, std::move(screen));
    layer::SetBackend(&backend);
    layer::SetCalendarTime(kSeedTime);
    episode = Episode{};
    std::set<std::uint8_t> modes;
    bool ended = false;
    backend.OnShow([&](SurfaceId, const std::uint32_t*, int, int) {
      ticks.push_back({episode.mode, episode.tick, episode.episodeLength});
      modes.insert(episode.mode);
    });
    backend.SetEventSource([&](bool, Event& event) {
      // Run to the end of the episode in which the last mode first appeared.
      const bool allSeen = static_cast<int>(modes.size()) == kModes;
      const bool episodeDone =
          !ticks.empty() && ticks.back().tick == ticks.back().episodeLength - 1;
      if (ended || !((allSeen && episodeDone) || ticks.size() >= kLongestMapping)) return false;
      ended = true;
      event = Event{};
      event.kind = EventKind::Terminate;
      return true;
    });
    std::string line = "/s";
    WinMain(layer::ProgramInstance(), nullptr, line.data(), SW_SHOW);
    layer::testing::Reset();
    layer::SetCalendarTime(std::nullopt);
    layer::SetBackend(nullptr);
  }
};

struct CloseWay {
  const char* name;
  bool preview;
  Event (*make)(SurfaceId saver, SurfaceId parent);
};

Event AtCentre(EventKind kind, SurfaceId saver) {
  Event event;
  event.kind = kind;
  event.surface = saver;
  event.x = 16;
  event.y = 12;
  return event;
}

const CloseWay kCloseWays[] = {
    {"KeyPress", false, KeyPress},
    {"ButtonPress", false,
     [](SurfaceId saver, SurfaceId) {
       Event event = AtCentre(EventKind::ButtonDown, saver);
       event.button = 1;
       return event;
     }},
    {"PointerMoved", false,
     [](SurfaceId saver, SurfaceId) {
       Event event = AtCentre(EventKind::Motion, saver);
       event.x += 10;
       return event;
     }},
    {"FocusLost", false,
     [](SurfaceId saver, SurfaceId) { return AtCentre(EventKind::FocusLost, saver); }},
    {"Terminated", false,
     [](SurfaceId saver, SurfaceId) { return AtCentre(EventKind::Terminate, saver); }},
    {"PreviewParentDestroyed", true, ParentDestroyed},
    {"PreviewTerminated", true,
     [](SurfaceId saver, SurfaceId) { return AtCentre(EventKind::Terminate, saver); }},
};

class CloseAtAnyMomentTest : public SaverRunTest, public ::testing::WithParamInterface<CloseWay> {
 protected:
  RunResult CloseAfter(int frames) {
    Plan plan;
    plan.time = kSeedTime;
    plan.preview = GetParam().preview;
    plan.previewWidth = 32;
    plan.previewHeight = 24;
    plan.closeAfter = frames;
    plan.close = GetParam().make;
    plan.watch = [this, frames](int frame, const std::uint32_t*, int, int) {
      if (frame == frames) lastState = {episode.mode, episode.tick, episode.episodeLength};
    };
    return Run(plan);
  }

  TickState lastState{};  // the engine's state after the last tick before the close
};

TEST(CloseScheduleTest, TheSeededRunShowsEveryMode) {
  const Schedule& schedule = Schedule::Get();
  std::set<std::uint8_t> modes;
  for (const TickState& state : schedule.ticks) modes.insert(state.mode);
  EXPECT_EQ(static_cast<int>(modes.size()), kModes)
      << "within " << schedule.ticks.size() << " ticks";
  const std::vector<int> points = schedule.ClosePoints();
  EXPECT_GE(points.size(), 3u * kModes);
  std::printf("%zu close points over %zu ticks:", points.size(), schedule.ticks.size());
  for (int frame : points) {
    if (frame > kEveryTickUpTo) std::printf(" %d (%s)", frame, schedule.Describe(frame).c_str());
  }
  std::printf("\n");
}

TEST_P(CloseAtAnyMomentTest, EndsAtOnceWithExitCodeZeroAndLeavesNothingPerTick) {
  const Schedule& schedule = Schedule::Get();
  const RunResult first = CloseAfter(1);
  ASSERT_EQ(first.exitCode, 0);
  for (int frames : schedule.ClosePoints()) {
    SCOPED_TRACE("closed after frame " + std::to_string(frames) + " (" + schedule.Describe(frames) +
                 ")");
    const RunResult run = CloseAfter(frames);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.closeDelivered);
    EXPECT_EQ(run.frames, frames);
    if (frames >= 1) {
      // The run was closed where the seeded schedule says: in that mode, at that tick.
      const TickState& expected = schedule.ticks[frames - 1];
      EXPECT_EQ(lastState.mode, expected.mode);
      EXPECT_EQ(lastState.tick, expected.tick);
      EXPECT_EQ(lastState.episodeLength, expected.episodeLength);
    }
    EXPECT_EQ(run.framesAfterClose, 0);
    EXPECT_FALSE(run.anySurfaceAlive);
    EXPECT_EQ(run.left.Of(layer::ObjectType::Window), 0) << run.left;
    EXPECT_EQ(run.left.Of(layer::ObjectType::Dc), 0) << run.left;
    // The frame set's three bitmaps live until the process ends; nothing else stays, whatever
    // the number of ticks.
    EXPECT_LE(run.left.Of(layer::ObjectType::Bitmap), 3) << run.left;
    EXPECT_EQ(run.left, first.left);
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseAtAnyMomentTest, ::testing::ValuesIn(kCloseWays),
                         [](const ::testing::TestParamInfo<CloseWay>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
