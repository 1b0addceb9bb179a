// The Wayland screen: outputs laid out at their places at their own resolution, and captures
// put into it.
#include "platform/layer/wayland/wayland_screen_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace layer {
namespace {

// Builds outputs and pixel-coded captures by hand and compares what the layout and copying
// functions make of them with rectangles and colours worked out beforehand. The layout tests feed
// the placements made here to LayOutScreen, and one goes on to ask the resulting layout for
// further places. The capture tests fill a byte buffer whose colours tell row and column, then
// look up single pixels of the screen it was put into. Pixel sizes left at 0 here stand for an
// output without a mode of its own, whose expected size is its logical size times its scale.
OutputPlacement Output(int x, int y, int width, int height, int scale = 1, int pixelWidth = 0,
                       int pixelHeight = 0) {
  OutputPlacement output;
  output.logicalX = x;
  output.logicalY = y;
  output.logicalWidth = width;
  output.logicalHeight = height;
  output.scale = scale;
  output.pixelWidth = pixelWidth;
  output.pixelHeight = pixelHeight;
  return output;
}

// One set of outputs and the screen wanted from it. The places stand in the order of the outputs
// as given, not sorted by position, since the test compares them index by index.
struct LayoutCase {
  std::string name;
  std::vector<OutputPlacement> outputs;
  int width, height;
  std::vector<ScreenRect> places;
};

// The wanted places fit one factor for all positions, the largest ratio of pixels to logical size
// among the outputs, while each size is the output's own. With ratios 1.5 and 1.25, the second
// output's logical x of 1280 becomes 1280 * 1.5 = 1920, and the width is 1920 + 1280 = 3200.
TEST(WaylandScreenLayout, PutsEveryOutputAtItsPlaceInItsOwnPixels) {
  const std::vector<LayoutCase> cases = {
      {"one output", {Output(0, 0, 1920, 1080)}, 1920, 1080, {{0, 0, 1920, 1080}}},
      {"two of different sizes side by side",
       {Output(0, 0, 1280, 720), Output(1280, 0, 800, 600)},
       2080,
       720,
       {{0, 0, 1280, 720}, {1280, 0, 800, 600}}},
      {"stacked, the second given first",
       {Output(0, 600, 1024, 768), Output(0, 0, 800, 600)},
       1024,
       1368,
       {{0, 600, 1024, 768}, {0, 0, 800, 600}}},
      {"scale 2: the output's pixels, not its logical size",
       {Output(0, 0, 960, 540, 2)},
       1920,
       1080,
       {{0, 0, 1920, 1080}}},
      {"equal scales tile the screen as they tile the layout",
       {Output(0, 0, 960, 540, 2), Output(960, 0, 640, 360, 2)},
       3200,
       1080,
       {{0, 0, 1920, 1080}, {1920, 0, 1280, 720}}},
      {"a smaller scale leaves black beside it, overlapping nothing",
       {Output(0, 0, 960, 540, 2), Output(960, 0, 800, 600, 1)},
       2720,
       1080,
       {{0, 0, 1920, 1080}, {1920, 0, 800, 600}}},
      {"a fractional scale: the mode's pixels",
       {Output(0, 0, 1280, 720, 2, 1920, 1080)},
       1920,
       1080,
       {{0, 0, 1920, 1080}}},
      {"fractional scales tile the screen: 1.5 (sway says 2) and 1.25",
       {Output(0, 0, 1280, 720, 2, 1920, 1080), Output(1280, 0, 1024, 576, 2, 1280, 720)},
       3200,
       1080,
       {{0, 0, 1920, 1080}, {1920, 0, 1280, 720}}},
      {"negative places: the layout's corner is the screen's",
       {Output(-800, -100, 800, 600), Output(0, 0, 640, 480)},
       1440,
       600,
       {{0, 0, 800, 600}, {800, 100, 640, 480}}},
      {"no output", {}, 0, 0, {}},
  };
  for (const LayoutCase& test : cases) {
    const ScreenLayout layout = LayOutScreen(test.outputs);
    EXPECT_EQ(layout.width, test.width) << test.name;
    EXPECT_EQ(layout.height, test.height) << test.name;
    // Fatal, unlike the checks above, because the loop below indexes the layout's outputs by the
    // count of wanted places.
    ASSERT_EQ(layout.outputs.size(), test.places.size()) << test.name;
    for (std::size_t index = 0; index < test.places.size(); ++index) {
      const ScreenRect& place = layout.outputs[index];
      const ScreenRect& wanted = test.places[index];
      EXPECT_EQ(place.x, wanted.x) << test.name << ", output " << index;
      EXPECT_EQ(place.y, wanted.y) << test.name << ", output " << index;
      EXPECT_EQ(place.width, wanted.width) << test.name << ", output " << index;
      EXPECT_EQ(place.height, wanted.height) << test.name << ", output " << index;
    }
  }
}

// The layout must keep its corner and factor for later use: the corner is at -100 and the factor
// is 2, so logical x 540 lands at (540 + 100) * 2 = 1280. The newcomer keeps its own 320 pixels at
// scale 1.
TEST(WaylandScreenLayout, AnOutputThatComesLaterIsPlacedOnTheSameScreen) {
  const ScreenLayout layout = LayOutScreen({Output(-100, 0, 640, 480, 2)});
  const ScreenRect place = layout.Place(Output(540, 0, 320, 200, 1));
  EXPECT_EQ(place.x, 1280);
  EXPECT_EQ(place.y, 0);
  EXPECT_EQ(place.width, 320);
  EXPECT_EQ(place.height, 200);
  // Left of the screen's corner: cut to the screen, never negative.
  EXPECT_EQ(layout.Place(Output(-500, 0, 100, 100)).x, 0);
}

TEST(WaylandScreenLayout, AScreenBeyondTheLargestSideIsCut) {
  const ScreenLayout layout =
      LayOutScreen({Output(0, 0, 30000, 100), Output(30000, 0, 30000, 100)});
  EXPECT_EQ(layout.width, kLargestScreenSide);
  // The cut falls on the output that crosses the limit: it starts at 30000 and keeps only what is
  // left up to the largest side.
  EXPECT_EQ(layout.outputs[1].width, kLargestScreenSide - 30000);
}

// Capture bytes: x8r8g8b8 little-endian with the fourth byte set, so that it shows if it leaks.
std::vector<std::uint8_t> CaptureBytes(int width, int height, int stride) {
  // Padding after each row keeps 0xEE, so a copy that ignored the stride would show wrong colours.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * height, 0xEE);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      std::uint8_t* pixel = bytes.data() + static_cast<std::size_t>(row) * stride + column * 4;
      pixel[0] = static_cast<std::uint8_t>(column);      // blue
      pixel[1] = static_cast<std::uint8_t>(row);         // green
      pixel[2] = static_cast<std::uint8_t>(0x80 + row);  // red
      pixel[3] = 0xFF;
    }
  }
  return bytes;
}

// The pixel that CaptureBytes wrote there, with the top byte zero: column 2 of row 1 gives
// 0x810102.
std::uint32_t Expected(int column, int row) {
  return static_cast<std::uint32_t>((0x80 + row) << 16 | row << 8 | column);
}

TEST(WaylandScreenLayout, ACaptureGoesToItsPlaceTopRowFirstWithoutItsFourthByte) {
  constexpr int kScreenWidth = 10, kScreenHeight = 6;
  struct CaptureCase {
    std::string name;
    bool yInverted;
    ScreenRect place;
  };
  const std::vector<CaptureCase> cases = {
      {"upright", false, {3, 2, 4, 3}},
      {"last row first", true, {3, 2, 4, 3}},
      {"cut by the screen's edge", false, {8, 4, 4, 3}},
  };
  // Each row takes 24 bytes, 16 of pixels and 8 of padding.
  const int width = 4, height = 3, stride = 4 * 4 + 8;  // rows padded
  const std::vector<std::uint8_t> bytes = CaptureBytes(width, height, stride);
  for (const CaptureCase& test : cases) {
    // A background that is not black shows any write outside the place, and every case starts from
    // a fresh one.
    std::vector<std::uint32_t> screen(kScreenWidth * kScreenHeight, 0x123456);
    OutputCapture capture{bytes.data(), width, height, stride, test.yInverted};
    PutCapture(capture, test.place, screen.data(), kScreenWidth, kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const int column = x - test.place.x, row = y - test.place.y;
        // At the screen's edge the loops end first: a place at (8, 4) on the 10 by 6 screen has
        // just 2 by 2 pixels checked.
        const bool inside = column >= 0 && column < width && row >= 0 && row < height;
        // With the last row first, the top row of the place comes from source row 2.
        const int sourceRow = test.yInverted ? height - 1 - row : row;
        const std::uint32_t wanted = inside ? Expected(column, sourceRow) : 0x123456u;
        EXPECT_EQ(screen[y * kScreenWidth + x], wanted) << test.name << " at " << x << "," << y;
      }
    }
  }
}

TEST(WaylandScreenLayout, ACaptureLargerThanItsPlaceIsCutToThePlace) {
  const std::vector<std::uint8_t> bytes = CaptureBytes(6, 4, 24);
  std::vector<std::uint32_t> screen(8 * 4, 0);
  PutCapture(OutputCapture{bytes.data(), 6, 4, 24, false}, ScreenRect{0, 0, 3, 2}, screen.data(), 8,
             4);
  // Columns 0 to 2 and rows 0 and 1 are inside the place. Index 3 is the first column past it, and
  // index 16 starts row 2, the first row below it.
  EXPECT_EQ(screen[2], Expected(2, 0));
  EXPECT_EQ(screen[3], 0u);
  EXPECT_EQ(screen[8 + 2], Expected(2, 1));
  EXPECT_EQ(screen[16], 0u);
}

}  // namespace
}  // namespace layer
