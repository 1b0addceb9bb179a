// The X11 backend's screen read on a real X server, through shared memory and over the
// connection: every pixel of the rectangle asked for is written, the screen's where it has one
// and black beyond its edges, across the bands that the read goes in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/layer/x11/x11_backend.h"

// Xlib after GoogleTest and the layer: its macros (None, Expose) would break their headers.
#include <X11/Xutil.h>

#include "tests/support/x11_test_support.h"

namespace {

// Larger than one band through shared memory (a million pixels) and many over the connection.
constexpr int kWidth = 1600, kHeight = 1200;

std::uint32_t PixelAt(int x, int y) {
  return (static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u) &
         0x00FFFFFFu;
}

struct Read {
  const char* name;
  int x, y, width, height;
};

class ScreenReadOnX : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (x11test::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    x11test::XServer::Options options;
    options.sharedMemory = GetParam();
    std::string error;
    ASSERT_TRUE(server_.Start(kWidth, kHeight, error, options)) << error;
    // The root shows a picture whose pixels all differ.
    Display* display = server_.display();
    XImage* image = XCreateImage(display, DefaultVisual(display, 0), 24, ZPixmap, 0, nullptr,
                                 kWidth, kHeight, 32, 0);
    ASSERT_NE(image, nullptr);
    std::vector<char> pixels(static_cast<std::size_t>(image->bytes_per_line) * kHeight);
    image->data = pixels.data();
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) XPutPixel(image, x, y, PixelAt(x, y));
    }
    XPutImage(display, server_.root(), DefaultGC(display, 0), image, 0, 0, 0, 0, kWidth, kHeight);
    XSync(display, False);
    image->data = nullptr;
    XDestroyImage(image);
    backend_ = layer::X11Backend::Open(server_.name(), {"zorvan-test", "ZorvanTest"}, error);
    ASSERT_NE(backend_, nullptr) << error;
  }

  x11test::XServer server_;
  std::unique_ptr<layer::X11Backend> backend_;
};

TEST_P(ScreenReadOnX, WritesEveryPixelTheScreensWithinItAndBlackBeyond) {
  ASSERT_EQ(backend_->UsesSharedMemory(), GetParam());
  const Read reads[] = {
      {"the whole screen", 0, 0, kWidth, kHeight},
      {"across the right and bottom edges", kWidth - 30, kHeight - 20, 100, 60},
      {"across the left and top edges", -25, -15, 70, 1100},
      {"beyond the screen", kWidth + 5, 0, 10, 10},
  };
  for (const Read& read : reads) {
    SCOPED_TRACE(read.name);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(read.width) * read.height, 0xDEADBEEFu);
    backend_->ReadScreen(read.x, read.y, read.width, read.height, out.data());
    int wrong = 0;
    for (int row = 0; row < read.height; ++row) {
      for (int column = 0; column < read.width; ++column) {
        const int x = read.x + column, y = read.y + row;
        const bool on = x >= 0 && y >= 0 && x < kWidth && y < kHeight;
        const std::uint32_t expected = on ? PixelAt(x, y) : 0u;
        if (out[static_cast<std::size_t>(row) * read.width + column] != expected) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, ScreenReadOnX, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "shared_memory" : "over_the_connection";
                         });

}  // namespace
