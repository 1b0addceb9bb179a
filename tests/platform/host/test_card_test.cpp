// The built-in test card at any size, and the variety of colour that the effects need.
#include "platform/host/pictures/picture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(TestCard, DrawsAtAnySize) {
  const struct {
    int width, height;
  } sizes[] = {{1, 1},    {2, 2},     {7, 3},      {3, 7},       {1, 720},
               {1280, 1}, {480, 270}, {1280, 720}, {1920, 1080}, {641, 479}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const Picture card = MakeTestCard(size.width, size.height);
    EXPECT_EQ(card.width, size.width);
    EXPECT_EQ(card.height, size.height);
    ASSERT_EQ(card.pixels.size(), static_cast<std::size_t>(size.width) * size.height);
    for (std::uint32_t pixel : card.pixels) ASSERT_EQ(pixel & 0xff000000u, 0u);
  }
}

TEST(TestCard, NoSizeGivesAnEmptyPicture) {
  for (const auto& size : {std::pair<int, int>{0, 5}, {5, 0}, {-3, 4}}) {
    const Picture card = MakeTestCard(size.first, size.second);
    EXPECT_TRUE(card.pixels.empty());
    EXPECT_EQ(static_cast<long long>(card.width) * card.height, 0);
  }
}

TEST(TestCard, FullSizeCardHasTheBarsAndManyColours) {
  const Picture card = MakeTestCard(1280, 720);
  const std::set<std::uint32_t> colours(card.pixels.begin(), card.pixels.end());
  EXPECT_GT(colours.size(), 256u);
  for (std::uint32_t bar :
       {0xffffffu, 0xffff00u, 0x00ffffu, 0x00ff00u, 0xff00ffu, 0xff0000u, 0x0000ffu, 0x000000u}) {
    EXPECT_EQ(colours.count(bar), 1u) << std::hex << bar;
  }
  // Every gray level of the ramp, so that posterizing shows its three steps.
  for (std::uint32_t level = 0; level < 256; ++level) {
    EXPECT_EQ(colours.count(level * 0x010101u), 1u) << level;
  }
}

// Mirroring the card left to right or top to bottom must change it: folds and rolls show.
TEST(TestCard, IsNeitherLeftRightNorTopBottomSymmetric) {
  const int width = 480, height = 270;
  const Picture card = MakeTestCard(width, height);
  auto at = [&](int x, int y) { return card.pixels[static_cast<std::size_t>(y) * width + x]; };
  int leftRight = 0, topBottom = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      leftRight += at(x, y) != at(width - 1 - x, y);
      topBottom += at(x, y) != at(x, height - 1 - y);
    }
  }
  EXPECT_GT(leftRight, width * height / 4);
  EXPECT_GT(topBottom, width * height / 4);
}

}  // namespace
