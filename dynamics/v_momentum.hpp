#pragma once

#include "core/constants.hpp"
#include "core/thresholds.hpp"
#include "dynamics/grid_points.hpp"
#include "dynamics/point.hpp"
#include "dynamics/sweep_view.hpp"
#include "dynamics/u_momentum.hpp"

// V momentum at the V points I = 2..NX-2, J = 3..NY-2 (the south face of
// cell (I,J)); cell values DX, DY, FCOR are those of cell (I,J):
//
//   VNEW = V - DT · [ FRIC / HM + r · (PA - PA(I,J-1)) / (DY · RHOW) + GRAV · (ETA - ETA(I,J-1)) / DY
//                    + UBAR · FCOR - r · TAUYV / HM
//                    - AHM · (V(I,J+1) + V(I,J-1) + V(I+1,J) + V(I-1,J) - 4 · V) / (DX · DY)
//                    + ADVX + ADVY ]
//
//   HM    = centre_to_v(H)      CDBM = centre_to_v(CDB)     TAUYV = centre_to_v(TAUY)
//   UBAR  = u_to_v(U)           AHM  = corner_to_v(AH)
//   FRIC  = sqrt(UBAR² + V²) · (CDBM · V)
//   ADVX  = (V(I+1,J) - V(I-1,J)) · UBAR / 2 / DX
//   ADVY  = (V(I,J+1) - V(I,J-1)) · V / 2 / DY
//
// VNEW = 0 where |VNEW| < 1e-6, and at dry points (H < 2 or H(I,J-1) < 2).
// No alarm. Then the zero-gradient copies onto the edges (v_edge_copies;
// the wet points and the copies are those of core/computed_points.hpp),
// and the commit: V = VNEW, U = UNEW over I = 1..NX-1, J = 1..NY-1. Both
// equations read the velocities of the start of the step.
//
// The flooding scheme (v_new_flooding), as the U equation's
// (dynamics/u_momentum.hpp), with DL, DR the cells (I,J-1) and (I,J):
//
//   VNEW = (V - DT · R) / (1 + DT · CD · sqrt(UBAR² + V²) / h)
//   R    = r · PG + GRAV · (ETA - ETA(I,J-1)) / DY + UBAR · FCOR - r · TAUYV / h
//          - AHM · (V(I,J+1) + V(I,J-1) + V(I+1,J) + V(I-1,J) - 4 · V) / (DX · DY) + ADVX + ADVY
//   ADVX = UBAR · (V - V(I-1,J)) / DX where UBAR > 0, else UBAR · (V(I+1,J) - V) / DX
//   ADVY = flux_advection of the fluxes QV(I,J-1..J+1) per width, V(I,J-1), V, V(I,J+1)
//
// dry neighbours counting as the point's own velocity; wet by
// flooding_v_wet, else VNEW = 0, starting from wetting_velocity where the
// point was dry the last step; the commit by copy.
namespace surge {

template <class Ops>
static inline MomentumTerms<typename Ops::Num> v_terms(const Point<Ops>& at, const SweepView& f) {
  const auto H = at(f.H), CDB = at(f.CDB), PA = at(f.PA), DX = at(f.DX), DY = at(f.DY);
  auto PG = (PA() - PA(0, -1)) / (DY() * RHOW);
  if (f.ETQ) PG = PG - potential_slope(at(f.ETQ)(), at(f.ETQ)(0, -1), DY());
  return {centre_to_v(H), centre_to_v(CDB), PG, DX() * DY()};
}

// TAUYV, the y wind stress at the V point.
template <class Ops>
static inline typename Ops::Num v_wind_stress(const Point<Ops>& at, const SweepView& f) {
  return centre_to_v(at(f.TAUY));
}

// The new velocity at a wet point, given its terms and wind = TAUYV / HM.
template <class Ops, class Num = typename Ops::Num>
static inline Num v_new(const Point<Ops>& at, const SweepView& f, const MomentumTerms<Num>& t, Num wind) {
  const auto U = at(f.U), V = at(f.V), ETA = at(f.ETA), DX = at(f.DX), DY = at(f.DY), FCOR = at(f.FCOR);
  const Num UBAR = u_to_v(U);
  const Num FRIC = Ops::sqrt(UBAR * UBAR + V() * V()) * (t.CDBM * V());
  const Num AHM = corner_to_v(at(f.AH));
  const Num ADVX = (V(1, 0) - V(-1, 0)) * UBAR * 0.5 / DX();
  const Num ADVY = (V(0, 1) - V(0, -1)) * V() * 0.5 / DY();
  const Num R = FRIC / t.HM + f.RAMP * t.PG + GRAV * (ETA() - ETA(0, -1)) / DY() + UBAR * FCOR() -
                f.RAMP * wind - AHM * (V(0, 1) + V(0, -1) + V(1, 0) + V(-1, 0) - 4.0 * V()) / t.DXDY + ADVX +
                ADVY;
  return Ops::zero_below(V() - f.DT * R, VELOCITY_CLAMP);
}

// The scalar path: the sweep as written above, rows j0..j1.
void v_momentum_scalar(const SweepView& v, int j0, int j1);

// Whether the V point (I,J) of f, or each of the W from it, is wet with
// the present levels (flooding_v_wet).
template <class Ops>
static inline auto v_face_wet(const Point<Ops>& at, const FloodingView& f) {
  const auto H = at(f.H), ETA = at(f.ETA);
  return flooding_face_wet(H(0, -1), H(), ETA(0, -1), ETA(), f.MSL, f.DRYD);
}

// The flooding scheme's new V at the point (I,J) of f, or the W from it,
// as u_new_flooding (from row 3 on, after the statuses of the rows either
// side); TAUYV is set.
template <class Ops, class Wet, class Mask>
static inline typename Ops::Num v_new_flooding(const Point<Ops>& at, const FloodingView& f, const Wet& wet,
                                               Mask newly, typename Ops::Num& TAUYV) {
  using Num = typename Ops::Num;
  const auto V = at(f.V), ETA = at(f.ETA), H = at(f.H), PA = at(f.PA);
  const Num zero{};
  const auto wet_v = [&](int dj) { return wet(0, dj) ? V(0, dj) : zero; };
  const Num v = newly ? wetting_velocity(ETA(0, -1), ETA(), wet_v(-1), wet_v(1)) : V();
  const auto seen = [&](int di, int dj) { return wet(di, dj) ? V(di, dj) : v; };
  const Num UBAR = u_to_v(at(f.U));
  const Num h =
      flooding_point_depth(total_depth(H(0, -1), f.MSL, ETA(0, -1)), total_depth(H(), f.MSL, ETA()), f.DRYD);
  const Num dx = at(f.DX)(), dy = at(f.DY)();
  const Num ADVX = upwind_advection(UBAR, v, seen(-1, 0), seen(1, 0), dx);
  // The fluxes per width of the faces south of, at and north of the point.
  const auto q = at(f.qV);
  const Num ADVY = flux_advection(q(0, -1), q(), q(0, 1), seen(0, -1), v, seen(0, 1), dy, h);
  TAUYV = centre_to_v(at(f.TAUY));
  Num PG = (PA() - PA(0, -1)) / (dy * RHOW);
  if (f.ETQ) PG = PG - potential_slope(at(f.ETQ)(), at(f.ETQ)(0, -1), dy);
  const Num AHM = corner_to_v(at(f.AH));
  const Num R = f.RAMP * PG + GRAV * (ETA() - ETA(0, -1)) / dy + UBAR * at(f.FCOR)() - f.RAMP * TAUYV / h -
                AHM * (V(0, 1) + V(0, -1) + V(1, 0) + V(-1, 0) - 4.0 * v) / (dx * dy) + ADVX + ADVY;
  const Num CD = flooding_drag(f.FRICTION, centre_to_v(at(f.CDB)), h, f.Z0);
  return flooding_new_velocity(v, R, f.DT, CD, Ops::sqrt(UBAR * UBAR + v * v), h);
}

// The zero-gradient copies of VNEW onto the edges (for_v_edge_copies), for
// rows j0..j1 of 2..NY-2 after the sweep of those rows.
void v_edge_copies(ModelState& s, int j0, int j1);
// The same in VNEW, the field that holds the new V of the step at hand.
void v_edge_copies_in(Field& VNEW, const ModelState& s, int j0, int j1);

// The commit of UNEW and VNEW into U and V: as the scheme writes it, and as
// an exchange of the fields (see v_momentum.cpp for why that is the same).
void commit_by_copy(ModelState& s);
// The copy for rows j0..j1 of 2..NY-2, row 1 with the range that starts at
// row 2 and row NY-1 with the one that ends at NY-2.
void commit_rows_by_copy(ModelState& s, int j0, int j1);
void commit_by_exchange(ModelState& s);

}  // namespace surge
