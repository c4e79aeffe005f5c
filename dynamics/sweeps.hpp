#pragma once

#include "core/model_state.hpp"
#include "core/sweep_plan.hpp"

// The vector sweeps of the dynamics phases and the choice among their
// instruction sets. Every set gives the same bytes; AVX2 is taken where the
// processor has it, SSE2 (any x86-64) otherwise.
namespace surge {

namespace sweeps_portable {
extern const SweepKernels KERNELS;
}
namespace sweeps_avx2 {
extern const SweepKernels KERNELS;
}

enum class KernelPath { best, portable };

// The kernels in use: the best the processor supports, unless a test has
// asked for the portable ones.
const SweepKernels& sweep_kernels();
void set_kernel_path(KernelPath path);

// The view of the state for one phase, without plans.
SweepView sweep_view(ModelState& s);

// Builds the static structure of s unless it has been built.
void ensure_static_structure(ModelState& s);

}  // namespace surge
