#include <cmath>

#include "core/constants.hpp"
#include "dynamics/grid_points.hpp"
#include "dynamics/phases.hpp"

namespace surge {

namespace {
constexpr double SEA_WET = 1.0;                       // a cell is wet where H > 1.0 m
constexpr double AMP_MIN = 0.009999999776482582;      // 0.01 single: tide from this amplitude on
constexpr double ETA_CLAMP = 1.0000000116860974e-07;  // 1e-7 single
static_assert(AMP_MIN == static_cast<double>(0.01f));
static_assert(ETA_CLAMP == static_cast<double>(1e-7f));

// One open side: its tidal amplitude and period, and the sign of the
// radiation term (-1 south and west, +1 north and east).
struct Side {
  double A, T;
  double sign;
};

// An open-boundary cell. Below the amplitude threshold: the static response
// to the air pressure plus an outgoing radiation term carried by the face
// velocity w. Otherwise an incoming tidal wave relaxed toward the inward
// neighbour eta_inner (read by the caller at this point of the sweep).
void open_cell(ModelState& s, int I, int J, const Side& side, double w, double eta_inner) {
  double& eta = s.ETA(I, J);
  if (side.A < AMP_MIN) {
    eta = (PAMB - s.PA(I, J)) / RHOG + side.sign * std::sqrt(s.H(I, J) / GRAV) * w;
    return;
  }
  const double A = side.A, T = side.T, DT = s.DT, DX = s.DX(I, J);
  const int n = s.NSTEP;
  s.C = std::sqrt(s.H(I, J) * GRAV);
  s.WLEN = s.C * T;
  eta = eta + A * std::sin(TWOPI * DT / T) * std::cos(TWOPI * n * DT / T) +
        (DT * s.C / DX) *
            (A * std::sin(TWOPI * DX / s.WLEN) * std::cos(TWOPI * (n - 1) * DT / T) + eta_inner - eta);
}
}  // namespace

// Continuity update of ETA, one in-place sweep over I = 2..NX-2, J = 2..NY-2.
// Each cell takes the first rule that applies: dry, then the south, north,
// west and east open boundary (where the cell outside the line is wet), then
// the interior update.
void sea_level(ModelState& s) {
  const int NX = s.NX, NY = s.NY;
  const double DT = s.DT;
  Field& ETA = s.ETA;
  const Field& H = s.H;
  const Field& U = s.U;
  const Field& V = s.V;
  const Field& DX = s.DX;
  const Field& DY = s.DY;
  const Side south{s.AMPS, s.PERS, -1.0}, north{s.AMPN, s.PERN, +1.0};
  const Side west{s.AMPW, s.PERW, -1.0}, east{s.AMPE, s.PERE, +1.0};

  for (int J = 2; J <= NY - 2; ++J)
    for (int I = 2; I <= NX - 2; ++I) {
      if (!(H(I, J) > SEA_WET)) {
        ETA(I, J) = 0.0;
      } else if (J == 2 && H(I, 1) > SEA_WET) {
        open_cell(s, I, J, south, V(I, J + 1), ETA(I, J + 1));
      } else if (J == NY - 2 && H(I, NY - 1) > SEA_WET) {
        open_cell(s, I, J, north, V(I, J), ETA(I, J - 1));
      } else if (I == 2 && H(1, J) > SEA_WET) {
        open_cell(s, I, J, west, U(I, J), ETA(I + 1, J));
      } else if (I == NX - 2 && H(NX - 1, J) > SEA_WET) {
        open_cell(s, I, J, east, U(I, J), ETA(I - 1, J));
      } else {
        // Face transports use the sum of the two still-water depths; 0.5
        // turns the sums into means.
        const double e =
            ETA(I, J) -
            0.5 * DT *
                (((H(I, J + 1) + H(I, J)) * V(I, J + 1) - (H(I, J) + H(I, J - 1)) * V(I, J)) / DY(I, J) +
                 ((H(I + 1, J) + H(I, J)) * U(I + 1, J) - (H(I, J) + H(I - 1, J)) * U(I, J)) / DX(I, J));
        ETA(I, J) = zero_below(e, ETA_CLAMP);
      }
    }
}

}  // namespace surge
