#include <cmath>

#include "core/constants.hpp"
#include "dynamics/grid_points.hpp"
#include "dynamics/phases.hpp"

namespace surge {

// New y velocity VNEW from the start-of-step U and V and this step's ETA, the
// zero-gradient copies onto the edges, then the commit of both new velocity
// fields into U and V.
void v_momentum(ModelState& s) {
  const int NX = s.NX, NY = s.NY;
  const double DT = s.DT;
  const Field& H = s.H;
  const Field& ETA = s.ETA;
  const Field& DX = s.DX;
  const Field& DY = s.DY;
  const Field& PA = s.PA;
  const Field& FCOR = s.FCOR;
  const Field& CDB = s.CDB;
  const Field& AH = s.AH;
  const Field& TAUY = s.TAUY;
  Field& U = s.U;
  Field& V = s.V;
  Field& TAUYV = s.TAUYV;
  Field& VNEW = s.VNEW;

  for (int J = 3; J <= NY - 2; ++J)
    for (int I = 2; I <= NX - 2; ++I) {
      if (H(I, J) < MOMENTUM_WET || H(I, J - 1) < MOMENTUM_WET) {
        VNEW(I, J) = 0.0;
        continue;
      }
      const double HM = centre_to_v(H, I, J);
      TAUYV(I, J) = (TAUY(I, J) + TAUY(I, J - 1)) * 0.5;
      const double UBAR = u_to_v(U, I, J);
      const double CDBM = centre_to_v(CDB, I, J);
      const double FRIC = std::sqrt(UBAR * UBAR + V(I, J) * V(I, J)) * (CDBM * V(I, J));
      const double AHM = corner_to_v(AH, I, J);
      const double ADVX = (V(I + 1, J) - V(I - 1, J)) * UBAR / 2 / DX(I, J);
      const double ADVY = (V(I, J + 1) - V(I, J - 1)) * V(I, J) / 2 / DY(I, J);

      const double vn =
          V(I, J) -
          DT * (FRIC / HM + (PA(I, J) - PA(I, J - 1)) / (DY(I, J) * RHOW) +
                GRAV * (ETA(I, J) - ETA(I, J - 1)) / DY(I, J) + UBAR * FCOR(I, J) - TAUYV(I, J) / HM -
                AHM * (V(I, J + 1) + V(I, J - 1) + V(I + 1, J) + V(I - 1, J) - 4.0 * V(I, J)) /
                    (DX(I, J) * DY(I, J)) +
                ADVX + ADVY);
      VNEW(I, J) = zero_below(vn, VELOCITY_CLAMP);
    }

  // Across the south and north edges first, then along the west and east
  // edges, which at the corners read what the first loop wrote.
  for (int I = 2; I <= NX - 2; ++I) {
    if (at_least(H(I, 1), MOMENTUM_WET)) VNEW(I, 2) = VNEW(I, 3);
    if (at_least(H(I, NY - 1), MOMENTUM_WET)) VNEW(I, NY - 1) = VNEW(I, NY - 2);
  }
  for (int J = 2; J <= NY - 1; ++J) {
    if (at_least(H(1, J), MOMENTUM_WET) && at_least(H(1, J - 1), MOMENTUM_WET)) VNEW(1, J) = VNEW(2, J);
    if (at_least(H(NX - 1, J), MOMENTUM_WET) && at_least(H(NX - 1, J - 1), MOMENTUM_WET))
      VNEW(NX - 1, J) = VNEW(NX - 2, J);
  }

  // Both momentum equations have read the old velocities; now commit.
  for (int J = 1; J <= NY - 1; ++J)
    for (int I = 1; I <= NX - 1; ++I) {
      V(I, J) = VNEW(I, J);
      U(I, J) = s.UNEW(I, J);
    }
}

}  // namespace surge
