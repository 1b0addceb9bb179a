// The tests' wait for a condition, on the monotonic clock.
#include "tests/support/eventually.h"

#include <chrono>
#include <thread>

bool Eventually(int milliseconds, const std::function<bool()>& condition) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
