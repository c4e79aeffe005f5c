// The flooding scheme's sweeps point by point: the scalar path.
#include <cmath>
#include <cstdint>

#include "core/computed_points.hpp"
#include "dynamics/flooding_view.hpp"
#include "dynamics/point.hpp"
#include "dynamics/sea_level.hpp"
#include "dynamics/u_momentum.hpp"
#include "dynamics/v_momentum.hpp"

namespace surge::flooding_scalar {
namespace {
// One lane: a Vec is a single double, a Mask a single bool.
constexpr int W = 1;
using Vec = double;
using Mask = bool;
inline double vsqrt(double x) {
  return std::sqrt(x);
}
inline double load(const double* p) {
  return *p;
}
inline void store(double* p, double v) {
  *p = v;
}
// Only bit 0 counts, the one lane's: 2 gives false, 3 gives true.
inline bool lanes(unsigned bits) {
  return (bits & 1u) != 0;
}
inline bool any(bool m) {
  return m;
}
// The lane's truth in bit 0, so lanes(movemask(m)) gives m back.
inline int movemask(bool m) {
  return m ? 1 : 0;
}
}  // namespace

// Included inside this namespace, the sweeps' text finds the one-lane types and helpers above.
#define KERNEL_NAME "scalar"
#include "dynamics/flooding_sweeps.ipp"
#undef KERNEL_NAME

}  // namespace surge::flooding_scalar
