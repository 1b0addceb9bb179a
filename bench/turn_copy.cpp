// What the quarter turn of a Wayland output costs beside a memcpy of its frame: milliseconds of
// each way of turning (the plain one, four by four, eight by eight where the processor has
// them) and of a memcpy, the best and the median of 60 runs between page-aligned buffers too many
// to stay in the caches, as a frame is turned into a wl_shm buffer.
// Usage: zorvan_turn_copy WIDTH HEIGHT (the output's mode; its upright picture is HEIGHTxWIDTH)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/layer/wayland/wayland_output_transform.h"

namespace {

struct Freed {
  void operator()(std::uint32_t* pixels) const { std::free(pixels); }
};
using Pixels = std::unique_ptr<std::uint32_t[], Freed>;

Pixels PageAligned(std::size_t count) {
  const std::size_t bytes = (count * sizeof(std::uint32_t) + 4095) / 4096 * 4096;
  Pixels pixels(static_cast<std::uint32_t*>(std::aligned_alloc(4096, bytes)));
  if (pixels) std::fill(pixels.get(), pixels.get() + count, 0x01020304u);
  return pixels;
}

void Report(const char* name, const std::function<void(int)>& run) {
  std::vector<double> taken;
  for (int round = 0; round < 60; ++round) {
    const auto start = std::chrono::steady_clock::now();
    run(round);
    const std::chrono::duration<double, std::milli> time = std::chrono::steady_clock::now() - start;
    taken.push_back(time.count());
  }
  std::sort(taken.begin(), taken.end());
  std::printf("%-22s %8.3f %8.3f\n", name, taken.front(), taken[taken.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zorvan_turn_copy WIDTH HEIGHT\n");
    return 2;
  }
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    std::fprintf(stderr, "zorvan_turn_copy: a size of 1 to 16384 pixels each way\n");
    return 2;
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  constexpr int kBuffers = 6;
  std::vector<Pixels> from, to;
  for (int index = 0; index < kBuffers; ++index) {
    from.push_back(PageAligned(count));
    to.push_back(PageAligned(count));
    if (!from.back() || !to.back()) {
      std::fprintf(stderr, "zorvan_turn_copy: out of memory\n");
      return 1;
    }
  }
  const layer::PixelRect upright{0, 0, height, width};
  std::printf("%-22s %8s %8s\n", "ms per frame", "best", "median");
  Report("memcpy", [&](int round) {
    std::memcpy(to[round % kBuffers].get(), from[round % kBuffers].get(), count * 4);
  });
  const struct {
    const char* name;
    layer::TurnKernel kernel;
  } kernels[] = {{"plain", layer::TurnKernel::Plain},
                 {"4x4 (SSE2)", layer::TurnKernel::Sse2},
                 {"8x8 (AVX2)", layer::TurnKernel::Avx2}};
  for (const auto& way : kernels) {
    if (!layer::HasTurnKernel(way.kernel)) continue;
    for (const auto transform :
         {layer::OutputTransform::Turned90, layer::OutputTransform::Turned270}) {
      char name[64];
      std::snprintf(name, sizeof name, "%s %s", way.name,
                    transform == layer::OutputTransform::Turned90 ? "90" : "270");
      Report(name, [&](int round) {
        layer::PutUpright(transform, to[round % kBuffers].get(), width, height, upright,
                          from[round % kBuffers].get(), static_cast<std::size_t>(height),
                          way.kernel);
      });
    }
  }
  return 0;
}
