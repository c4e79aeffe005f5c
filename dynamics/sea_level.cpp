#include <cmath>

#include "core/constants.hpp"
#include "dynamics/direct_parts.hpp"
#include "dynamics/phases.hpp"
#include "dynamics/sweeps.hpp"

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

// An incoming tidal wave relaxed toward the inward neighbour.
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

// Continuity update of ETA over I = 2..NX-2, J = 2..NY-2, as one in-place
// sweep in which each cell takes the first rule that applies: dry, then the
// south, north, west and east open boundary (where the cell outside the line
// is wet), then the interior update. Which rule a cell takes never changes
// during a run, so the sweep runs a plan made at start-up (see
// prepare_static_structure): the interior and dry cells four at a time, the
// open cells one by one with their static terms, (PAMB - PA) / RHOG and the
// signed sqrt(H / GRAV) of the radiation form, ready.
void sea_level(ModelState& s) {
  ensure_static_structure(s);
  SweepView v = sweep_view(s);
  v.sea_ops = s.statics.sea_ops.data();
  v.n_sea_ops = static_cast<int>(s.statics.sea_ops.size());
  v.wave_cell = incoming_wave;
  sweep_kernels().sea_level(v);
}

}  // namespace surge
