// What the processor offers beyond the baseline of the build, asked once, and the one way a
// pixel loop picks between its form for the baseline and its form for AVX2. Both forms of a loop
// compute the same values.
#pragma once

#include <utility>

// True where the AVX2 forms may run: the processor has AVX2 with BMI1, BMI2 and POPCNT (which
// every AVX2 processor has), and they are allowed.
bool CpuHasAvx2();

// For tests: allow or forbid the AVX2 forms (allowed from the start), so that both forms of
// every loop can be checked on one machine.
void CpuAllowAvx2(bool allowed);

// Marks a function compiled for AVX2 and the bit instructions that come with it; it may only run
// where CpuHasAvx2() is true.
#define ZORVAN_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

// A loop body shared by both forms: always inlined, so that each form compiles it for its own
// target.
#define ZORVAN_ALWAYS_INLINE __attribute__((always_inline)) inline

// Runs Forms::Avx2 where the processor allows it, else Forms::Baseline, with the same arguments.
// Forms is a type with the two as static functions: hand-written ones, or OneBody's.
template <typename Forms, typename... Args>
ZORVAN_ALWAYS_INLINE auto RunBestForm(Args&&... args) {
  if (CpuHasAvx2()) return Forms::Avx2(std::forward<Args>(args)...);
  return Forms::Baseline(std::forward<Args>(args)...);
}

// The two forms of one body, Body::Run (marked ZORVAN_ALWAYS_INLINE), which the compiler
// vectorises for each target.
template <typename Body>
struct OneBody {
  template <typename... Args>
  static auto Baseline(Args... args) {
    return Body::Run(args...);
  }
  template <typename... Args>
  ZORVAN_TARGET_AVX2 static auto Avx2(Args... args) {
    return Body::Run(args...);
  }
};
