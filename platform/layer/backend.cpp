// The layer's current backend, and a fresh start for tests.
#include <cstdio>
#include <cstdlib>

#include "platform/layer/objects.h"
#include "platform/layer/testing.h"

namespace layer {
namespace {
Backend* current = nullptr;
}  // namespace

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

namespace testing {
void Reset() {
  ResetObjects();
  ResetGdi();
  ResetUser();
}
}  // namespace testing

}  // namespace layer
