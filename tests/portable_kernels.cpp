// Linked with app/main.cpp into surge-portable: the program with the vector
// sweeps held to the portable SSE2 kernels, so the regression test can check
// that path against the stored sums as well.
#include "dynamics/sweeps.hpp"

namespace {
const bool portable = (surge::set_kernel_path(surge::KernelPath::portable), true);
}
