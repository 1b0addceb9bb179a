// The processor's features, asked once.
#include "engine/cpu_features.h"

namespace {

// Joins a processor check, made on the first call and kept, with a switch that can withhold the
// AVX2 forms but not force them.
bool ProcessorHasAvx2() {
  static const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  }();
  return hasAvx2;
}

bool avx2Allowed = true;

}  // namespace

bool CpuHasAvx2() {
  return avx2Allowed && ProcessorHasAvx2();
}

void CpuAllowAvx2(bool allowed) {
  avx2Allowed = allowed;
}
