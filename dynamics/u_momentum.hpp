#pragma once

#include <cstdint>

#include "core/computed_points.hpp"
#include "core/constants.hpp"
#include "core/field.hpp"
#include "core/thresholds.hpp"
#include "dynamics/flooding_view.hpp"
#include "dynamics/friction.hpp"
#include "dynamics/grid_points.hpp"
#include "dynamics/point.hpp"
#include "dynamics/sweep_view.hpp"

// U momentum at the U points I = 3..NX-2, J = 2..NY-2 (the west face of cell
// (I,J)); cell values DX, DY, FCOR are those of cell (I,J):
//
//   UNEW = U - DT · [ FRIC / HM + r · (PA - PA(I-1,J)) / (DX · RHOW) + GRAV · (ETA - ETA(I-1,J)) / DX
//                    + ADVY + ADVX - VBAR · FCOR - r · TAUXU / HM
//                    - AHM · (U(I+1,J) + U(I-1,J) + U(I,J+1) + U(I,J-1) - 4 · U) / (DX · DY) ]
//
//   HM    = centre_to_u(H)      CDBM = centre_to_u(CDB)     TAUXU = centre_to_u(TAUX)
//   VBAR  = v_to_u(V)           AHM  = corner_to_u(AH)
//   FRIC  = sqrt(VBAR² + U²) · (CDBM · U)
//   ADVX  = (U(I+1,J) - U(I-1,J)) · U / 2 / DX
//   ADVY  = (U(I,J+1) - U(I,J-1)) · VBAR / 2 / DY
//   r     = RAMP, the share of the forcing in this step (1 without a ramp)
//
// UNEW = 0 where |UNEW| < 1e-6, and at dry points (H < 2 or H(I-1,J) < 2),
// where nothing else is computed. FRIC > 100000 raises the friction alarm
// before the point's UNEW is stored. Then the zero-gradient copies onto the
// edges (u_edge_copies). The wet points and the copies are those of
// core/computed_points.hpp.
//
// The flooding scheme (u_new_flooding), at the same points, with the
// total depths DL, DR of the cells either side and h = max((DL + DR) / 2,
// DRYD), the friction semi-implicit:
//
//   UNEW = (U - DT · R) / (1 + DT · CD · sqrt(VBAR² + U²) / h)
//   R    = r · PG + GRAV · (ETA - ETA(I-1,J)) / DX + ADVX + ADVY - VBAR · FCOR - r · TAUXU / h
//          - AHM · (U(I+1,J) + U(I-1,J) + U(I,J+1) + U(I,J-1) - 4 · U) / (DX · DY)
//   ADVX = flux_advection of the fluxes QU(I-1..I+1,J) per width, U(I-1,J), U, U(I+1,J)
//   ADVY = VBAR · (U - U(I,J-1)) / DY where VBAR > 0, else VBAR · (U(I,J+1) - U) / DY
//
// CD the drag of the run's law at depth h (flooding_drag), PG the pressure
// gradient as above.

// With the tidal potential (POTENTIAL), both schemes take from PG the slope
// of the equilibrium tide ETQ, GRAV · (ETQ - ETQ(I-1,J)) / DX, ramped with
// it. The advection along the flow is momentum-conservative
// where the flow expands and keeps the energy head where it speeds up
// (flux_advection), across it upwind; a neighbour whose point is dry counts
// as the point's own velocity: no momentum comes from a dry face, so a
// shoreline neither drags nor pushes the flow beside it, and a uniform flow
// up to a shoreline keeps no advection term. The mean depth h
// makes the steady balance GRAV · h · (ETA - ETA(I-1,J)) / DX = TAUXU that
// of (h + eta)² exactly on a uniform bed; the friction, implicit in the new
// velocity, cannot reverse the flow in the thin water of a shoreline. A
// point is wet by flooding_u_wet with the new elevations, else UNEW = 0; a
// point wet this step but dry the last takes wetting_velocity for U. No
// clamp and no friction alarm.
namespace surge {

// The tidal potential's share of PG, with the equilibrium tide ETQ: the
// surface slope GRAV · (ETQ - ETQ(back)) / d it drives the water up, taken
// from PG. Without the potential PG is the pressure's alone, its arithmetic
// untouched.
template <class Num>
static inline Num potential_slope(Num ETQ, Num back, Num d) {
  return GRAV * (ETQ - back) / d;
}

// The terms of a momentum equation that depend only on the static fields and
// the pressure: depth and drag at the point, pressure gradient, cell area.
template <class Num>
struct MomentumTerms {
  Num HM, CDBM, PG, DXDY;
};

template <class Ops>
static inline MomentumTerms<typename Ops::Num> u_terms(const Point<Ops>& at, const SweepView& f) {
  const auto H = at(f.H), CDB = at(f.CDB), PA = at(f.PA), DX = at(f.DX), DY = at(f.DY);
  auto PG = (PA() - PA(-1, 0)) / (DX() * RHOW);
  if (f.ETQ) PG = PG - potential_slope(at(f.ETQ)(), at(f.ETQ)(-1, 0), DX());
  return {centre_to_u(H), centre_to_u(CDB), PG, DX() * DY()};
}

// TAUXU, the x wind stress at the U point.
template <class Ops>
static inline typename Ops::Num u_wind_stress(const Point<Ops>& at, const SweepView& f) {
  return centre_to_u(at(f.TAUX));
}

// The new velocity at a wet point, given its terms and wind = TAUXU / HM;
// FRIC is set for the alarm.
template <class Ops, class Num = typename Ops::Num>
static inline Num u_new(const Point<Ops>& at, const SweepView& f, const MomentumTerms<Num>& t, Num wind,
                        Num& FRIC) {
  const auto U = at(f.U), V = at(f.V), ETA = at(f.ETA), DX = at(f.DX), DY = at(f.DY), FCOR = at(f.FCOR);
  const Num VBAR = v_to_u(V);
  FRIC = Ops::sqrt(VBAR * VBAR + U() * U()) * (t.CDBM * U());
  const Num AHM = corner_to_u(at(f.AH));
  const Num ADVX = (U(1, 0) - U(-1, 0)) * U() * 0.5 / DX();
  const Num ADVY = (U(0, 1) - U(0, -1)) * VBAR * 0.5 / DY();
  const Num R = FRIC / t.HM + f.RAMP * t.PG + GRAV * (ETA() - ETA(-1, 0)) / DX() + ADVY + ADVX -
                VBAR * FCOR() - f.RAMP * wind -
                AHM * (U(1, 0) + U(-1, 0) + U(0, 1) + U(0, -1) - 4.0 * U()) / t.DXDY;
  return Ops::zero_below(U() - f.DT * R, VELOCITY_CLAMP);
}

// The scalar path: the sweep as written above, rows j0..j1.
void u_momentum_scalar(const SweepView& v, int j0, int j1);

// The pieces of the flooding scheme's momentum equations, for U and V
// alike, templates over the number type (a comparison gives a lane mask of
// a vector, and c ? a : b picks lane by lane: every form is computed and
// each lane takes its own). Upwind advection of u by the velocity a, with
// back and ahead the neighbours upstream and downstream of a positive a, d
// the spacing.
// Each form's numerator is chosen before the one division (the same double
// as each form divided on its own).
template <class Num>
static inline Num upwind_advection(Num a, Num u, Num back, Num ahead, Num d) {
  return (a > 0.0 ? a * (u - back) : a * (ahead - u)) / d;
}
// The depth of a velocity point between cells of total depths DL and DR.
template <class Num>
static inline Num flooding_point_depth(Num DL, Num DR, double DRYD) {
  const Num h = (DL + DR) * 0.5;
  return h < DRYD ? Num{} + DRYD : h;
}
// The new velocity from u, the explicit terms R and the drag CD at speed
// and depth h.
template <class Num>
static inline Num flooding_new_velocity(Num u, Num R, double DT, Num CD, Num speed, Num h) {
  return (u - DT * R) / (1.0 + DT * CD * speed / h);
}

// Both conditions, of a point or of each lane.
static inline bool both(bool a, bool b) {
  return a && b;
}
template <class Mask>
static inline Mask both(Mask a, Mask b) {
  return a & b;
}
static inline bool either(bool a, bool b) {
  return a || b;
}
template <class Mask>
static inline Mask either(Mask a, Mask b) {
  return a | b;
}

// The advection of u along its own direction, after Stelling and Duinmeijer
// (2003): where the flow accelerates (|u| above the velocity upstream, a
// contraction) in the form that keeps the energy head, Bernoulli's
//   (u^2 - back^2) / (2 d)  for u > 0,  (ahead^2 - u^2) / (2 d)  for u < 0;
// elsewhere (an expansion, a bore) in the momentum-conservative form: with
// qb, q, qa the fluxes per width (of this step's continuity) of the faces
// behind, at and ahead of the point, the mean fluxes of the cells either
// side qw = (qb + q) / 2 and qe = (q + qa) / 2 and their upwind velocities
// uw = back where qw > 0, else u, and ue = u where qe > 0, else ahead:
//   ((qe · ue - qw · uw) - u · (qe - qw)) / (d · h)
// The momentum form alone loses energy head wherever the flow speeds up, as
// a bore does: a dam break's rarefaction then lags and its front with it.
// Water running onto a dry bed decelerates at its front, where the momentum
// form brings its momentum to the faces it wets; a uniform flow has none.
template <class Num>
static inline Num flux_advection(Num qb, Num q, Num qa, Num back, Num u, Num ahead, Num d, Num h) {
  const auto downstream = both(u > 0.0, u > back);
  const auto bernoulli = either(downstream, both(u < 0.0, u < ahead));
  const Num energy = (downstream ? u * u - back * back : ahead * ahead - u * u) * 0.5;
  const Num qw = (qb + q) * 0.5, qe = (q + qa) * 0.5;
  const Num uw = qw > 0.0 ? back : u, ue = qe > 0.0 ? u : ahead;
  const Num momentum = (qe * ue - qw * uw) - u * (qe - qw);
  // The form's numerator and denominator chosen, one division.
  return (bernoulli ? energy : momentum) / (bernoulli ? d : d * h);
}

// The status of a velocity point as FloodingWork keeps it: bit 0 this
// step's, bit 1 the last step's.
inline constexpr unsigned WET_NOW = 1;    // the bit of a point wet this step
inline constexpr unsigned NEWLY_WET = 1;  // the status of one wet this step, dry the last
// The status after a step that leaves the point wet (wet = 1) or dry (0),
// of a point or of each lane of a vector of statuses.
template <class Status>
static inline Status shifted_in(Status status, Status wet) {
  return static_cast<Status>(((status & 1) << 1) | wet);
}

// The velocity a point wet this step but dry the last starts from: that of
// the water that wetted it, the velocity of the point behind it on the side
// of the higher level (0 where that point is dry). Held at 0 while dry, the
// point's control volume took in half of the wetted cell's water and none
// of its momentum; so a front keeps its speed.
template <class Num>
static inline Num wetting_velocity(Num eta_back, Num eta_ahead, Num back, Num ahead) {
  return eta_back > eta_ahead ? back : ahead;
}

// Whether the U point (I,J) of f, or each of the W from it, is wet with
// the present levels (flooding_u_wet).
template <class Ops>
static inline auto u_face_wet(const Point<Ops>& at, const FloodingView& f) {
  const auto H = at(f.H), ETA = at(f.ETA);
  return flooding_face_wet(H(-1, 0), H(), ETA(-1, 0), ETA(), f.MSL, f.DRYD);
}

// The flooding scheme's new U at the point (I,J) of f, or the W from it,
// where it is wet (wet(di, dj): whether the U point (I+di,J+dj) is;
// newly: wet this step, dry the last); TAUXU is set.
template <class Ops, class Wet, class Mask>
static inline typename Ops::Num u_new_flooding(const Point<Ops>& at, const FloodingView& f, const Wet& wet,
                                               Mask newly, typename Ops::Num& TAUXU) {
  using Num = typename Ops::Num;
  const auto U = at(f.U), ETA = at(f.ETA), H = at(f.H), PA = at(f.PA);
  const Num zero{};
  const auto wet_u = [&](int di) { return wet(di, 0) ? U(di, 0) : zero; };
  const Num u = newly ? wetting_velocity(ETA(-1, 0), ETA(), wet_u(-1), wet_u(1)) : U();
  const auto seen = [&](int di, int dj) { return wet(di, dj) ? U(di, dj) : u; };
  const Num VBAR = v_to_u(at(f.V));
  const Num h =
      flooding_point_depth(total_depth(H(-1, 0), f.MSL, ETA(-1, 0)), total_depth(H(), f.MSL, ETA()), f.DRYD);
  const Num dx = at(f.DX)(), dy = at(f.DY)();
  // The fluxes per width of the faces west of, at and east of the point.
  const auto q = at(f.qU);
  const Num ADVX = flux_advection(q(-1, 0), q(), q(1, 0), seen(-1, 0), u, seen(1, 0), dx, h);
  const Num ADVY = upwind_advection(VBAR, u, seen(0, -1), seen(0, 1), dy);
  TAUXU = centre_to_u(at(f.TAUX));
  Num PG = (PA() - PA(-1, 0)) / (dx * RHOW);
  if (f.ETQ) PG = PG - potential_slope(at(f.ETQ)(), at(f.ETQ)(-1, 0), dx);
  const Num AHM = corner_to_u(at(f.AH));
  const Num R = f.RAMP * PG + GRAV * (ETA() - ETA(-1, 0)) / dx + ADVX + ADVY - VBAR * at(f.FCOR)() -
                f.RAMP * TAUXU / h - AHM * (U(1, 0) + U(-1, 0) + U(0, 1) + U(0, -1) - 4.0 * u) / (dx * dy);
  const Num CD = flooding_drag(f.FRICTION, centre_to_u(at(f.CDB)), h, f.Z0);
  return flooding_new_velocity(u, R, f.DT, CD, Ops::sqrt(VBAR * VBAR + u * u), h);
}

struct FloodingWork;

// The status of the flooding scheme's velocity points from the new levels
// (FloodingKernels::statuses), for rows j0..j1 of 2..NY-2 (row 1 of the U
// points with the range that starts at row 2, row NY-1 of both with the
// one that ends at NY-2; V points read the row below): U points I =
// 2..NX-1, V points I = 1..NX-1, the sweeps and their neighbours. After
// the whole sea level of those rows and the row below.
//
// The flooding scheme's U sweep over rows j0..j1
// (FloodingKernels::u_momentum), once the statuses of the rows either side
// are formed; it reads the sea level and the velocities of the rows either
// side. The statuses of the start, for the first step:
void flooding_point_statuses(const ModelState& s, FloodingWork& w);

// The zero-gradient copies of UNEW onto the edges (for_u_edge_copies), for
// rows j0..j1 of 2..NY-2 after the sweep of those rows.
void u_edge_copies(ModelState& s, int j0, int j1);
// The same in UNEW, the field that holds the new U of the step at hand.
void u_edge_copies_in(Field& UNEW, const ModelState& s, int j0, int j1);

}  // namespace surge
