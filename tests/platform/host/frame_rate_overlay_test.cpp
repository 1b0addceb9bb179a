// XScreenSaver's -fps: the box with the frame rate and the load over the saver's frames, in the
// lower left corner, measured on the backend's clock; other windows' pictures pass unchanged.
#include "platform/host/hosts/frame_rate_overlay.h"
#include "platform/scrnsave/saver_window_class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "platform/layer/dialog.h"

namespace {

// A backend that keeps the last picture of each surface and the band of rows it was told of,
// lends memory when the test asks it to, and whose clock the test sets.
class RecordingBackend : public layer::Backend {
 public:
  // Rows from first up to but not including end, so {0, height} is a whole picture and equal
  // values are an empty band.
  struct Band {
    int first, end;
    bool operator==(const Band& other) const { return first == other.first && end == other.end; }
  };

  int ScreenWidth() override { return 640; }
  int ScreenHeight() override { return 480; }
  void ReadScreen(int, int, int width, int height, std::uint32_t* out) override {
    std::fill(out, out + static_cast<std::size_t>(width) * height, 0u);
  }
  layer::SurfaceId CreateSurface(const layer::SurfaceSpec&) override { return nextSurface++; }
  void DestroySurface(layer::SurfaceId surface) override { destroyed.push_back(surface); }
  void ShowSurface(layer::SurfaceId surface, const std::uint32_t* pixels, int width,
                   int height) override {
    shown[surface].assign(pixels, pixels + static_cast<std::size_t>(width) * height);
    bands[surface].push_back(Band{0, height});
  }
  std::uint32_t* LendSurfaceMemory(layer::SurfaceId surface, int width, int height) override {
    if (!lend) return nullptr;
    std::vector<std::uint32_t>& memory = lent[surface];
    memory.assign(static_cast<std::size_t>(width) * height, 0u);
    return memory.data();
  }
  void ShowSurfaceRows(layer::SurfaceId surface, const std::uint32_t* pixels, int width, int height,
                       int firstRow, int endRow) override {
    shown[surface].assign(pixels, pixels + static_cast<std::size_t>(width) * height);
    bands[surface].push_back(Band{firstRow, endRow});
  }
  // With `alternate`, each frame is drawn into the other of two buffers, the rows of `stale`
  // older than the picture, as a backend does whose compositor holds the buffer shown.
  layer::DrawingMemory BeginDrawing(layer::SurfaceId surface) override {
    ++drawingsBegun;
    if (!alternate) return {};
    std::vector<std::uint32_t>& from = lent.at(surface);
    std::vector<std::uint32_t>& to = spare[surface];
    to.resize(from.size(), 0xDEAD);
    std::swap(from, to);  // `lent` holds the memory drawn into now, `spare` the one before
    layer::DrawingMemory moved;
    moved.pixels = from.data();
    moved.current = to.data();
    moved.stale[0] = stale;
    return moved;
  }
  void SetCursorVisible(bool) override {}
  layer::SurfaceId FindSurface(const std::string&, const std::string&) override { return 0; }
  void RaiseSurface(layer::SurfaceId) override {}
  bool PointerPosition(int&, int&) override { return false; }
  bool MonitorArea(int&, int&, int&, int&) override { return false; }
  void Pause(std::int64_t milliseconds) override { now += milliseconds; }
  std::int64_t NowMilliseconds() override { return now; }
  bool WaitEvent(std::int64_t, layer::Event&) override { return false; }

  bool lend = false;
  bool alternate = false;
  layer::RowBand stale;
  layer::SurfaceId nextSurface = 1;
  std::map<layer::SurfaceId, std::vector<std::uint32_t>> shown, lent, spare;
  std::map<layer::SurfaceId, std::vector<Band>> bands;
  std::vector<layer::SurfaceId> destroyed;
  int drawingsBegun = 0;
  std::int64_t now = 0;
};

constexpr int kWidth = 200, kHeight = 120;

// Multiplying by a large odd constant scatters the values, so a pixel copied to the wrong place is
// very unlikely to match. The mask clears the top byte, which carries no colour.
std::vector<std::uint32_t> Frame(std::uint32_t seed) {
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    frame[i] = static_cast<std::uint32_t>(i * 2654435761u + seed) & 0xFFFFFF;
  }
  return frame;
}

class FrameRateOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(overlay.Open(layer::kDialogFontPath, error)) << error;
  }

  // Created through the overlay and not on the inner backend, because the overlay needs the class
  // name to tell a saver's surface from other windows.
  layer::SurfaceId Surface(const char* className) {
    layer::SurfaceSpec surfaceSpec;
    surfaceSpec.width = kWidth;
    surfaceSpec.height = kHeight;
    surfaceSpec.className = className;
    return overlay.CreateSurface(surfaceSpec);
  }

  // `frame` with the overlay's box over its lower left corner, as it must go out.
  std::vector<std::uint32_t> WithBox(std::vector<std::uint32_t> frame) const {
    // Works out the position independently of the overlay's drawing: kMargin from the left, and
    // the box's bottom edge kMargin above the frame's. The frame comes by value, so the caller's
    // copy stays without the box.
    const int left = FrameRateOverlay::kMargin;
    const int top = kHeight - FrameRateOverlay::kMargin - overlay.BoxHeight();
    for (int y = 0; y < overlay.BoxHeight(); ++y) {
      for (int x = 0; x < overlay.BoxWidth(); ++x) {
        frame[static_cast<std::size_t>(top + y) * kWidth + left + x] =
            overlay.Box()[static_cast<std::size_t>(y) * overlay.BoxWidth() + x];
      }
    }
    return frame;
  }
  RecordingBackend::Band BoxRows() const {
    const int top = kHeight - FrameRateOverlay::kMargin - overlay.BoxHeight();
    return {top, top + overlay.BoxHeight()};
  }

  RecordingBackend inner;
  std::int64_t cpu = 0;
  // Must be declared after inner and cpu: members are built in order of declaration and destroyed
  // in reverse, and the overlay holds a reference to the one and reads the other through the
  // lambda.
  FrameRateOverlay overlay{inner, kSaverWindowClass, [this] { return cpu; }};
};

TEST(FrameRateText, GivesTheRateAndTheShareOfTheTimeSpentWorking) {
  EXPECT_EQ(FrameRateText(30, 1000, 250000), U"FPS: 30.0\nLoad: 25.0%");
  EXPECT_EQ(FrameRateText(61, 2000, 2000000), U"FPS: 30.5\nLoad: 100.0%");
  // With no time elapsed there is nothing to divide by, so both values are shown as dashes.
  EXPECT_EQ(FrameRateText(0, 0, 0), U"FPS: -\nLoad: -");
}

TEST_F(FrameRateOverlayTest, DrawsTheBoxInTheLowerLeftCornerAndLeavesTheRestOfTheFrame) {
  const layer::SurfaceId saver = Surface(kSaverWindowClass);
  const std::vector<std::uint32_t> frame = Frame(1);
  overlay.ShowSurface(saver, frame.data(), kWidth, kHeight);
  const std::vector<std::uint32_t>& shown = inner.shown.at(saver);
  const int boxWidth = overlay.BoxWidth(), boxHeight = overlay.BoxHeight();
  ASSERT_GT(boxWidth, 0);
  // The box must fit inside the frame's width, otherwise part of it would be cut and the count of
  // matching pixels below could not come out.
  ASSERT_LT(boxWidth + FrameRateOverlay::kMargin, kWidth);
  const int left = FrameRateOverlay::kMargin;
  const int top = kHeight - FrameRateOverlay::kMargin - boxHeight;
  int inBox = 0, white = 0, changedOutside = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * kWidth + x;
      if (x >= left && x < left + boxWidth && y >= top && y < top + boxHeight) {
        const std::uint32_t expected =
            overlay.Box()[static_cast<std::size_t>(y - top) * boxWidth + (x - left)];
        // Each comparison adds 0 or 1. Counting first and checking once gives a single readable
        // failure instead of one for each pixel.
        inBox += shown[at] == expected;
        white += shown[at] == 0xFFFFFF;
      } else {
        changedOutside += shown[at] != frame[at];
      }
    }
  }
  EXPECT_EQ(inBox, boxWidth * boxHeight);
  EXPECT_GT(white, 10) << "white text on the box";
  EXPECT_EQ(changedOutside, 0);
}

// Without memory of the backend's, the overlay keeps the frame with the box over it and takes in
// only the rows that changed: each picture that goes out is the frame of the moment with the box.
// The band sent is the changed rows, and the box's rows only when its text changed since they
// last went out.
TEST_F(FrameRateOverlayTest, ABandOfRowsGoesOutWithTheBoxsRowsOnlyWhenTheBoxChanged) {
  const layer::SurfaceId saver = Surface(kSaverWindowClass);
  std::vector<std::uint32_t> frame = Frame(4);
  overlay.ShowSurface(saver, frame.data(), kWidth, kHeight);
  ASSERT_EQ(inner.shown.at(saver), WithBox(frame));
  const RecordingBackend::Band box = BoxRows();
  ASSERT_GT(box.first, 30);

  struct Case {
    const char* what;
    RecordingBackend::Band changed;
    std::int64_t milliseconds;  // on the clock since the case before
    RecordingBackend::Band sent;
  };
  const Case cases[] = {
      {"rows above the box", {10, 20}, 30, {10, 20}},
      {"nothing changed", {0, 0}, 30, {0, 0}},
      {"rows in the box", {box.first + 2, box.first + 4}, 30, {box.first + 2, box.first + 4}},
      {"rows across the box's bottom", {box.first + 3, kHeight}, 30, {box.first + 3, kHeight}},
      {"nothing changed but the measurement", {0, 0}, FrameRateOverlay::kPeriod, box},
      {"and the next frame without it", {0, 0}, 30, {0, 0}},
      {"rows above, with a measurement", {10, 20}, FrameRateOverlay::kPeriod, {10, box.end}},
  };
  std::uint32_t seed = 5;
  for (const Case& each : cases) {
    inner.now += each.milliseconds;
    for (int y = each.changed.first; y < each.changed.end; ++y) {
      for (int x = 0; x < kWidth; ++x) frame[static_cast<std::size_t>(y) * kWidth + x] = ++seed;
    }
    overlay.ShowSurfaceRows(saver, frame.data(), kWidth, kHeight, each.changed.first,
                            each.changed.end);
    EXPECT_TRUE(inner.shown.at(saver) == WithBox(frame)) << each.what;
    EXPECT_TRUE(inner.bands.at(saver).back() == each.sent)
        << each.what << ": sent " << inner.bands.at(saver).back().first << "-"
        << inner.bands.at(saver).back().end;
  }
}

// With the backend's memory the window draws into what goes out: the box is drawn straight into
// it, and nothing else of the frame is touched. Before the window draws the next frame the
// saver's own pixels are back under the box, so that the window's drawing finds unchanged what
// the saver did not change.
TEST_F(FrameRateOverlayTest, IntoLentMemoryTheBoxIsDrawnInPlaceAndTakenAwayBeforeTheNextFrame) {
  inner.lend = true;
  const layer::SurfaceId saver = Surface(kSaverWindowClass);
  std::uint32_t* memory = overlay.LendSurfaceMemory(saver, kWidth, kHeight);
  ASSERT_EQ(memory, inner.lent.at(saver).data());
  const std::vector<std::uint32_t> frame = Frame(6);
  overlay.BeginDrawing(saver);
  std::copy(frame.begin(), frame.end(), memory);
  overlay.ShowSurfaceRows(saver, memory, kWidth, kHeight, 3, 9);
  EXPECT_TRUE(inner.lent.at(saver) == WithBox(frame)) << "the box in the lent memory";
  EXPECT_TRUE(inner.shown.at(saver) == WithBox(frame));
  EXPECT_TRUE(inner.bands.at(saver).back() == (RecordingBackend::Band{3, BoxRows().end}));

  overlay.BeginDrawing(saver);
  EXPECT_TRUE(inner.lent.at(saver) == frame) << "the saver's pixels back under the box";
  overlay.BeginDrawing(saver);
  EXPECT_TRUE(inner.lent.at(saver) == frame) << "a second beginning in the same frame";
  overlay.ShowSurfaceRows(saver, memory, kWidth, kHeight, 0, 0);
  EXPECT_TRUE(inner.lent.at(saver) == WithBox(frame)) << "the box again";
  EXPECT_TRUE(inner.bands.at(saver).back() == (RecordingBackend::Band{0, 0}))
      << "its rows need not go out again";
  overlay.ShowSurface(saver, memory, kWidth, kHeight);
  EXPECT_TRUE(inner.shown.at(saver) == WithBox(frame)) << "a whole picture as well";
}

// Lent memory that moves to another buffer each frame: the one left behind holds the box, which
// the overlay never writes again; the new one takes the saver's own pixels of the box's rows from
// the overlay, and the window brings only the other rows up to date from the one left behind.
TEST_F(FrameRateOverlayTest, IntoMemoryThatMovesTheBoxRowsGoAlongWithoutTheBox) {
  inner.lend = true;
  const layer::SurfaceId saver = Surface(kSaverWindowClass);
  std::uint32_t* first = overlay.LendSurfaceMemory(saver, kWidth, kHeight);
  const std::vector<std::uint32_t> frame = Frame(8);
  std::copy(frame.begin(), frame.end(), first);
  overlay.ShowSurfaceRows(saver, first, kWidth, kHeight, 0, kHeight);
  ASSERT_TRUE(inner.shown.at(saver) == WithBox(frame));

  const RecordingBackend::Band box = BoxRows();
  struct Case {
    layer::RowBand stale;
    std::array<layer::RowBand, 2> left;  // what the window must still bring up to date
  };
  const Case cases[] = {
      {{0, kHeight}, {layer::RowBand{0, box.first}, layer::RowBand{box.end, kHeight}}},
      {{0, box.first + 2}, {layer::RowBand{0, box.first}, layer::RowBand{}}},
      {{2, 5}, {layer::RowBand{2, 5}, layer::RowBand{}}},
      {{}, {}},
  };
  for (const Case& each : cases) {
    inner.alternate = true;
    inner.stale = each.stale;
    const layer::DrawingMemory moved = overlay.BeginDrawing(saver);
    ASSERT_NE(moved.pixels, nullptr);
    EXPECT_TRUE(moved.stale == each.left) << each.stale.first << "-" << each.stale.end;
    EXPECT_TRUE(inner.spare.at(saver) == WithBox(frame)) << "the memory left behind untouched";
    // The window brings the rest up to date, as the layer does.
    for (const layer::RowBand& band : moved.stale) {
      std::copy(moved.current + band.first * kWidth, moved.current + band.end * kWidth,
                moved.pixels + band.first * kWidth);
    }
    for (int row = 0; row < kHeight; ++row) {
      if ((row >= each.stale.first && row < each.stale.end) ||
          (row >= box.first && row < box.end)) {
        EXPECT_TRUE(std::equal(moved.pixels + row * kWidth, moved.pixels + (row + 1) * kWidth,
                               frame.begin() + row * kWidth))
            << "row " << row << " of the saver's own picture";
      }
    }
    std::copy(frame.begin(), frame.end(), moved.pixels);  // rows that were not stale, as well
    overlay.ShowSurfaceRows(saver, moved.pixels, kWidth, kHeight, 0, 0);
    EXPECT_TRUE(inner.shown.at(saver) == WithBox(frame)) << "the box in the new memory";
  }
}

TEST_F(FrameRateOverlayTest, OtherWindowsAndDestroyedSaversPassUnchanged) {
  // "#32770" is the window class of dialogs on Windows, so this surface is not a saver's and must
  // get no box.
  const layer::SurfaceId dialog = Surface("#32770");
  const layer::SurfaceId saver = Surface(kSaverWindowClass);
  const std::vector<std::uint32_t> frame = Frame(2);
  overlay.ShowSurface(dialog, frame.data(), kWidth, kHeight);
  EXPECT_EQ(inner.shown.at(dialog), frame);
  overlay.ShowSurfaceRows(dialog, frame.data(), kWidth, kHeight, 4, 7);
  EXPECT_EQ(inner.shown.at(dialog), frame);
  EXPECT_TRUE(inner.bands.at(dialog).back() == (RecordingBackend::Band{4, 7}));
  // The call must reach the backend, and the overlay must also forget the surface: a picture shown
  // under the same id afterwards goes out without a box.
  overlay.DestroySurface(saver);
  EXPECT_EQ(inner.destroyed, std::vector<layer::SurfaceId>{saver});
  overlay.ShowSurface(saver, frame.data(), kWidth, kHeight);
  EXPECT_EQ(inner.shown.at(saver), frame);
}

TEST_F(FrameRateOverlayTest, MeasuresOnceASecondOnTheBackendsClock) {
  const layer::SurfaceId saver = Surface(kSaverWindowClass);
  const std::vector<std::uint32_t> frame = Frame(3);
  // This first picture starts the measurement and is not counted: the 25 frames that follow it
  // within 1000 ms give exactly 25.0.
  overlay.ShowSurface(saver, frame.data(), kWidth, kHeight);
  // A copy, since the box is compared again after later frames. At this point it still shows the
  // dashes.
  const std::vector<std::uint32_t> before = overlay.Box();
  // 20 frames in the next 800 ms: no measurement yet.
  for (int i = 0; i < 20; ++i) {
    inner.now += 40;
    overlay.ShowSurface(saver, frame.data(), kWidth, kHeight);
  }
  // 20 * 40 ms is only 800 ms, so both the box and the text must be unchanged.
  EXPECT_EQ(overlay.Box(), before);
  EXPECT_EQ(overlay.Text(), U"FPS: -\nLoad: -");
  // 5 more frames to 1000 ms, with 500 ms of processor time: 25 frames per second, half busy.
  cpu = 500000;
  for (int i = 0; i < 5; ++i) {
    inner.now += 40;
    overlay.ShowSurface(saver, frame.data(), kWidth, kHeight);
  }
  // The text alone is not enough: the box has to be redrawn when the measurement changes. The load
  // is 500000 of 1000000 microseconds, or 50%.
  EXPECT_NE(overlay.Box(), before);
  EXPECT_EQ(overlay.Text(), U"FPS: 25.0\nLoad: 50.0%");
}

TEST_F(FrameRateOverlayTest, AFrameSmallerThanTheBoxIsCutNotOverrun) {
  const layer::SurfaceId saver = Surface(kSaverWindowClass);
  // The sizes change from call to call on one surface, so whatever the overlay keeps for it must
  // follow the new size. Each frame holds exactly width * height pixels, so the box has to be
  // clipped to stay inside it.
  for (const auto& [width, height] : {std::pair{3, 2}, std::pair{1, 1}, std::pair{20, 60}}) {
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(width) * height, 0x123456);
    overlay.ShowSurface(saver, frame.data(), width, height);
    EXPECT_EQ(inner.shown.at(saver).size(), frame.size());
  }
}

}  // namespace
