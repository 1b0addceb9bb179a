// The X11 backend's frames on a real X server, in this process: shared memory leaves no segment
// that could outlive us, whichever form the segment takes; without MIT-SHM another client only
// ever sees whole frames; and either way the frames arrive exact.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/layer/termination.h"
#include "platform/layer/x11/x11_backend.h"

// Xlib after GoogleTest and the layer: its macros (None, Expose) would break their headers.
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include "tests/support/x11_test_support.h"

namespace {

constexpr int kPatience = 15000;  // ms: how long a test waits for what must happen

// The sockets that this process has open, by descriptor.
std::set<int> OpenSockets() {
  std::set<int> sockets;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.rfind("socket:", 0) == 0) {
      sockets.insert(std::stoi(entry.path().filename().string()));
    }
  }
  return sockets;
}

// Bytes written to the socket that its peer has not read yet.
int Unread(int socket) {
  int bytes = -1;
  return ioctl(socket, SIOCOUTQ, &bytes) == 0 ? bytes : -1;
}

class FramesOnX : public ::testing::Test {
 protected:
  // A server of that size, our backend on it, and one surface over the whole screen; `socket_`
  // is the backend's connection.
  void Start(int width, int height, bool sharedMemory) {
    if (x11test::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    width_ = width;
    height_ = height;
    std::string error;
    x11test::XServer::Options options;
    options.sharedMemory = sharedMemory;
    ASSERT_TRUE(server_.Start(width, height, error, options)) << error;
    const std::set<int> before = OpenSockets();
    backend_ = layer::X11Backend::Open(server_.name(), {"zorvan-test", "ZorvanTest"}, error);
    ASSERT_NE(backend_, nullptr) << error;
    for (int socket : OpenSockets()) {
      if (before.count(socket) == 0) socket_ = socket;
    }
    layer::SurfaceSpec surfaceSpec;
    surfaceSpec.width = width;
    surfaceSpec.height = height;
    surfaceSpec.className = "Frames";
    surfaceSpec.title = "Frames";
    surface_ = backend_->CreateSurface(surfaceSpec);
    ASSERT_NE(surface_, 0u);
    ASSERT_TRUE(x11test::Eventually(kPatience, [&] {
      const std::vector<Window> windows = x11test::WindowsOfClass(server_.display(), "Frames");
      if (!windows.empty()) window_ = windows.front();
      return window_ != 0;
    }));
  }

  void Show(const Picture& picture) {
    backend_->ShowSurface(surface_, picture.pixels.data(), picture.width, picture.height);
  }

  bool Shows(const Picture& picture) {
    const std::string expected = Digest(picture);
    return x11test::Eventually(kPatience, [&] {
      return Digest(x11test::Screenshot(server_.display(), window_)) == expected;
    });
  }

  int width_ = 0, height_ = 0;
  x11test::XServer server_;
  std::unique_ptr<layer::X11Backend> backend_;
  int socket_ = -1;
  layer::SurfaceId surface_ = 0;
  Window window_ = 0;
};

enum class Segment { Descriptor, SysV };

class SharedFrames : public FramesOnX, public ::testing::WithParamInterface<Segment> {};

// The first frame makes the segment and has the server attach it; the server is stopped, so the
// attach waits, and a process killed there must leave nothing: a descriptor form leaves no SysV
// segment at all, a SysV segment is marked for removal already.
TEST_P(SharedFrames, LeaveNoSegmentBehindAtAnyMomentAndArriveExact) {
  ASSERT_NO_FATAL_FAILURE(Start(320, 240, true));
  if (GetParam() == Segment::SysV) backend_->UseSysVSegments();
  const pid_t self = getpid();
  const Picture first = x11test::MakePicture(width_, height_, 0);
  const Picture second = x11test::MakePicture(width_, height_, 1);

  server_.Freeze();
  std::thread attaching([&] { Show(first); });
  const bool made = x11test::Eventually(kPatience, [&] {
    return GetParam() == Segment::SysV ? x11test::SharedSegmentsOf(self) > 0
                                       : x11test::MapsSharedFrames(self);
  });
  const int unremoved = x11test::UnremovedSegmentsOf(self);
  const int segments = x11test::SharedSegmentsOf(self);
  server_.Thaw();
  attaching.join();
  ASSERT_TRUE(made);
  EXPECT_EQ(unremoved, 0) << "a segment that would outlive a process killed now";
  if (GetParam() == Segment::Descriptor) {
    EXPECT_EQ(segments, 0);
  }

  EXPECT_TRUE(backend_->UsesSharedMemory());
  EXPECT_TRUE(Shows(first));
  Show(second);
  EXPECT_TRUE(Shows(second));
  EXPECT_EQ(x11test::UnremovedSegmentsOf(self), 0);

  backend_.reset();
  EXPECT_EQ(x11test::SharedSegmentsOf(self), 0);
  EXPECT_FALSE(x11test::MapsSharedFrames(self));
}

INSTANTIATE_TEST_SUITE_P(Forms, SharedFrames, ::testing::Values(Segment::Descriptor, Segment::SysV),
                         [](const auto& info) {
                           return info.param == Segment::Descriptor ? "descriptor" : "sysv";
                         });

// Without MIT-SHM a frame goes out in many pieces; a frame cut off in the middle (by a signal,
// while the server was not reading) never reaches the window: it still shows the last whole one.
TEST_F(FramesOnX, WithoutSharedMemoryAFrameCutOffMidwayIsNeverShown) {
  // Each frame (3.7 MB) is far more than the connection holds.
  ASSERT_NO_FATAL_FAILURE(Start(1280, 720, false));
  ASSERT_FALSE(backend_->UsesSharedMemory());
  ASSERT_GE(socket_, 0);
  const termination::Listening listening;
  const Picture whole = x11test::MakePicture(width_, height_, 0);
  const Picture cut = x11test::MakePicture(width_, height_, 1);
  Show(whole);
  ASSERT_TRUE(Shows(whole));

  server_.Freeze();
  std::thread putting([&] { Show(cut); });
  // Pieces of the new frame fill the connection, and the rest waits for room.
  const bool queued = x11test::Eventually(kPatience, [&] { return Unread(socket_) > 0; });
  kill(getpid(), SIGTERM);
  putting.join();
  server_.Thaw();
  ASSERT_TRUE(queued);
  // Once the server has read and drawn all that was sent, the window shows what it shows for good.
  ASSERT_TRUE(x11test::Eventually(kPatience, [&] { return Unread(socket_) == 0; }));
  std::string shown;
  ASSERT_TRUE(x11test::Eventually(kPatience, [&] {
    const std::string now = Digest(x11test::Screenshot(server_.display(), window_));
    const bool settled = now == shown;
    shown = now;
    return settled;
  }));
  EXPECT_EQ(shown, Digest(whole)) << "the window shows part of a frame";

  layer::Event event;
  ASSERT_TRUE(backend_->WaitEvent(backend_->NowMilliseconds(), event));
  EXPECT_EQ(event.kind, layer::EventKind::Terminate);
}

// Frames that change in a band of rows, or not at all, and whole ones: each shown exactly.
TEST_F(FramesOnX, WithoutSharedMemoryEachFrameArrivesExact) {
  ASSERT_NO_FATAL_FAILURE(Start(320, 240, false));
  const Picture first = x11test::MakePicture(width_, height_, 0);
  Picture banded = first;
  for (int row = 100; row < 140; ++row) {
    for (int column = 0; column < width_; ++column) {
      banded.pixels[static_cast<std::size_t>(row) * width_ + column] ^= 0x00FFFFFF;
    }
  }
  const Picture other = x11test::MakePicture(width_, height_, 1);
  const Picture* const pictures[] = {&first, &banded, &banded, &other, &first};
  for (const Picture* picture : pictures) {
    Show(*picture);
    EXPECT_TRUE(Shows(*picture));
  }
}

}  // namespace
