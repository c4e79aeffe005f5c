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
  const FieldDepth depth{v.H};
  const SweepRange range = v_sweep(v.NX, v.NY);
  for (int J = j0; J <= j1; ++J)
    for (int I = range.i0; I <= range.i1; ++I) {
      const ScalarPoint at = point(I, J);
      if (!v_point_wet(depth, I, J)) {
        v.VNEW[at.p] = 0.0;
        continue;
      }
      const MomentumTerms<double> t = v_terms(at, v);
      v.TAUYV[at.p] = v_wind_stress(at, v);
      v.VNEW[at.p] = v_new(at, v, t, v.TAUYV[at.p] / t.HM);
    }
}

void v_momentum_flooding(ModelState& s, const FloodingWork& w, int j0, int j1) {
  const double MSL = s.MSL, DRYD = s.DRYD, DT = s.DT;
  const auto status = [&](int i, int j) { return w.v_wet[static_cast<std::size_t>(Field::offset(i, j))]; };
  const auto wet = [&](int i, int j) { return wet_now(status(i, j)); };
  const Field &U = s.U, &V = s.V, &ETA = s.ETA, &H = s.H, &DX = s.DX, &DY = s.DY, &PA = s.PA;
  const SweepRange range = v_sweep(s.NX, s.NY);
  for (int J = j0 < range.j0 ? range.j0 : j0; J <= j1; ++J)
    for (int I = range.i0; I <= range.i1; ++I) {
      if (!wet(I, J)) {
        s.VNEW(I, J) = 0.0;
        continue;
      }
      const auto wet_v = [&](int i, int j) { return wet(i, j) ? V(i, j) : 0.0; };
      const double v = newly_wet(status(I, J))
                           ? wetting_velocity(ETA(I, J - 1), ETA(I, J), wet_v(I, J - 1), wet_v(I, J + 1))
                           : V(I, J);
      const auto seen = [&](int i, int j) { return wet(i, j) ? V(i, j) : v; };
      const double UBAR = (U(I, J) + U(I + 1, J) + U(I, J - 1) + U(I + 1, J - 1)) * 0.25;
      const double h = flooding_point_depth(total_depth(H(I, J - 1), MSL, ETA(I, J - 1)),
                                            total_depth(H(I, J), MSL, ETA(I, J)), DRYD);
      const double dx = DX(I, J), dy = DY(I, J);
      const double ADVX = upwind_advection(UBAR, v, seen(I - 1, J), seen(I + 1, J), dx);
      const auto q = [&](int j) { return w.qV(I, j); };
      const double ADVY = flux_advection(q(J - 1), q(J), q(J + 1), seen(I, J - 1), v, seen(I, J + 1), dy, h);
      s.TAUYV(I, J) = (s.TAUY(I, J) + s.TAUY(I, J - 1)) * 0.5;
      double PG = (PA(I, J) - PA(I, J - 1)) / (dy * RHOW);
      if (s.POTENTIAL) PG = PG - potential_slope(s.ETQ(I, J), s.ETQ(I, J - 1), dy);
      const double AHM = (s.AH(I, J) + s.AH(I + 1, J)) * 0.5;
      const double R = s.RAMP * PG + GRAV * (ETA(I, J) - ETA(I, J - 1)) / dy + UBAR * s.FCOR(I, J) -
                       s.RAMP * s.TAUYV(I, J) / h -
                       AHM * (V(I, J + 1) + V(I, J - 1) + V(I + 1, J) + V(I - 1, J) - 4.0 * v) / (dx * dy) +
                       ADVX + ADVY;
      const double CD = flooding_drag(s.FRICTION, (s.CDB(I, J) + s.CDB(I, J - 1)) * 0.5, h, s.Z0);
      s.VNEW(I, J) = flooding_new_velocity(v, R, DT, CD, std::sqrt(UBAR * UBAR + v * v), h);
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
