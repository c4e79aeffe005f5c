// The dynamics phases as first written: direct transcriptions of the
// scheme, one point at a time, with no precomputed structure and no
// shortcuts. The parts the model still runs point by point (edge copies,
// incoming wave, wind passes, the viscosity loops) are the model's; the
// commit copies, where the model exchanges the fields.
#include "direct_scheme.hpp"

#include <cmath>
#include <cstring>

#include "core/constants.hpp"
#include "dynamics/direct_parts.hpp"
#include "dynamics/grid_points.hpp"

namespace surge::testing::direct {

void wind_stress(ModelState& s) {
  wind_stress_passes(s);
}

namespace {

// V = VNEW and U = UNEW over I = 1..NX-1, J = 1..NY-1, a row at a time.
void commit_velocities(ModelState& s) {
  const auto row = static_cast<std::size_t>(s.NX - 1) * sizeof(double);
  for (int J = 1; J <= s.NY - 1; ++J) {
    std::memcpy(&s.V(1, J), &s.VNEW(1, J), row);
    std::memcpy(&s.U(1, J), &s.UNEW(1, J), row);
  }
}

// One open side: its tidal amplitude and period, and the sign of the
// radiation term (-1 south and west, +1 north and east).
struct Side {
  double A, T;
  double sign;
  int index;  // 0 south, 1 north, 2 west, 3 east
};

// An open-boundary cell. Below the amplitude threshold: the static response
// to the air pressure plus an outgoing radiation term carried by the face
// velocity w. Otherwise an incoming tidal wave.
void open_cell(ModelState& s, int I, int J, const Side& side, double w) {
  double& eta = s.ETA(I, J);
  if (side.A < AMP_MIN) {
    eta = (PAMB - s.PA(I, J)) / RHOG + side.sign * std::sqrt(s.H(I, J) / GRAV) * w;
    return;
  }
  incoming_wave(s, I, J, side.index);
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
  const Side south{s.AMPS, s.PERS, -1.0, 0}, north{s.AMPN, s.PERN, +1.0, 1};
  const Side west{s.AMPW, s.PERW, -1.0, 2}, east{s.AMPE, s.PERE, +1.0, 3};

  for (int J = 2; J <= NY - 2; ++J)
    for (int I = 2; I <= NX - 2; ++I) {
      if (!(H(I, J) > SEA_WET)) {
        ETA(I, J) = 0.0;
      } else if (J == 2 && H(I, 1) > SEA_WET) {
        open_cell(s, I, J, south, V(I, J + 1));
      } else if (J == NY - 2 && H(I, NY - 1) > SEA_WET) {
        open_cell(s, I, J, north, V(I, J));
      } else if (I == 2 && H(1, J) > SEA_WET) {
        open_cell(s, I, J, west, U(I, J));
      } else if (I == NX - 2 && H(NX - 1, J) > SEA_WET) {
        open_cell(s, I, J, east, U(I, J));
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

  u_edge_copies(s);
}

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

  v_edge_copies(s);
  commit_velocities(s);
}

void eddy_viscosity(ModelState& s) {
  eddy_viscosity_by_point(s);
}

const Scheme DIRECT{wind_stress, sea_level, u_momentum, v_momentum, eddy_viscosity};

}  // namespace surge::testing::direct
