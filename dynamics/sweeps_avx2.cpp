// The planned sweeps with 256-bit AVX2 instructions, used where the processor
// has them. The build compiles this file alone with -mavx2 (no FMA: AVX2 does
// not imply it, and -ffp-contract=off forbids contraction anyway). Whatever
// it defines has internal linkage, so no AVX2 copy of shared inline code can
// reach the other paths; the test
// kernel_paths.avx2_object_exports_no_inline_code checks that.
#include <immintrin.h>

#include "core/constants.hpp"
#include "core/thresholds.hpp"
#include "dynamics/eddy_viscosity.hpp"
#include "dynamics/sea_level.hpp"
#include "dynamics/sweep_view.hpp"
#include "dynamics/u_momentum.hpp"
#include "dynamics/v_momentum.hpp"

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
// The flooding scheme's sweeps on the same vectors.
#include "dynamics/flooding_sweeps.ipp"
#undef KERNEL_NAME

}  // namespace surge::sweeps_avx2
