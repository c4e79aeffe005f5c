#include "dynamics/u_momentum.hpp"

#include "core/friction_alarm.hpp"
#include "core/model_state.hpp"

namespace surge {

void u_momentum_scalar(const SweepView& v, int j0, int j1) {
  for (int J = j0; J <= j1; ++J)
    for (int I = 3; I <= v.NX - 2; ++I) {
      const ScalarPoint at = point(I, J);
      if (!u_point_wet(at, v.H)) {
        v.UNEW[at.p] = 0.0;
        continue;
      }
      const MomentumTerms<double> t = u_terms(at, v);
      v.TAUXU[at.p] = u_wind_stress(at, v);
      double FRIC;
      const double un = u_new(at, v, t, v.TAUXU[at.p] / t.HM, FRIC);
      // One-sided: only a large positive friction raises the alarm.
      if (FRIC > FRIC_ALARM) v.alarm->raise(*v.state, I, J, FRIC);
      v.UNEW[at.p] = un;
    }
}

void u_edge_copies(ModelState& s) {
  const int NX = s.NX, NY = s.NY;
  const Field& H = s.H;
  Field& UNEW = s.UNEW;
  for (int J = 2; J <= NY - 2; ++J) {
    if (at_least(H(1, J), MOMENTUM_WET)) UNEW(2, J) = UNEW(3, J);
    if (at_least(H(NX - 1, J), MOMENTUM_WET)) UNEW(NX - 1, J) = UNEW(NX - 2, J);
  }
  for (int I = 2; I <= NX - 1; ++I) {
    if (at_least(H(I, 1), MOMENTUM_WET) && at_least(H(I - 1, 1), SOUTH_NEIGHBOUR)) UNEW(I, 1) = UNEW(I, 2);
    if (at_least(H(I, NY - 1), MOMENTUM_WET) && at_least(H(I - 1, NY - 1), MOMENTUM_WET))
      UNEW(I, NY - 1) = UNEW(I, NY - 2);
  }
}

}  // namespace surge
