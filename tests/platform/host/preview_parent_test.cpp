// A preview that follows its parent: a scripted SurfaceResized of the parent (ours, or another
// program's window) ends the running preview and starts it anew at the new size, whose frames are
// those of a preview started at that size; the same size, or no area, changes nothing; a parent
// destroyed as the preview starts anew ends it with 0.
#include "platform/host/hosts/preview_parent.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "platform/layer/forwarding_backend.h"
#include "tests/support/headless_fixture.h"

namespace {

using layer::Event;
using layer::EventKind;

struct Frame {
  layer::SurfaceId surface = 0;
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  int surfacesAlive = 0;  // on the screen as the frame was shown, the parent's too
};

enum class Parent { Ours, Foreign };

class FollowingPreview : public HeadlessTest, public ::testing::WithParamInterface<Parent> {
 protected:
  void Start() {
    StartScreen(80, 60);
    layer::SetCalendarTime(1234567);
    frames.clear();
    steps.clear();
    backend->OnShow(
        [this](layer::SurfaceId surface, const std::uint32_t* pixels, int width, int height) {
          int alive = 0;
          for (const auto& each : backend->Surfaces()) alive += each.second.alive;
          frames.push_back(Frame{
              surface, width, height,
              std::vector<std::uint32_t>(pixels, pixels + std::size_t(width) * height), alive});
        });
    backend->SetEventSource([this](bool idle, Event& event) {
      auto step = steps.find(frames.size());
      if (step != steps.end()) {
        event = step->second;
        steps.erase(step);
        return true;
      }
      if (!idle && frames.size() < 200) return false;
      event = Event{};
      event.kind = EventKind::Terminate;  // nothing scripted is left: end the run
      return true;
    });
  }

  HWND MakeParent(int width, int height) {
    if (GetParam() == Parent::Foreign) {
      layer::SurfaceSpec surfaceSpec;
      surfaceSpec.width = width;
      surfaceSpec.height = height;
      parentSurface = backend->CreateSurface(surfaceSpec);
      return layer::AdoptSurface(parentSurface, RECT{0, 0, width, height}, PreviewParentProc);
    }
    WNDCLASS parentClass{};
    parentClass.lpfnWndProc = PreviewParentProc;
    parentClass.lpszClassName = "FollowedParent";
    RegisterClass(&parentClass);
    HWND parent = CreateWindowEx(0, "FollowedParent", "", WS_POPUP | WS_VISIBLE, 0, 0, width,
                                 height, nullptr, nullptr, nullptr, nullptr);
    ValidateRect(parent, nullptr);
    parentSurface = layer::SurfaceOfWindow(parent);
    return parent;
  }

  // After `frame` frames, the event of the given kind from the parent's surface.
  // A resize's new size, for SurfaceResized.
  void At(std::size_t frame, EventKind kind, int width = 0, int height = 0) {
    Event event;
    event.kind = kind;
    event.surface = parentSurface;
    event.width = width;
    event.height = height;
    steps[frame] = event;
  }

  // The frames of a preview started in a parent of that size, ended after `count` frames.
  std::vector<Frame> FreshRun(int width, int height, std::size_t count) {
    Start();
    HWND parent = MakeParent(width, height);
    At(count, EventKind::SurfaceDestroyed);
    EXPECT_EQ(RunPreviewIn(parent), 0);
    return frames;
  }

  std::vector<Frame> frames;
  std::map<std::size_t, Event> steps;
  layer::SurfaceId parentSurface = 0;
};

void ExpectSamePictures(const std::vector<Frame>& got, std::size_t from,
                        const std::vector<Frame>& expected) {
  ASSERT_EQ(got.size() - from, expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got[from + i].width, expected[i].width) << "frame " << from + i;
    EXPECT_EQ(got[from + i].height, expected[i].height) << "frame " << from + i;
    EXPECT_TRUE(got[from + i].pixels == expected[i].pixels) << "frame " << from + i;
  }
}

TEST_P(FollowingPreview, StartsAnewAtTheNewSizeWithTheFramesOfAFreshStart) {
  const std::vector<Frame> reference = FreshRun(50, 24, 6);
  ASSERT_EQ(reference.size(), 6u);

  Start();
  HWND parent = MakeParent(40, 30);
  At(5, EventKind::SurfaceResized, 50, 24);
  At(11, EventKind::SurfaceDestroyed);
  EXPECT_EQ(RunPreviewIn(parent), 0);
  ASSERT_EQ(frames.size(), 11u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(frames[i].width, 40) << i;
    EXPECT_EQ(frames[i].height, 30) << i;
  }
  // Straight from the last frame at the old size to the first at the new one: nothing between.
  ExpectSamePictures(frames, 5, reference);
  EXPECT_NE(frames[5].surface, frames[4].surface) << "a new preview window";
  // The old preview stays on the screen until the new one has shown its first frame.
  EXPECT_EQ(frames[4].surfacesAlive, 2) << "the parent and the preview";
  EXPECT_EQ(frames[5].surfacesAlive, 3) << "the parent, the old preview and the new one";
  EXPECT_EQ(frames[6].surfacesAlive, 2) << "the old one gone after the new one's first frame";
  EXPECT_FALSE(backend->Surfaces().at(frames[4].surface).alive) << "the old one is gone";
  EXPECT_FALSE(backend->Surfaces().at(frames[5].surface).alive) << "and the new one at the end";
  EXPECT_FALSE(IsWindow(parent));
}

TEST_P(FollowingPreview, TheSameSizeOrNoAreaLeavesTheRunningPreviewAsItIs) {
  const std::vector<Frame> reference = FreshRun(40, 30, 12);

  Start();
  HWND parent = MakeParent(40, 30);
  At(4, EventKind::SurfaceResized, 40, 30);
  At(7, EventKind::SurfaceResized, 0, 30);
  At(12, EventKind::SurfaceDestroyed);
  EXPECT_EQ(RunPreviewIn(parent), 0);
  ExpectSamePictures(frames, 0, reference);
  for (const Frame& frame : frames) EXPECT_EQ(frame.surface, frames.front().surface);
}

TEST_P(FollowingPreview, EveryNewSizeStartsItAgain) {
  Start();
  HWND parent = MakeParent(40, 30);
  At(3, EventKind::SurfaceResized, 30, 20);
  At(6, EventKind::SurfaceResized, 60, 50);
  At(9, EventKind::SurfaceDestroyed);
  EXPECT_EQ(RunPreviewIn(parent), 0);
  ASSERT_EQ(frames.size(), 9u);
  const int widths[] = {40, 40, 40, 30, 30, 30, 60, 60, 60};
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].width, widths[i]) << i;
}

// A signal that arrives while the preview starts anew ends it: it is not started again.
TEST_P(FollowingPreview, AnEndAskedForWhileItStartsAnewIsNotLost) {
  Start();
  HWND parent = MakeParent(40, 30);
  // The signal comes right behind the new size: it is taken after the old preview has gone and
  // before the new one starts.
  bool resized = false, ended = false;
  backend->SetEventSource([&](bool, Event& event) {
    if (resized && !ended && frames.size() >= 12) {
      ended = true;  // a preview that was started again all the same: end it
      event = Event{};
      event.kind = EventKind::Terminate;
      return true;
    }
    if (resized || frames.size() < 5) return false;
    resized = true;
    event = Event{};
    event.kind = EventKind::SurfaceResized;
    event.surface = parentSurface;
    event.width = 50;
    event.height = 24;
    Event terminate;
    terminate.kind = EventKind::Terminate;
    backend->QueueEvent(terminate);
    return true;
  });
  EXPECT_EQ(RunPreviewIn(parent), 0);
  EXPECT_EQ(frames.size(), 5u) << "no frame of a new preview";
  for (const auto& [surface, state] : backend->Surfaces()) {
    if (surface != parentSurface) {
      EXPECT_FALSE(state.alive) << surface;
    }
  }
}

// The parent as an X server has it when it is destroyed right after a new size: the preview's
// window made anew in it is refused, and the parent's destruction is reported only after that.
class DestroyedAfterItsResize : public layer::ForwardingBackend {
 public:
  DestroyedAfterItsResize(layer::Backend& inner, layer::SurfaceId parent)
      : layer::ForwardingBackend(inner), parent_(parent) {}

  layer::SurfaceId CreateSurface(const layer::SurfaceSpec& surfaceSpec) override {
    if (destroyed_ && surfaceSpec.parent == parent_) {
      refused_ = true;
      return 0;
    }
    return inner_.CreateSurface(surfaceSpec);
  }
  bool WaitEvent(std::int64_t deadline, Event& event) override {
    if (refused_ && !reported_) {
      reported_ = true;
      event = Event{};
      event.kind = EventKind::SurfaceDestroyed;
      event.surface = parent_;
      return true;
    }
    if (!inner_.WaitEvent(deadline, event)) return false;
    if (event.kind == EventKind::SurfaceResized && event.surface == parent_) destroyed_ = true;
    return true;
  }
  bool Refused() const { return refused_; }

 private:
  layer::SurfaceId parent_;
  bool destroyed_ = false, refused_ = false, reported_ = false;
};

// As any destroyed parent does, one destroyed while the preview starts anew ends it with 0.
TEST_P(FollowingPreview, AParentDestroyedWhileItStartsAnewEndsItWithZero) {
  Start();
  HWND parent = MakeParent(40, 30);
  DestroyedAfterItsResize server(*backend, parentSurface);
  layer::SetBackend(&server);
  At(5, EventKind::SurfaceResized, 50, 24);
  EXPECT_EQ(RunPreviewIn(parent), 0);
  layer::SetBackend(backend.get());
  EXPECT_TRUE(server.Refused()) << "the preview was not started anew in the destroyed parent";
  EXPECT_EQ(frames.size(), 5u);
  EXPECT_FALSE(IsWindow(parent));
}

INSTANTIATE_TEST_SUITE_P(Parents, FollowingPreview,
                         ::testing::Values(Parent::Ours, Parent::Foreign), [](const auto& info) {
                           return info.param == Parent::Ours ? "ours" : "another_programs";
                         });

}  // namespace
