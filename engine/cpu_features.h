// What the processor offers beyond the baseline of the build, asked once. The pixel loops have a
// second form compiled for AVX2 and run it where the processor has AVX2; both forms compute the
// same values.
#pragma once

// True where the AVX2 forms may run: the processor has AVX2 and they are allowed.
bool CpuHasAvx2();

// For tests: allow or forbid the AVX2 forms (allowed from the start), so that both forms of
// every loop can be checked on one machine.
void CpuAllowAvx2(bool allowed);

// Marks a function compiled for AVX2; it may only run where CpuHasAvx2() is true.
#define ZORVAN_TARGET_AVX2 __attribute__((target("avx2")))

// A loop body shared by both forms: always inlined, so that each form compiles it for its own
// target.
#define ZORVAN_ALWAYS_INLINE __attribute__((always_inline)) inline
