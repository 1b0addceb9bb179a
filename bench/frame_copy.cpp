// The yardstick of bench/x11_cpu.sh: CPU seconds of one memcpy of a WIDTHxHEIGHT frame of 4-byte
// pixels, the best of a few copies between two buffers too large to stay in the caches.
// Usage: zorvan_frame_copy WIDTH HEIGHT
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zorvan_frame_copy WIDTH HEIGHT\n");
    return 2;
  }
  const long width = std::atol(argv[1]), height = std::atol(argv[2]);
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    std::fprintf(stderr, "zorvan_frame_copy: a size of 1 to 16384 pixels each way\n");
    return 2;
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint32_t> from(count, 0x01020304u), to(count, 0), other(count, 0);
  double best = 1e9;
  for (int round = 0; round < 9; ++round) {
    // Alternate targets so that no copy finds its target in the caches.
    std::vector<std::uint32_t>& target = round % 2 == 0 ? to : other;
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(target.data(), from.data(), count * sizeof(std::uint32_t));
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    if (target[count / 2] != from[count / 2]) return 1;
    best = std::min(best, taken.count());
  }
  std::printf("%.6f\n", best);
  return 0;
}
