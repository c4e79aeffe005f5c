#include "dynamics/v_momentum.hpp"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/computed_points.hpp"
#include "core/model_state.hpp"
#include "dynamics/friction.hpp"
#include "dynamics/sea_level.hpp"

namespace surge {

void v_momentum_scalar(const SweepView& v, int j0, int j1) {
  const FieldDepth depth{v.H, v.stride};
  const SweepRange range = v_sweep(v.NX, v.NY);
  for (int J = j0; J <= j1; ++J)
    for (int I = range.i0; I <= range.i1; ++I) {
      const ScalarPoint at = point(v, I, J);
      if (!v_point_wet(depth, I, J)) {
        v.VNEW[at.p] = 0.0;
        continue;
      }
      const MomentumTerms<double> t = v_terms(at, v);
      v.TAUYV[at.p] = v_wind_stress(at, v);
      v.VNEW[at.p] = v_new(at, v, t, v.TAUYV[at.p] / t.HM);
    }
}

void v_edge_copies(ModelState& s, int j0, int j1) {
  v_edge_copies_in(s.VNEW, s, j0, j1);
}

void v_edge_copies_in(Field& VNEW, const ModelState& s, int j0, int j1) {
  for_v_edge_copies(depth_of(s.H), s.NX, s.NY, j0, j1,
                    [&VNEW](int ti, int tj, int fi, int fj) { VNEW(ti, tj) = VNEW(fi, fj); });
}

// V = VNEW and U = UNEW over I = 1..NX-1, J = 1..NY-1, a row at a time.
void commit_by_copy(ModelState& s) {
  commit_rows_by_copy(s, 2, s.NY - 2);
}

void commit_rows_by_copy(ModelState& s, int j0, int j1) {
  const auto row = static_cast<std::size_t>(s.NX - 1) * sizeof(double);
  for (int J = j0 == 2 ? 1 : j0, last = j1 == s.NY - 2 ? s.NY - 1 : j1; J <= last; ++J) {
    std::memcpy(&s.V(1, J), &s.VNEW(1, J), row);
    std::memcpy(&s.U(1, J), &s.UNEW(1, J), row);
  }
}

// The points a step writes in UNEW (VNEW) depend on the depths only, so they
// are the same on every step, and the step writes each of them before it
// reads it. Every other point keeps its value for ever, and there U and UNEW
// agree (0.0 from start-up on; see static_fields), so the exchange gives U
// and V the values of the copy everywhere. UNEW and VNEW then hold the
// velocities of the step before, where a copy would hold those of this step;
// nothing reads them there before the next step writes them anew.
void commit_by_exchange(ModelState& s) {
  std::swap(s.U, s.UNEW);
  std::swap(s.V, s.VNEW);
}

}  // namespace surge
