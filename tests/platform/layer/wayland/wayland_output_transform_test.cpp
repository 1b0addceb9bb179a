// The turns and flips of an output: where the upright picture's corners lie in a buffer of the
// output's own orientation, and a capture of that orientation put upright into the screen.
#include "platform/layer/wayland/wayland_output_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/layer/wayland/wayland_screen_layout.h"

namespace layer {
namespace {

struct Corner {
  int x, y;
};

Corner BufferCorner(const BufferWalk& walk, int x, int y) {
  return Corner{walk.originX + x * walk.columnStepX + y * walk.rowStepX,
                walk.originY + x * walk.columnStepY + y * walk.rowStepY};
}

// An upright picture 3 wide and 2 high: where its top-left, top-right and bottom-left pixels lie
// in the output's buffer (3x2, or 2x3 for a quarter turn), worked out by hand from the turns.
struct TransformCase {
  const char* name;
  OutputTransform transform;
  int bufferWidth, bufferHeight;
  Corner topLeft, topRight, bottomLeft;
};

const std::vector<TransformCase> kTransforms = {
    {"normal", OutputTransform::Normal, 3, 2, {0, 0}, {2, 0}, {0, 1}},
    {"90: the top-right corner at the buffer's top-left",
     OutputTransform::Turned90,
     2,
     3,
     {0, 2},
     {0, 0},
     {1, 2}},
    {"180", OutputTransform::Turned180, 3, 2, {2, 1}, {0, 1}, {2, 0}},
    {"270: the top-left corner at the buffer's top-right",
     OutputTransform::Turned270,
     2,
     3,
     {1, 0},
     {1, 2},
     {0, 0}},
    {"flipped: mirrored left to right", OutputTransform::Flipped, 3, 2, {2, 0}, {0, 0}, {2, 1}},
    {"flipped 90", OutputTransform::Flipped90, 2, 3, {0, 0}, {0, 2}, {1, 0}},
    {"flipped 180: upside down", OutputTransform::Flipped180, 3, 2, {0, 1}, {2, 1}, {0, 0}},
    {"flipped 270", OutputTransform::Flipped270, 2, 3, {1, 2}, {1, 0}, {0, 2}},
};

TEST(WaylandOutputTransform, TheUprightCornersLieWhereTheTurnPutsThem) {
  for (const TransformCase& test : kTransforms) {
    const BufferWalk walk = WalkUpright(test.transform, test.bufferWidth, test.bufferHeight);
    EXPECT_EQ(walk.uprightWidth, 3) << test.name;
    EXPECT_EQ(walk.uprightHeight, 2) << test.name;
    const Corner corners[] = {BufferCorner(walk, 0, 0), BufferCorner(walk, 2, 0),
                              BufferCorner(walk, 0, 1)};
    const Corner wanted[] = {test.topLeft, test.topRight, test.bottomLeft};
    const char* names[] = {"top-left", "top-right", "bottom-left"};
    for (int index = 0; index < 3; ++index) {
      EXPECT_EQ(corners[index].x, wanted[index].x) << test.name << ", " << names[index];
      EXPECT_EQ(corners[index].y, wanted[index].y) << test.name << ", " << names[index];
    }
    EXPECT_EQ(IsQuarterTurn(test.transform), test.bufferWidth == 2) << test.name;
  }
}

TEST(WaylandOutputTransform, ReversedRowsAreReadFromTheBottom) {
  // 90 with its rows reversed: the upright top-right pixel, at the buffer's top-left, comes last.
  const BufferWalk walk = WalkUpright(OutputTransform::Turned90, 2, 3, true);
  const Corner topRight = BufferCorner(walk, 2, 0);
  EXPECT_EQ(topRight.x, 0);
  EXPECT_EQ(topRight.y, 2);
  const Corner topLeft = BufferCorner(walk, 0, 0);
  EXPECT_EQ(topLeft.x, 0);
  EXPECT_EQ(topLeft.y, 0);
}

TEST(WaylandOutputTransform, UnknownValuesAreNormal) {
  EXPECT_EQ(OutputTransformFrom(3), OutputTransform::Turned270);
  EXPECT_EQ(OutputTransformFrom(7), OutputTransform::Flipped270);
  EXPECT_EQ(OutputTransformFrom(8), OutputTransform::Normal);
  EXPECT_EQ(OutputTransformFrom(-1), OutputTransform::Normal);
}

// A buffer whose every pixel holds its own place (blue: column, green: row), rows padded.
std::vector<std::uint8_t> NumberedBuffer(int width, int height, int stride) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * height, 0xEE);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      std::uint8_t* pixel = bytes.data() + static_cast<std::size_t>(row) * stride + column * 4;
      pixel[0] = static_cast<std::uint8_t>(column);
      pixel[1] = static_cast<std::uint8_t>(row);
      pixel[2] = 0x40;
      pixel[3] = 0xFF;
    }
  }
  return bytes;
}

std::uint32_t Numbered(Corner corner) {
  return 0x400000u | static_cast<std::uint32_t>(corner.y) << 8 |
         static_cast<std::uint32_t>(corner.x);
}

TEST(WaylandOutputTransform, ACaptureIsPutUprightIntoItsPlace) {
  constexpr int kScreenWidth = 7, kScreenHeight = 5;
  for (const TransformCase& test : kTransforms) {
    for (const bool yInverted : {false, true}) {
      const int stride = test.bufferWidth * 4 + 4;
      const std::vector<std::uint8_t> bytes =
          NumberedBuffer(test.bufferWidth, test.bufferHeight, stride);
      std::vector<std::uint32_t> screen(kScreenWidth * kScreenHeight, 0x123456u);
      OutputCapture capture{bytes.data(), test.bufferWidth, test.bufferHeight,
                            stride,       yInverted,        test.transform};
      const ScreenRect place{2, 1, 3, 2};
      PutCapture(capture, place, screen.data(), kScreenWidth, kScreenHeight);
      const std::string name = std::string(test.name) + (yInverted ? ", rows reversed" : "");
      const auto at = [&](int x, int y) {
        return screen[(place.y + y) * kScreenWidth + place.x + x];
      };
      const auto flipped = [&](Corner corner) {
        return yInverted ? Corner{corner.x, test.bufferHeight - 1 - corner.y} : corner;
      };
      EXPECT_EQ(at(0, 0), Numbered(flipped(test.topLeft))) << name;
      EXPECT_EQ(at(2, 0), Numbered(flipped(test.topRight))) << name;
      EXPECT_EQ(at(0, 1), Numbered(flipped(test.bottomLeft))) << name;
      EXPECT_EQ(screen[0], 0x123456u) << name << ": outside the place";
      EXPECT_EQ(screen[(place.y + 2) * kScreenWidth + place.x], 0x123456u) << name;
      EXPECT_EQ(screen[place.y * kScreenWidth + place.x + 3], 0x123456u) << name;
    }
  }
}

// Pictures put into buffers of each orientation: every upright pixel lands where the walk puts
// it, and the buffer's rectangle of a band of rows is what the put wrote. Tiles of 256 rows
// and 8 columns: the picture has more of both, so that tiles' edges lie inside it.
TEST(WaylandOutputTransform, APictureIsPutIntoTheBufferTurnedAndItsBandsDamageTheirRectangle) {
  constexpr int kWidth = 70, kHeight = 267;
  std::vector<std::uint32_t> picture(kWidth * kHeight);
  for (std::size_t index = 0; index < picture.size(); ++index) {
    picture[index] = static_cast<std::uint32_t>(index) + 1;
  }
  for (const TransformCase& test : kTransforms) {
    const bool quarter = IsQuarterTurn(test.transform);
    const int bufferWidth = quarter ? kHeight : kWidth, bufferHeight = quarter ? kWidth : kHeight;
    std::vector<std::uint32_t> buffer(static_cast<std::size_t>(bufferWidth) * bufferHeight,
                                      0xDEADu);
    PutUpright(test.transform, buffer.data(), bufferWidth, bufferHeight,
               PixelRect{0, 0, kWidth, kHeight}, picture.data(), kWidth);
    const BufferWalk walk = WalkUpright(test.transform, bufferWidth, bufferHeight);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Corner at = BufferCorner(walk, x, y);
        wrong += buffer[static_cast<std::size_t>(at.y) * bufferWidth + at.x] !=
                 picture[static_cast<std::size_t>(y) * kWidth + x];
      }
    }
    EXPECT_EQ(wrong, 0) << test.name;

    // Rows 10 to 19 from column 5 on, black: exactly the pixels of their buffer rectangle.
    const PixelRect band{5, 10, kWidth - 5, 10};
    PutUpright(test.transform, buffer.data(), bufferWidth, bufferHeight, band, nullptr, kWidth);
    const PixelRect damaged = BufferRectOf(test.transform, bufferWidth, bufferHeight, band);
    EXPECT_EQ(damaged.width * damaged.height, band.width * band.height) << test.name;
    int black = 0, blackOutside = 0;
    for (int y = 0; y < bufferHeight; ++y) {
      for (int x = 0; x < bufferWidth; ++x) {
        if (buffer[static_cast<std::size_t>(y) * bufferWidth + x] != 0) continue;
        ++black;
        blackOutside += x < damaged.x || x >= damaged.x + damaged.width || y < damaged.y ||
                        y >= damaged.y + damaged.height;
      }
    }
    EXPECT_EQ(black, band.width * band.height) << test.name;
    EXPECT_EQ(blackOutside, 0) << test.name;
  }
}

// Each faster turn writes what the plain one writes, on every transform, for pictures whose
// sides are and are not multiples of the turns' 4 and 8 pixels and cross the tiles' 512 rows,
// put at an offset from a picture with padded rows.
TEST(WaylandOutputTransform, EveryTurnPutsWhatThePlainOnePuts) {
  struct Shape {
    int width, height;
  };
  const Shape shapes[] = {{1, 1}, {3, 5}, {8, 8}, {12, 4}, {13, 9}, {16, 24}, {70, 267}, {21, 530}};
  std::vector<TurnKernel> kernels;
  for (const TurnKernel kernel : {TurnKernel::Sse2, TurnKernel::Avx2}) {
    if (HasTurnKernel(kernel)) kernels.push_back(kernel);
  }
  ASSERT_TRUE(HasTurnKernel(TurnKernel::Plain));
  for (const TransformCase& test : kTransforms) {
    for (const Shape shape : shapes) {
      // The picture is put 2 pixels right and 3 down into an upright screen 5 wider and 6 higher.
      const int uprightWidth = shape.width + 5, uprightHeight = shape.height + 6;
      const bool quarter = IsQuarterTurn(test.transform);
      const int bufferWidth = quarter ? uprightHeight : uprightWidth;
      const int bufferHeight = quarter ? uprightWidth : uprightHeight;
      const std::size_t stride = static_cast<std::size_t>(shape.width) + 3;
      std::vector<std::uint32_t> picture(stride * shape.height);
      for (std::size_t index = 0; index < picture.size(); ++index) {
        picture[index] = static_cast<std::uint32_t>(index * 2654435761u);
      }
      const PixelRect place{2, 3, shape.width, shape.height};
      std::vector<std::uint32_t> plain(static_cast<std::size_t>(bufferWidth) * bufferHeight, 5u);
      PutUpright(test.transform, plain.data(), bufferWidth, bufferHeight, place, picture.data(),
                 stride, TurnKernel::Plain);
      for (const TurnKernel kernel : kernels) {
        std::vector<std::uint32_t> turned(plain.size(), 5u);
        PutUpright(test.transform, turned.data(), bufferWidth, bufferHeight, place, picture.data(),
                   stride, kernel);
        const auto differing = std::mismatch(turned.begin(), turned.end(), plain.begin());
        EXPECT_TRUE(differing.first == turned.end())
            << test.name << ", " << shape.width << "x" << shape.height << ", kernel "
            << static_cast<int>(kernel) << ": first differs at buffer pixel "
            << differing.first - turned.begin();
      }
      // The plain turn itself is the walk: a check of the reference the others are held to.
      const BufferWalk walk = WalkUpright(test.transform, bufferWidth, bufferHeight);
      const Corner last = BufferCorner(walk, place.x + shape.width - 1, place.y + shape.height - 1);
      EXPECT_EQ(plain[static_cast<std::size_t>(last.y) * bufferWidth + last.x],
                picture[stride * (shape.height - 1) + shape.width - 1])
          << test.name << ", " << shape.width << "x" << shape.height;
    }
  }
}

TEST(WaylandOutputTransform, ARectangleBeyondTheUprightPictureIsNotWritten) {
  std::vector<std::uint32_t> buffer(4 * 6, 7u);
  const std::vector<std::uint32_t> picture(6 * 4, 1u);
  PutUpright(OutputTransform::Turned90, buffer.data(), 4, 6, PixelRect{0, 0, 6, 5}, picture.data(),
             6);
  PutUpright(OutputTransform::Turned90, buffer.data(), 4, 6, PixelRect{-1, 0, 2, 2}, picture.data(),
             6);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 7u), 24);
}

TEST(WaylandOutputTransform, ATurnedCaptureIsCutToTheScreen) {
  // 4x6 in the output's orientation, 6x4 upright, at the screen's right edge: 3 columns fit.
  const std::vector<std::uint8_t> bytes = NumberedBuffer(4, 6, 16);
  std::vector<std::uint32_t> screen(5 * 4, 0u);
  PutCapture(OutputCapture{bytes.data(), 4, 6, 16, false, OutputTransform::Turned270},
             ScreenRect{2, 0, 6, 4}, screen.data(), 5, 4);
  // 270: the upright top-left pixel is the buffer's top-right one, the next to its right the
  // one below that.
  EXPECT_EQ(screen[2], Numbered({3, 0}));
  EXPECT_EQ(screen[4], Numbered({3, 2}));
  EXPECT_EQ(screen[3 * 5 + 2], Numbered({0, 0}));
  EXPECT_EQ(screen[1], 0u);
}

}  // namespace
}  // namespace layer
