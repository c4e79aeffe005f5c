#include "dynamics/u_momentum.hpp"

#include <cmath>

#include "core/computed_points.hpp"
#include "core/friction_alarm.hpp"
#include "core/model_state.hpp"
#include "dynamics/friction.hpp"
#include "dynamics/sea_level.hpp"

namespace surge {

void u_momentum_scalar(const SweepView& v, int j0, int j1) {
  const FieldDepth depth{v.H};
  const SweepRange range = u_sweep(v.NX, v.NY);
  for (int J = j0; J <= j1; ++J)
    for (int I = range.i0; I <= range.i1; ++I) {
      const ScalarPoint at = point(I, J);
      if (!u_point_wet(depth, I, J)) {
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

void flooding_point_statuses(const ModelState& s, FloodingWork& w, int j0, int j1) {
  const double MSL = s.MSL, DRYD = s.DRYD;
  const FieldDepth depth = depth_of(s.H), eta = depth_of(s.ETA);
  const int last = j1 == s.NY - 2 ? s.NY - 1 : j1;
  for (int J = j0 == 2 ? 1 : j0; J <= last; ++J)
    for (int I = 2; I <= s.NX - 1; ++I)
      shift_in(w.u_wet[static_cast<std::size_t>(Field::offset(I, J))],
               flooding_u_wet(depth, eta, MSL, DRYD, I, J));
  for (int J = j0; J <= last; ++J)
    for (int I = 1; I <= s.NX - 1; ++I)
      shift_in(w.v_wet[static_cast<std::size_t>(Field::offset(I, J))],
               flooding_v_wet(depth, eta, MSL, DRYD, I, J));
}

void u_momentum_flooding(ModelState& s, const FloodingWork& w, int j0, int j1) {
  const double MSL = s.MSL, DRYD = s.DRYD, DT = s.DT;
  const auto status = [&](int i, int j) { return w.u_wet[static_cast<std::size_t>(Field::offset(i, j))]; };
  const auto wet = [&](int i, int j) { return wet_now(status(i, j)); };
  const Field &U = s.U, &V = s.V, &ETA = s.ETA, &H = s.H, &DX = s.DX, &DY = s.DY, &PA = s.PA;
  const SweepRange range = u_sweep(s.NX, s.NY);
  for (int J = j0; J <= j1; ++J)
    for (int I = range.i0; I <= range.i1; ++I) {
      if (!wet(I, J)) {
        s.UNEW(I, J) = 0.0;
        continue;
      }
      const auto wet_u = [&](int i, int j) { return wet(i, j) ? U(i, j) : 0.0; };
      const double u = newly_wet(status(I, J))
                           ? wetting_velocity(ETA(I - 1, J), ETA(I, J), wet_u(I - 1, J), wet_u(I + 1, J))
                           : U(I, J);
      const auto seen = [&](int i, int j) { return wet(i, j) ? U(i, j) : u; };
      const double VBAR = (V(I, J) + V(I - 1, J) + V(I, J + 1) + V(I - 1, J + 1)) * 0.25;
      const double h = flooding_point_depth(total_depth(H(I - 1, J), MSL, ETA(I - 1, J)),
                                            total_depth(H(I, J), MSL, ETA(I, J)), DRYD);
      const double dx = DX(I, J), dy = DY(I, J);
      // The fluxes per width of the faces west of, at and east of the point.
      const auto q = [&](int i) { return w.qU(i, J); };
      const double ADVX = flux_advection(q(I - 1), q(I), q(I + 1), seen(I - 1, J), u, seen(I + 1, J), dx, h);
      const double ADVY = upwind_advection(VBAR, u, seen(I, J - 1), seen(I, J + 1), dy);
      s.TAUXU(I, J) = (s.TAUX(I, J) + s.TAUX(I - 1, J)) * 0.5;
      double PG = (PA(I, J) - PA(I - 1, J)) / (dx * RHOW);
      if (s.POTENTIAL) PG = PG - potential_slope(s.ETQ(I, J), s.ETQ(I - 1, J), dx);
      const double AHM = (s.AH(I, J) + s.AH(I, J + 1)) * 0.5;
      const double R = s.RAMP * PG + GRAV * (ETA(I, J) - ETA(I - 1, J)) / dx + ADVX + ADVY -
                       VBAR * s.FCOR(I, J) - s.RAMP * s.TAUXU(I, J) / h -
                       AHM * (U(I + 1, J) + U(I - 1, J) + U(I, J + 1) + U(I, J - 1) - 4.0 * u) / (dx * dy);
      const double CD = flooding_drag(s.FRICTION, (s.CDB(I, J) + s.CDB(I - 1, J)) * 0.5, h, s.Z0);
      s.UNEW(I, J) = flooding_new_velocity(u, R, DT, CD, std::sqrt(VBAR * VBAR + u * u), h);
    }
}

void u_edge_copies(ModelState& s, int j0, int j1) {
  u_edge_copies_in(s.UNEW, s, j0, j1);
}

void u_edge_copies_in(Field& UNEW, const ModelState& s, int j0, int j1) {
  for_u_edge_copies(depth_of(s.H), s.NX, s.NY, j0, j1,
                    [&UNEW](int ti, int tj, int fi, int fj) { UNEW(ti, tj) = UNEW(fi, fj); });
}

}  // namespace surge
