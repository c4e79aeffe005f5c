/*
 * Steps the U velocity point by point over a band of rows and copies values to the edge points
 * within the new field. The copies take values from that field, so the sweep of their source
 * points comes first. A separate pass forms the flooding statuses from the sea level.
 */
#include "dynamics/u_momentum.hpp"

#include <cmath>

#include "core/computed_points.hpp"
#include "core/friction_alarm.hpp"
#include "core/model_state.hpp"
#include "dynamics/friction.hpp"
#include "dynamics/sea_level.hpp"
#include "dynamics/sweep_plan.hpp"

namespace surge {

void u_momentum_scalar(const SweepView& v, int j0, int j1) {
  const FieldDepth depth{v.H, v.stride};
  const SweepRange range = u_sweep(v.NX, v.NY);
  for (int J = j0; J <= j1; ++J)
    for (int I = range.i0; I <= range.i1; ++I) {
      const ScalarPoint at = point(v, I, J);
      if (!u_point_wet(depth, I, J)) {
        // A dry point gets zero velocity and keeps its old TAUXU.
        v.UNEW[at.p] = 0.0;
        continue;
      }
      const MomentumTerms<double> t = u_terms(at, v);
      // Stored before u_new, which takes this stress divided by the depth term HM.
      v.TAUXU[at.p] = u_wind_stress(at, v);
      double FRIC;
      const double un = u_new(at, v, t, v.TAUXU[at.p] / t.HM, FRIC);
      // One-sided: only a large positive friction raises the alarm.
      if (FRIC > FRIC_ALARM) v.alarm->raise(*v.state, I, J, FRIC);
      v.UNEW[at.p] = un;
    }
}

void flooding_point_statuses(const ModelState& s, FloodingWork& w) {
  // The pass reads the sea level and writes w alone.
  SweepView state = read_only_view(s);
  // The cast only fits the view's non-const pointer; s must stay unwritten.
  state.ETA = const_cast<double*>(s.ETA.data());
  flooding_scalar::FLOODING_KERNELS.statuses(flooding_view(state, s, w), 2, s.NY - 2);
}

void u_edge_copies(ModelState& s, int j0, int j1) {
  u_edge_copies_in(s.UNEW, s, j0, j1);
}

// From s come only the depths and grid size, so UNEW may be a field other than s.UNEW.
void u_edge_copies_in(Field& UNEW, const ModelState& s, int j0, int j1) {
  for_u_edge_copies(depth_of(s.H), s.NX, s.NY, j0, j1,
                    [&UNEW](int ti, int tj, int fi, int fj) { UNEW(ti, tj) = UNEW(fi, fj); });
}

}  // namespace surge
