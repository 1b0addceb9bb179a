// The fast forms of a snow run against its plain form: long runs on seeded draws, every class of
// threshold, runs given in parts of every shape, in place and from another buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cpu_features.h"
#include "engine/episode.h"
#include "engine/frame_set.h"
#include "engine/random_source.h"
#include "engine/snow.h"
#include "engine/snow_run.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/reference_engine.h"

namespace {

// Thresholds of each form: whole groups looked for (below 1024), blocks of draws walked (1024 to
// 32766), every pixel snow (32767); at the edges of each and inside.
const std::int32_t kThresholds[] = {0,     1,     700,   1023,  1024,  1025,  3000, 6000,
                                    16384, 24000, 30000, 32000, 32700, 32766, 32767};

// A run given in parts of these lengths, in order.
struct Shape {
  const char* name;
  std::vector<std::int32_t> parts;
};

std::vector<std::int32_t> Repeat(std::int32_t length, int times) {
  return std::vector<std::int32_t>(static_cast<std::size_t>(times), length);
}

// Part lengths from 1 to `longest`, from a fixed sequence, adding up to about `total`.
std::vector<std::int32_t> MixedParts(std::int32_t longest, std::int32_t total) {
  std::vector<std::int32_t> parts;
  std::uint32_t x = 2463534242u;
  for (std::int32_t sum = 0; sum < total;) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const std::int32_t length =
        1 + static_cast<std::int32_t>(x % static_cast<std::uint32_t>(longest));
    parts.push_back(length);
    sum += length;
  }
  return parts;
}

std::vector<Shape> Shapes() {
  std::vector<Shape> shapes = {
      {"one long part", {250000}},
      {"one-pixel parts", Repeat(1, 3000)},
      {"parts of two", Repeat(2, 3000)},
      {"parts around a block", {63, 64, 65, 127, 128, 129, 191, 1, 2, 1087, 1088, 1089, 64, 63}},
      {"parts around a pass", {1023, 1024, 1025, 2047, 2048, 2049, 5000, 4096, 4097}},
      {"short mixed parts", MixedParts(10, 20000)},
      {"long mixed parts", MixedParts(3000, 150000)},
  };
  return shapes;
}

// With each form of the pixel loops.
class SnowRunTest : public PixelLoopsTest {};

std::vector<Pixel> RandomPixels(std::size_t count, std::uint32_t seed) {
  std::vector<Pixel> pixels(count);
  std::uint32_t x = seed * 2654435761u + 7;
  for (Pixel& p : pixels) {
    x = x * 1664525u + 1013904223u;
    p = x;
  }
  return pixels;
}

// The pixels that a run in `parts` makes, and the generator's state after it: with the fast
// forms, or plainly.
struct Outcome {
  std::vector<Pixel> pixels;
  std::uint32_t state;
};

Outcome RunParts(const std::vector<std::int32_t>& parts, std::int32_t threshold, bool inPlace,
                 bool plain, std::uint32_t seed) {
  std::size_t count = 0;
  for (std::int32_t part : parts) count += static_cast<std::size_t>(part);
  const std::vector<Pixel> source = RandomPixels(count, seed);
  std::vector<Pixel> target = inPlace ? source : RandomPixels(count, seed + 1);
  RandomSeed(seed);
  {
    SnowRun run(threshold);
    std::size_t at = 0;
    for (std::int32_t part : parts) {
      const Pixel* from = inPlace ? target.data() + at : source.data() + at;
      if (plain) {
        run.PixelsOneByOne(from, target.data() + at, part);
      } else {
        run.Pixels(from, target.data() + at, part);
      }
      at += static_cast<std::size_t>(part);
    }
  }
  return {target, randomSource.state};
}

TEST_P(SnowRunTest, FastFormsMakeThePixelsAndDrawsOfThePlainForm) {
  std::uint32_t seed = 1;
  for (const Shape& shape : Shapes()) {
    for (std::int32_t threshold : kThresholds) {
      for (bool inPlace : {false, true}) {
        ++seed;
        const Outcome fast = RunParts(shape.parts, threshold, inPlace, false, seed);
        const Outcome plain = RunParts(shape.parts, threshold, inPlace, true, seed);
        const std::string what = std::string(shape.name) + ", threshold " +
                                 std::to_string(threshold) + (inPlace ? ", in place" : "");
        EXPECT_EQ(fast.state, plain.state) << what;
        ASSERT_EQ(fast.pixels.size(), plain.pixels.size());
        std::size_t firstDifference = 0;
        while (firstDifference < fast.pixels.size() &&
               fast.pixels[firstDifference] == plain.pixels[firstDifference]) {
          ++firstDifference;
        }
        EXPECT_EQ(firstDifference, fast.pixels.size()) << what << ": first different pixel";
      }
    }
  }
}

// Whole snow fills on tall screens against the one-draw-at-a-time reference: runs that wrap past
// the top row, and rows of one pixel.
TEST_P(SnowRunTest, LongFillsMatchTheReference) {
  const struct {
    std::int32_t width;
    std::int32_t height;
    std::int32_t fromRow;
    std::int32_t toRow;
  } fills[] = {{1, 60000, 41000, 39000},
               {1, 60000, 0, -1},
               {1000, 97, 90, 85},
               {641, 150, 149, 148},
               {64, 900, 500, 20}};
  for (const auto& fill : fills) {
    for (std::int32_t threshold : {1024, 9000, 16384, 31000, 32766}) {
      const std::string what = std::to_string(fill.width) + "x" + std::to_string(fill.height) +
                               " rows " + std::to_string(fill.fromRow) + " to " +
                               std::to_string(fill.toRow) + ", threshold " +
                               std::to_string(threshold);
      const std::size_t count = static_cast<std::size_t>(fill.width) * fill.height;
      const std::vector<Pixel> start = RandomPixels(count, static_cast<std::uint32_t>(threshold));
      std::vector<Pixel> pixels[2];
      std::uint32_t states[2];
      for (int engine = 0; engine < 2; ++engine) {
        MakeFrame(fill.width, fill.height);
        display_ = start;
        frameSet.display.pixels = display_.data();
        episode.snowThreshold = threshold;
        RandomSeed(static_cast<std::uint32_t>(fill.fromRow + threshold));
        if (engine == 0) {
          SnowFill(fill.fromRow, fill.toRow);
        } else {
          reference::SnowFill(fill.fromRow, fill.toRow);
        }
        pixels[engine] = display_;
        states[engine] = randomSource.state;
      }
      EXPECT_EQ(states[0], states[1]) << what;
      EXPECT_TRUE(pixels[0] == pixels[1]) << what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PixelLoops, SnowRunTest, ::testing::Values(true, false), PixelLoopsName);

}  // namespace
