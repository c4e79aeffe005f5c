// The planned sweeps for any x86-64: each 4-lane operation becomes two SSE2
// instructions.
#include <emmintrin.h>

#include "core/constants.hpp"
#include "core/thresholds.hpp"
#include "dynamics/eddy_viscosity.hpp"
#include "dynamics/sea_level.hpp"
#include "dynamics/sweep_view.hpp"
#include "dynamics/u_momentum.hpp"
#include "dynamics/v_momentum.hpp"

namespace surge::sweeps_sse2 {
namespace {
constexpr int W = 4;
typedef double Vec __attribute__((vector_size(32)));
typedef long long Mask __attribute__((vector_size(32)));

inline Vec vsqrt(Vec x) {
  const __m128d lo = _mm_sqrt_pd(__builtin_shufflevector(x, x, 0, 1));
  const __m128d hi = _mm_sqrt_pd(__builtin_shufflevector(x, x, 2, 3));
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
}
inline int movemask(Mask m) {
  return _mm_movemask_pd((__m128d)__builtin_shufflevector(m, m, 0, 1)) |
         _mm_movemask_pd((__m128d)__builtin_shufflevector(m, m, 2, 3)) << 2;
}
inline bool any(Mask m) {
  return movemask(m) != 0;
}
inline bool all(Mask m) {
  return movemask(m) == 15;
}
}  // namespace

#define KERNEL_NAME "sse2"
#include "dynamics/sweep_kernels.ipp"

// The flooding scheme's sweeps two points at a time, in SSE2's own
// registers: its blends keep many values live, which four-lane vectors
// would spill.
namespace flooding {
namespace {
constexpr int W = 2;
typedef double Vec __attribute__((vector_size(16)));
typedef long long Mask __attribute__((vector_size(16)));
inline Vec vsqrt(Vec x) {
  return (Vec)_mm_sqrt_pd((__m128d)x);
}
inline int movemask(Mask m) {
  return _mm_movemask_pd((__m128d)m);
}
inline bool any(Mask m) {
  return movemask(m) != 0;
}
inline Vec load(const double* p) {
  return (Vec)_mm_loadu_pd(p);
}
inline void store(double* p, Vec v) {
  _mm_storeu_pd(p, (__m128d)v);
}
inline Mask lanes(unsigned bits) {
  return Mask{bits & 1u ? -1LL : 0LL, bits & 2u ? -1LL : 0LL};
}
}  // namespace
#include "dynamics/flooding_sweeps.ipp"
}  // namespace flooding
#undef KERNEL_NAME

}  // namespace surge::sweeps_sse2
