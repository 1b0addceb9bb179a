// The layer's current backend, and the pause of a backend on the real clock.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/layer/backend.h"

namespace layer {
namespace {
Backend* current = nullptr;
}  // namespace

void PauseThread(std::int64_t milliseconds) {
  if (milliseconds <= 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

void SetBackend(Backend* backend) {
  current = backend;
}

Backend& CurrentBackend() {
  if (current == nullptr) {
    std::fprintf(stderr, "zorvan: no display backend was set\n");
    std::abort();
  }
  return *current;
}

}  // namespace layer
