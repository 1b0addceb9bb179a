// A frame set over plain memory, a fresh episode and scripted or seeded draws, for engine tests;
// the same run with each form of the pixel loops.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/cpu_features.h"
#include "engine/episode.h"
#include "engine/frame_set.h"
#include "engine/random_source.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    episode = Episode{};
    RandomClearScript();
    RandomSeed(1);
  }

  void TearDown() override {
    RandomClearScript();
    frameSet.width = 0;
    frameSet.height = 0;
    frameSet.snapshot.pixels = nullptr;
    frameSet.work.pixels = nullptr;
    frameSet.display.pixels = nullptr;
  }

  // Buffers of width x height pixels; the snapshot holds `snapshotFill`, the others 0.
  void MakeFrame(std::int32_t width, std::int32_t height, Pixel snapshotFill = 0) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    snapshot_.assign(count, snapshotFill);
    work_.assign(count, 0);
    display_.assign(count, 0);
    frameSet.width = width;
    frameSet.height = height;
    frameSet.snapshot.pixels = snapshot_.data();
    frameSet.work.pixels = work_.data();
    frameSet.display.pixels = display_.data();
  }

  // The next draws come from `draws`, then from the generator.
  void Script(std::vector<int> draws) {
    script_ = std::move(draws);
    RandomSetScript(script_);
  }

  std::size_t Draws() const { return RandomDrawsSinceScript(); }

  // Row r of a buffer, as a vector.
  static std::vector<Pixel> Row(const std::vector<Pixel>& buffer, std::int32_t row) {
    const std::int32_t width = frameSet.width;
    return std::vector<Pixel>(buffer.begin() + row * width, buffer.begin() + (row + 1) * width);
  }

  // Every pixel of a buffer distinct: the pixel's index, with a fourth byte of its own.
  static void FillWithIndices(std::vector<Pixel>& buffer, Pixel fourthByte = 0x5A000000u) {
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      buffer[i] = fourthByte | static_cast<Pixel>(i & 0xFFFFFF);
    }
  }

  std::vector<Pixel> snapshot_;
  std::vector<Pixel> work_;
  std::vector<Pixel> display_;
  std::vector<int> script_;
};

// An engine test run once with the AVX2 forms of the pixel loops (where the processor has them)
// and once with the baseline forms: instantiated with ::testing::Values(true, false) and named by
// PixelLoopsName.
class PixelLoopsTest : public EngineTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    CpuAllowAvx2(GetParam());
  }

  void TearDown() override {
    CpuAllowAvx2(true);
    EngineTest::TearDown();
  }
};

inline std::string PixelLoopsName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Avx2" : "Baseline";
}

inline Pixel Rgb(int red, int green, int blue, int fourth = 0) {
  return static_cast<Pixel>(fourth) << 24 | static_cast<Pixel>(red) << 16 |
         static_cast<Pixel>(green) << 8 | static_cast<Pixel>(blue);
}
inline int RedOf(Pixel p) {
  return (p >> 16) & 0xFF;
}
inline int GreenOf(Pixel p) {
  return (p >> 8) & 0xFF;
}
inline int BlueOf(Pixel p) {
  return p & 0xFF;
}
inline int FourthOf(Pixel p) {
  return (p >> 24) & 0xFF;
}
inline Pixel GrayPixel(int level, int fourth) {
  return Rgb(level, level, level, fourth);
}
