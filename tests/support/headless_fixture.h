// A fresh layer over a small headless screen for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/layer/headless/headless_backend.h"
#include "platform/layer/layer.h"
#include "platform/layer/testing.h"

// The screen pixel in column x, row y (from the top): distinct in every pixel, fourth byte set
// so that tests see the capture clear it.
inline std::uint32_t ScreenPixel(int x, int y) {
  return 0xAB000000u | (static_cast<std::uint32_t>(y) << 16) |
         (static_cast<std::uint32_t>(x) << 8) | 0x5Au;
}

class HeadlessTest : public ::testing::Test {
 protected:
  void StartScreen(int width, int height) {
    layer::testing::Reset();
    std::vector<std::uint32_t> screen(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        screen[static_cast<std::size_t>(y) * width + x] = ScreenPixel(x, y);
    }
    backend = std::make_unique<layer::HeadlessBackend>(width, height, std::move(screen));
    layer::SetBackend(backend.get());
  }
  void SetUp() override { StartScreen(16, 12); }
  void TearDown() override {
    layer::testing::Reset();
    layer::SetCalendarTime(std::nullopt);
    layer::SetBackend(nullptr);
  }

  std::unique_ptr<layer::HeadlessBackend> backend;
};
