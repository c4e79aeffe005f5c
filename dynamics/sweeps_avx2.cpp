// The vector sweeps with 256-bit AVX2 instructions, used where the processor
// has them. Only this file's own code is compiled for AVX2: it includes no
// header with inline code that other files could share (no FMA either: AVX2
// does not imply it, and -ffp-contract=off forbids contraction anyway).
#include <immintrin.h>

#include "core/constants.hpp"
#include "core/sweep_plan.hpp"
#include "dynamics/thresholds.hpp"

#pragma GCC push_options
#pragma GCC target("avx2")

namespace surge::sweeps_avx2 {
namespace {
constexpr int W = 4;
typedef double Vec __attribute__((vector_size(32)));
typedef long long Mask __attribute__((vector_size(32)));

inline Vec vsqrt(Vec x) {
  return (Vec)_mm256_sqrt_pd((__m256d)x);
}
inline int movemask(Mask m) {
  return _mm256_movemask_pd((__m256d)m);
}
inline bool any(Mask m) {
  return movemask(m) != 0;
}
inline bool all(Mask m) {
  return movemask(m) == (1 << W) - 1;
}
}  // namespace

#define KERNEL_NAME "avx2"
#include "dynamics/sweep_kernels.ipp"
#undef KERNEL_NAME

}  // namespace surge::sweeps_avx2

#pragma GCC pop_options
