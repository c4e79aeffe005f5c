#include "dynamics/sea_level.hpp"

#include <cmath>

#include "core/model_state.hpp"

namespace surge {

namespace {
// One open side: its tidal amplitude and period.
struct Side {
  double A, T;
};

void wave(ModelState& s, int I, int J, const Side& side, double eta_inner) {
  double& eta = s.ETA(I, J);
  const double A = side.A, T = side.T, DT = s.DT, DX = s.DX(I, J);
  const int n = s.NSTEP;
  s.C = std::sqrt(s.H(I, J) * GRAV);
  s.WLEN = s.C * T;
  eta = eta + A * std::sin(TWOPI * DT / T) * std::cos(TWOPI * n * DT / T) +
        (DT * s.C / DX) *
            (A * std::sin(TWOPI * DX / s.WLEN) * std::cos(TWOPI * (n - 1) * DT / T) + eta_inner - eta);
}
}  // namespace

void incoming_wave(ModelState& s, int I, int J, int side) {
  switch (side) {
    case 0:
      return wave(s, I, J, {s.AMPS, s.PERS}, s.ETA(I, J + 1));
    case 1:
      return wave(s, I, J, {s.AMPN, s.PERN}, s.ETA(I, J - 1));
    case 2:
      return wave(s, I, J, {s.AMPW, s.PERW}, s.ETA(I + 1, J));
    default:
      return wave(s, I, J, {s.AMPE, s.PERE}, s.ETA(I - 1, J));
  }
}

void sea_level_scalar(const SweepView& v, int j0, int j1) {
  ModelState& s = *v.state;
  const double amplitude[4] = {s.AMPS, s.AMPN, s.AMPW, s.AMPE};
  for (int J = j0; J <= j1; ++J)
    for (int I = 2; I <= v.NX - 2; ++I) {
      const ScalarPoint at = point(I, J);
      const int cell = sea_cell(v.H, v.NX, v.NY, I, J);
      if (cell == SEA_DRY) {
        v.ETA[at.p] = 0.0;
      } else if (cell == SEA_INTERIOR) {
        v.ETA[at.p] = eta_interior(at, v);
      } else if (!(amplitude[cell] < AMP_MIN)) {
        incoming_wave(s, I, J, cell);
      } else {
        const RadiationTerms r = radiation_terms(v.PAMB, at(v.PA)(), at(v.H)(), cell);
        const double w = (radiation_w_is_u(cell) ? v.U : v.V)[at.p + radiation_w_shift(cell)];
        v.ETA[at.p] = radiation(v.RAMP, r.a, r.b, w);
      }
    }
}

}  // namespace surge
