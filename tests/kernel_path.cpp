// Linked with app/main.cpp into surge-scalar, surge-sse2 and surge-avx2: the
// program held to one kernel path (SURGE_KERNEL_PATH), so the regression test
// can check every path against the stored sums. Exits with 77 (a skipped
// test) where the processor lacks the path.
#include <cstdio>
#include <cstdlib>

#include "dynamics/dynamics.hpp"

namespace {
const bool chosen = [] {
  constexpr surge::KernelPath path = surge::KernelPath::SURGE_KERNEL_PATH;
  if (!surge::kernel_path_available(path)) {
    std::fprintf(stderr, "this processor has no %s\n", surge::kernel_path_name(path));
    std::exit(77);
  }
  surge::set_default_kernel_path(path);
  return true;
}();
}  // namespace
