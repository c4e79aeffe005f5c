#include <cmath>

#include "dynamics/direct_parts.hpp"
#include "dynamics/phases.hpp"

namespace surge {

namespace {
// Drag law CDA = (0.63 + 0.066 W) 1e-3 times the air-to-water density ratio.
constexpr double DRAG_SLOPE = 0.06599999964237213;     // 0.066 single
constexpr double DRAG_INTERCEPT = 0.6299999952316284;  // 0.63 single
constexpr double AIR_WATER = 0.0011707317316904664;    // 0.0011707317 single (1.2 / 1025)
constexpr double DRAG_SCALE = 1000.0;
static_assert(DRAG_SLOPE == static_cast<double>(0.066f));
static_assert(DRAG_INTERCEPT == static_cast<double>(0.63f));
static_assert(AIR_WATER == static_cast<double>(0.0011707317f));

// The uniform wind that replaces the file winds every step.
constexpr double WIND_X = 0.0;
constexpr double WIND_Y = -2.0;  // 2 m/s toward the south
}  // namespace

// Drag coefficient from the wind as it stands, then the uniform wind and the
// kinematic stress it gives. The points are independent.
bool wind_stress_passes(ModelState& s) {
  const int NX = s.NX, NY = s.NY;
  Field& UW = s.UW;
  Field& VW = s.VW;
  Field& WSPD = s.WSPD;
  Field& CDA = s.CDA;

  bool uniform = true;
  for (int J = 1; J <= NY - 1; ++J)
    for (int I = 1; I <= NX - 1; ++I) {
      uniform = uniform && UW(I, J) == WIND_X && VW(I, J) == WIND_Y;
      WSPD(I, J) = std::sqrt(VW(I, J) * VW(I, J) + UW(I, J) * UW(I, J));
      CDA(I, J) = ((WSPD(I, J) * DRAG_SLOPE + DRAG_INTERCEPT) * AIR_WATER) / DRAG_SCALE;
    }

  for (int J = 1; J <= NY - 1; ++J)
    for (int I = 1; I <= NX - 1; ++I) {
      VW(I, J) = WIND_Y;
      UW(I, J) = WIND_X;
      const double speed = std::sqrt(VW(I, J) * VW(I, J) + UW(I, J) * UW(I, J));
      s.TAUX(I, J) = speed * (CDA(I, J) * UW(I, J));
      s.TAUY(I, J) = speed * (CDA(I, J) * VW(I, J));
    }
  return uniform;
}

// The outputs depend only on the wind at the start of the pass, and the pass
// leaves the uniform wind behind. So once a pass has started from the
// uniform wind (the second step on), every later pass would write exactly
// what is there: the wind is steady and the phase does nothing more.
void wind_stress(ModelState& s) {
  StaticStructure& st = s.statics;
  if (st.wind_steady) return;
  st.wind_steady = wind_stress_passes(s);
  st.u_wind_kept = st.v_wind_kept = false;
}

}  // namespace surge
