// The processor's features, asked once.
#include "engine/cpu_features.h"

bool CpuHasAvx2() {
  static const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return hasAvx2;
}
