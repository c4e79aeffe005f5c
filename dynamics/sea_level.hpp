#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/computed_points.hpp"
#include "core/constants.hpp"
#include "core/field.hpp"
#include "core/model_state.hpp"
#include "core/thresholds.hpp"
#include "dynamics/flooding_view.hpp"
#include "dynamics/point.hpp"
#include "dynamics/sweep_view.hpp"

// Sea level, one in-place sweep over the cells I = 2..NX-2, J = 2..NY-2 (J
// outer); each cell takes the first rule that applies (sea_cell of
// core/computed_points.hpp decides which):
//
//   dry        unless H > 1:                        ETA = 0
//   south      J = 2    and H(I,1) > 1:             open form, w = V(I,J+1), s = -1, inner ETA(I,J+1)
//   north      J = NY-2 and H(I,NY-1) > 1:          open form, w = V,        s = +1, inner ETA(I,J-1)
//   west       I = 2    and H(1,J) > 1:             open form, w = U,        s = -1, inner ETA(I+1,J)
//   east       I = NX-2 and H(NX-1,J) > 1:          open form, w = U,        s = +1, inner ETA(I-1,J)
//   interior   ETA ← ETA - 0.5 · DT · [ ((H(I,J+1) + H) · V(I,J+1) - (H + H(I,J-1)) · V) / DY
//                                     + ((H(I+1,J) + H) · U(I+1,J) - (H + H(I-1,J)) · U) / DX ]
//              and ETA = 0 where |ETA| < 1e-7
//
// An open side with tidal amplitude A < 0.01 takes the radiation form, the
// inverse barometer plus an outgoing wave:
//
//   ETA = r · (PAMB - PA) / RHOG + s · sqrt(H / GRAV) · w
//
// with r = RAMP, the share of the forcing in this step (1 without a ramp);
// otherwise the incoming-wave form, with period T, n = NSTEP and 6.2832 for 2π:
//
//   C = sqrt(H · GRAV),  WLEN = C · T
//   ETA ← ETA + A · sin(2π DT / T) · cos(2π n DT / T)
//             + (DT · C / DX) · (A · sin(2π DX / WLEN) · cos(2π (n-1) DT / T) + ETA(inner) - ETA)
//
// The north and east waves read an inner cell the sweep has already updated.
//
// A run whose open cells take a prescribed level Z = ETAB (OPEN_LEVEL: the
// tide of the open boundaries, already multiplied by RAMP) sets every open
// cell in one of four forms (BFORM), with a and b of the radiation form:
//
//   radiation  ETA = r · a + b · w + Z           the radiation form with Z added
//   flather    ETA = (r · a + Z) + b · (w - w_ext)
//   clamped    ETA = r · a + Z
//   incoming   ETA = (r · a + Z) + (b · w + Z)
//
// flather is the condition of Flather (1976, "A tidal model of the
// north-west European continental shelf", Mem. Soc. R. Sci. Liège 10),
// u_n = u_ext + sqrt(g / h) · (eta - eta_ext), solved for the level of the
// open cell with the face velocity beside it as u_n (outward positive, so
// s · sqrt(H / GRAV) = b), the external level eta_ext the inverse barometer
// and the tide, and the external velocity w_ext = WEXT (a parent run's, 0
// without one). It and radiation let an outgoing long wave leave: the part
// of the level that is not prescribed moves with the velocity as a wave
// leaving the grid does. So the incoming wave carries Z / 2; the open cell
// stands at Z where the interior returns that wave in phase.
//
// clamped holds the open cell at the external level, the clamped condition
// of the regional tidal models (compared with Flather's by Carter and
// Merrifield 2007, "Open boundary conditions for regional tidal
// simulations", Ocean Modelling 18): the cell stands at r · a + Z whatever
// the interior does, and a wave reaching it is reflected whole.
//
// incoming is Flather's condition with the external velocity of a long
// wave of level Z travelling into the grid, w_ext = -s · sqrt(GRAV / H) · Z,
// for which b · (w - w_ext) = b · w + Z: the incoming characteristic
// u_in + sqrt(g / h) · eta takes the value of that wave (Blayo and Debreu
// 2005, "Revisiting open boundary conditions from the point of view of
// characteristic variables", Ocean Modelling 9), so the wave coming in
// carries Z, and what the interior sends back leaves as under flather. The
// inverse barometer is a still level and brings no velocity.
//
// The flooding scheme (FloodingKernels) updates the total depth
// D = H + MSL + ETA of every cell of the range that is not open, wet or dry,
// in flux form, with the volume fluxes through the faces (each face's
// length shared by the two cells it separates):
//
//   QU(I,J) = U · hU · (DY(I-1,J) + DY(I,J)) / 2     through the west face
//   QV(I,J) = V · hV · (DX(I,J-1) + DX(I,J)) / 2     through the south face
//   ETA ← ETA - DT · [ (QU(I+1,J) - QU) + (QV(I,J+1) - QV) ] / (DX · DY)
//
// hU, hV the upwind face depth (upwind_face_depth, core/computed_points.hpp):
// the level of the cell the water comes from over the face's bed, the
// higher of the two beds, and 0 where it does not stand above it. The face
// depth is upwind, as in Stelling and Duinmeijer (2003, "A staggered
// conservative scheme for every Froude number in rapidly varied shallow
// water flows", Int. J. Numer. Meth. Fluids 43), because then a face takes
// water only from the cell it leaves, which can only give what it holds:
// with the outflow limit below no depth goes below zero, and a dry cell
// gives nothing. Each face's flux is one number used by both its cells, so
// the volume, the sum of D · DX · DY, changes by rounding only. Before the
// update the outgoing fluxes of each updated cell are scaled by
//
//   share = D · DX · DY / (DT · outflow)   where DT · outflow > D · DX · DY, else 1
//
// (outflow the sum of the fluxes leaving it), so that none takes more than
// it holds. The open cells take the forms above from the still-water depth
// H, and no clamp applies.
namespace surge {

// True where an open side with tidal amplitude A takes the incoming-wave
// form, else the radiation form.
static inline bool incoming_wave_side(double A) {
  return !(A < AMP_MIN);
}

// Offset of the face velocity w of an open cell from the cell's own, in
// fields of row stride `stride`, and whether it is a U (else a V) point.
static inline std::ptrdiff_t radiation_w_shift(int side, std::ptrdiff_t stride) {
  return side == 0 ? stride : 0;
}
static inline bool radiation_w_is_u(int side) {
  return side >= 2;
}

// The terms of the radiation form that do not change while the pressure
// does not: a = (PAMB - PA) / RHOG, b = s · sqrt(H / GRAV).
struct RadiationTerms {
  double a, b;
};
static inline RadiationTerms radiation_terms(double PAMB, double PA, double H, int side) {
  const double sign = side == 0 || side == 2 ? -1.0 : +1.0;
  return {(PAMB - PA) / RHOG, sign * std::sqrt(H / GRAV)};
}
static inline double radiation(double ramp, double a, double b, double w) {
  return ramp * a + b * w;
}

// An open cell's level with the prescribed level Z, in the form of BFORM.
static inline double open_level(BoundaryForm form, double ramp, double a, double b, double w, double Z,
                                double w_ext) {
  switch (form) {
    case BoundaryForm::flather:
      return (ramp * a + Z) + b * (w - w_ext);
    case BoundaryForm::clamped:
      return ramp * a + Z;
    case BoundaryForm::incoming:
      return (ramp * a + Z) + (b * w + Z);
    case BoundaryForm::radiation:
      break;
  }
  return ramp * a + b * w + Z;
}

// The continuity update of an interior cell.
template <class Ops>
static inline typename Ops::Num eta_interior(const Point<Ops>& at, const SweepView& f) {
  const auto ETA = at(f.ETA), H = at(f.H), U = at(f.U), V = at(f.V), DX = at(f.DX), DY = at(f.DY);
  const auto flux_y = (H(0, 1) + H()) * V(0, 1) - (H() + H(0, -1)) * V();
  const auto flux_x = (H(1, 0) + H()) * U(1, 0) - (H() + H(-1, 0)) * U();
  return Ops::zero_below(ETA() - 0.5 * f.DT * (flux_y / DY() + flux_x / DX()), ETA_CLAMP);
}

// The incoming-wave form at open cell (I,J) of side 0..3 in step n, reading
// its inner neighbour as the sweep has left it.
void incoming_wave(ModelState& s, int I, int J, int side, int n);

// The scalar path: the sweep as written above, rows j0..j1.
void sea_level_scalar(const SweepView& v, int j0, int j1);

// The volume flux through a face of length L with velocity u between cells
// a (west or south) and b: from a where u > 0, else from b.
template <class Num>
static inline Num face_flux(Num u, Num Ha, Num Hb, Num ETAa, Num ETAb, double MSL, Num L) {
  return u * upwind_face_depth(Ha, Hb, MSL, u > 0.0 ? ETAa : ETAb) * L;
}

// The share of its outgoing fluxes a cell holding volume `held` can give in
// a step in which they would take `leaving`.
template <class Num>
static inline Num outflow_share(Num held, Num leaving) {
  return leaving > held ? held / leaving : Num{} + 1.0;
}

// The flooding scheme's sea level at a point (I,J), or the W points from
// it, of the view f: the lengths of the west and south faces, the fluxes
// through them, the share of the cell, the limited fluxes and the update.
template <class Ops>
static inline typename Ops::Num west_face_length(const Point<Ops>& at, const FloodingView& f) {
  const auto DY = at(f.DY);
  return (DY(-1, 0) + DY()) * 0.5;
}
template <class Ops>
static inline typename Ops::Num south_face_length(const Point<Ops>& at, const FloodingView& f) {
  const auto DX = at(f.DX);
  return (DX(0, -1) + DX()) * 0.5;
}
template <class Ops>
static inline typename Ops::Num west_flux(const Point<Ops>& at, const FloodingView& f) {
  const auto H = at(f.H), ETA = at(f.ETA);
  return face_flux(at(f.U)(), H(-1, 0), H(), ETA(-1, 0), ETA(), f.MSL, west_face_length(at, f));
}
template <class Ops>
static inline typename Ops::Num south_flux(const Point<Ops>& at, const FloodingView& f) {
  const auto H = at(f.H), ETA = at(f.ETA);
  return face_flux(at(f.V)(), H(0, -1), H(), ETA(0, -1), ETA(), f.MSL, south_face_length(at, f));
}
template <class Ops>
static inline typename Ops::Num cell_share(const Point<Ops>& at, const FloodingView& f) {
  using Num = typename Ops::Num;
  const auto QU = at(f.QU), QV = at(f.QV);
  const Num e = QU(1, 0), w = QU(), n = QV(0, 1), s = QV(), zero{};
  const Num out = (e > 0.0 ? e : zero) - (w < 0.0 ? w : zero) + (n > 0.0 ? n : zero) - (s < 0.0 ? s : zero);
  const Num D = total_depth(at(f.H)(), f.MSL, at(f.ETA)());
  return outflow_share((D > 0.0 ? D : zero) * (at(f.DX)() * at(f.DY)()), f.DT * out);
}
// A flux scaled by the share of the cell it leaves, that of the west
// (south) neighbour where it is positive.
template <class Ops>
static inline typename Ops::Num limited_west_flux(const Point<Ops>& at, const FloodingView& f) {
  const auto QU = at(f.QU)(), SHARE = at(f.SHARE);
  return QU * (QU > 0.0 ? SHARE(-1, 0) : SHARE());
}
template <class Ops>
static inline typename Ops::Num limited_south_flux(const Point<Ops>& at, const FloodingView& f) {
  const auto QV = at(f.QV)(), SHARE = at(f.SHARE);
  return QV * (QV > 0.0 ? SHARE(0, -1) : SHARE());
}
template <class Ops>
static inline typename Ops::Num eta_flooding(const Point<Ops>& at, const FloodingView& f) {
  const auto QU = at(f.QU), QV = at(f.QV);
  return at(f.ETA)() - f.DT * ((QU(1, 0) - QU()) + (QV(0, 1) - QV())) / (at(f.DX)() * at(f.DY)());
}

// The fluxes of the flooding scheme's faces and the share of each cell,
// kept between its passes (SHARE is 1 outside the updated cells), the
// status of each velocity point from the new levels (flooding_u_wet,
// flooding_v_wet), formed once for both momentum sweeps, and the cells of
// the sea level (flooding_sea_cell) from the still-water depth.
struct FloodingWork {
  Field QU, QV, SHARE;
  Field qU, qV;                            // QU and QV per width of their face
  std::vector<std::uint8_t> u_wet, v_wet;  // at Field offsets, this step's and the last (shift_in)
  std::vector<std::uint8_t> interior;      // at Field offsets: 1 where the continuity update applies
  std::vector<FloodingOpenCell> open;      // the open cells in sweep order
  std::vector<std::int32_t> open_row;      // those of row J: [open_row[J], open_row[J+1])
  explicit FloodingWork(const ModelState& s);
  // The bytes it takes for fields of the given shape.
  static std::size_t bytes(const FieldShape& shape) { return 5 * Field::bytes(shape) + 3 * shape.slots(); }
};

// The open cell (I,J) of the flooding sea level, toward side 0..3: the
// boundary forms above, from the still-water depth.
void flooding_open_cell(ModelState& s, int I, int J, int side);

// The view the flooding sweeps work on: that of the fields of s, state
// (as the fixed scheme's sweeps see them), with the scalars of the scheme
// and the work fields w.
FloodingView flooding_view(const SweepView& state, const ModelState& s, FloodingWork& w);

// The flooding scheme's sea level is four passes over the cell rows j0..j1
// of 2..NY-2 (FloodingKernels), each made for every row before the next
// begins: the fluxes (QU of the rows, QV of their south faces and, with the
// last row, its north faces; they read ETA of the rows either side), the
// shares (reading QV of the row above), the limited fluxes with qU, qV
// (reading SHARE of the row below) and the update with the open cells
// (reading QV of the row above; an incoming wave reads the row beside it:
// rows 2 and 3, NY-3 and NY-2 in one range).

}  // namespace surge
