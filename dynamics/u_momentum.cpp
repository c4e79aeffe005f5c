#include <cmath>

#include "core/constants.hpp"
#include "dynamics/grid_points.hpp"
#include "dynamics/phases.hpp"

namespace surge {

namespace {
constexpr double FRIC_ALARM = 100000.0;                  // alarm where FRIC exceeds this
constexpr double SOUTH_NEIGHBOUR = 0.10000000149011612;  // 0.1 single: south-edge copy test
static_assert(SOUTH_NEIGHBOUR == static_cast<double>(0.1f));
}  // namespace

// New x velocity UNEW from the start-of-step U and V and this step's ETA,
// then the zero-gradient copies onto the edges. UNEW is committed into U by
// v_momentum, after the V equation.
void u_momentum(ModelState& s, FrictionAlarm& alarm) {
  const int NX = s.NX, NY = s.NY;
  const double DT = s.DT;
  const Field& H = s.H;
  const Field& U = s.U;
  const Field& V = s.V;
  const Field& ETA = s.ETA;
  const Field& DX = s.DX;
  const Field& DY = s.DY;
  const Field& PA = s.PA;
  const Field& FCOR = s.FCOR;
  const Field& CDB = s.CDB;
  const Field& AH = s.AH;
  const Field& TAUX = s.TAUX;
  Field& TAUXU = s.TAUXU;
  Field& UNEW = s.UNEW;

  for (int J = 2; J <= NY - 2; ++J)
    for (int I = 3; I <= NX - 2; ++I) {
      if (H(I, J) < MOMENTUM_WET || H(I - 1, J) < MOMENTUM_WET) {
        UNEW(I, J) = 0.0;
        continue;
      }
      const double HM = centre_to_u(H, I, J);
      TAUXU(I, J) = (TAUX(I, J) + TAUX(I - 1, J)) * 0.5;
      const double VBAR = v_to_u(V, I, J);
      const double CDBM = centre_to_u(CDB, I, J);
      const double FRIC = std::sqrt(VBAR * VBAR + U(I, J) * U(I, J)) * (CDBM * U(I, J));
      const double AHM = corner_to_u(AH, I, J);
      const double ADVX = (U(I + 1, J) - U(I - 1, J)) * U(I, J) / 2 / DX(I, J);
      const double ADVY = (U(I, J + 1) - U(I, J - 1)) * VBAR / 2 / DY(I, J);

      // One-sided: only a large positive friction raises the alarm.
      if (FRIC > FRIC_ALARM) alarm.raise(s, I, J, FRIC);

      const double un =
          U(I, J) - DT * (FRIC / HM + (PA(I, J) - PA(I - 1, J)) / (DX(I, J) * RHOW) +
                          GRAV * (ETA(I, J) - ETA(I - 1, J)) / DX(I, J) + ADVY + ADVX - VBAR * FCOR(I, J) -
                          TAUXU(I, J) / HM -
                          AHM * (U(I + 1, J) + U(I - 1, J) + U(I, J + 1) + U(I, J - 1) - 4.0 * U(I, J)) /
                              (DX(I, J) * DY(I, J)));
      UNEW(I, J) = zero_below(un, VELOCITY_CLAMP);
    }

  // Across the west and east edges first, then along the south and north
  // edges, which at the corners read what the first loop wrote.
  for (int J = 2; J <= NY - 2; ++J) {
    if (at_least(H(1, J), MOMENTUM_WET)) UNEW(2, J) = UNEW(3, J);
    if (at_least(H(NX - 1, J), MOMENTUM_WET)) UNEW(NX - 1, J) = UNEW(NX - 2, J);
  }
  for (int I = 2; I <= NX - 1; ++I) {
    if (at_least(H(I, 1), MOMENTUM_WET) && at_least(H(I - 1, 1), SOUTH_NEIGHBOUR)) UNEW(I, 1) = UNEW(I, 2);
    if (at_least(H(I, NY - 1), MOMENTUM_WET) && at_least(H(I - 1, NY - 1), MOMENTUM_WET))
      UNEW(I, NY - 1) = UNEW(I, NY - 2);
  }
}

}  // namespace surge
