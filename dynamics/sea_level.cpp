#include "dynamics/sea_level.hpp"

#include <cmath>

#include "core/computed_points.hpp"
#include "core/model_state.hpp"

namespace surge {

namespace {
// One open side: its tidal amplitude and period.
struct Side {
  double A, T;
};

Side side_of(const ModelState& s, int side) {
  switch (side) {
    case 0:
      return {s.AMPS, s.PERS};
    case 1:
      return {s.AMPN, s.PERN};
    case 2:
      return {s.AMPW, s.PERW};
    default:
      return {s.AMPE, s.PERE};
  }
}

double inner_eta(const ModelState& s, int I, int J, int side) {
  switch (side) {
    case 0:
      return s.ETA(I, J + 1);
    case 1:
      return s.ETA(I, J - 1);
    case 2:
      return s.ETA(I + 1, J);
    default:
      return s.ETA(I - 1, J);
  }
}
}  // namespace

void incoming_wave(ModelState& s, int I, int J, int side, int n) {
  const Side sd = side_of(s, side);
  const double eta_inner = inner_eta(s, I, J, side);
  double& eta = s.ETA(I, J);
  const double A = sd.A, T = sd.T, DT = s.DT, DX = s.DX(I, J);
  const double C = std::sqrt(s.H(I, J) * GRAV), WLEN = C * T;
  eta = eta + A * std::sin(TWOPI * DT / T) * std::cos(TWOPI * n * DT / T) +
        (DT * C / DX) *
            (A * std::sin(TWOPI * DX / WLEN) * std::cos(TWOPI * (n - 1) * DT / T) + eta_inner - eta);
}

void sea_level_scalar(const SweepView& v, int j0, int j1) {
  ModelState& s = *v.state;
  const double amplitude[4] = {s.AMPS, s.AMPN, s.AMPW, s.AMPE};
  const FieldDepth depth{v.H, v.stride};
  const SweepRange range = sea_level_sweep(v.NX, v.NY);
  for (int J = j0; J <= j1; ++J)
    for (int I = range.i0; I <= range.i1; ++I) {
      const ScalarPoint at = point(v, I, J);
      const int cell = sea_cell(depth, v.NX, v.NY, I, J);
      if (cell == SEA_DRY) {
        v.ETA[at.p] = 0.0;
      } else if (cell == SEA_INTERIOR) {
        v.ETA[at.p] = eta_interior(at, v);
      } else if (incoming_wave_side(amplitude[cell])) {
        incoming_wave(s, I, J, cell, v.NSTEP);
      } else {
        const RadiationTerms r = radiation_terms(v.PAMB, at(v.PA)(), at(v.H)(), cell);
        const double w = (radiation_w_is_u(cell) ? v.U : v.V)[at.p + radiation_w_shift(cell, v.stride)];
        v.ETA[at.p] = s.OPEN_LEVEL ? open_level(v.BFORM, v.RAMP, r.a, r.b, w, v.ETAB[at.p], v.WEXT[at.p])
                                   : radiation(v.RAMP, r.a, r.b, w);
      }
    }
}

FloodingWork::FloodingWork(const ModelState& s)
    : QU(s.H.shape()),
      QV(s.H.shape()),
      SHARE(s.H.shape()),
      qU(s.H.shape()),
      qV(s.H.shape()),
      u_wet(s.H.shape().slots()),
      v_wet(u_wet.size()),
      interior(u_wet.size()),
      open_row(static_cast<std::size_t>(s.NY) + 1) {
  SHARE.fill(1, s.NX, 1, s.NY, 1.0);
  const FieldDepth depth = depth_of(s.H);
  const SweepRange r = sea_level_sweep(s.NX, s.NY);
  for (int J = 0; J <= s.NY - 1; ++J) {
    open_row[static_cast<std::size_t>(J)] = static_cast<std::int32_t>(open.size());
    if (J < r.j0 || J > r.j1) continue;
    for (int I = r.i0; I <= r.i1; ++I) {
      const int cell = flooding_sea_cell(depth, s.NX, s.NY, I, J);
      if (cell == SEA_INTERIOR)
        interior[static_cast<std::size_t>(s.H.offset(I, J))] = 1;
      else
        open.push_back({I, J, cell});
    }
  }
  open_row[static_cast<std::size_t>(s.NY)] = static_cast<std::int32_t>(open.size());
}

void flooding_open_cell(ModelState& s, int I, int J, int side) {
  const double amplitude[4] = {s.AMPS, s.AMPN, s.AMPW, s.AMPE};
  if (incoming_wave_side(amplitude[side])) return incoming_wave(s, I, J, side, s.NSTEP);
  const RadiationTerms t = radiation_terms(s.PAMB, s.PA(I, J), s.H(I, J), side);
  const Field& face = radiation_w_is_u(side) ? s.U : s.V;
  const double w = face.data()[face.offset(I, J) + radiation_w_shift(side, face.stride())];
  s.ETA(I, J) = s.OPEN_LEVEL ? open_level(s.BFORM, s.RAMP, t.a, t.b, w, s.ETAB(I, J), s.WEXT(I, J))
                             : radiation(s.RAMP, t.a, t.b, w);
}

FloodingView flooding_view(const SweepView& state, const ModelState& s, FloodingWork& w) {
  FloodingView v{};
  static_cast<SweepView&>(v) = state;
  v.MSL = s.MSL;
  v.DRYD = s.DRYD;
  v.Z0 = s.Z0;
  v.FRICTION = s.FRICTION;
  v.QU = w.QU.data();
  v.QV = w.QV.data();
  v.SHARE = w.SHARE.data();
  v.qU = w.qU.data();
  v.qV = w.qV.data();
  v.u_wet = w.u_wet.data();
  v.v_wet = w.v_wet.data();
  v.interior = w.interior.data();
  v.open = w.open.data();
  v.open_row = w.open_row.data();
  v.open_cell = flooding_open_cell;
  return v;
}

}  // namespace surge
