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
  const FieldDepth depth{v.H};
  const SweepRange range = sea_level_sweep(v.NX, v.NY);
  for (int J = j0; J <= j1; ++J)
    for (int I = range.i0; I <= range.i1; ++I) {
      const ScalarPoint at = point(I, J);
      const int cell = sea_cell(depth, v.NX, v.NY, I, J);
      if (cell == SEA_DRY) {
        v.ETA[at.p] = 0.0;
      } else if (cell == SEA_INTERIOR) {
        v.ETA[at.p] = eta_interior(at, v);
      } else if (incoming_wave_side(amplitude[cell])) {
        incoming_wave(s, I, J, cell, v.NSTEP);
      } else {
        const RadiationTerms r = radiation_terms(v.PAMB, at(v.PA)(), at(v.H)(), cell);
        const double w = (radiation_w_is_u(cell) ? v.U : v.V)[at.p + radiation_w_shift(cell)];
        v.ETA[at.p] = s.OPEN_LEVEL ? open_level(v.BFORM, v.RAMP, r.a, r.b, w, v.ETAB[at.p], v.WEXT[at.p])
                                   : radiation(v.RAMP, r.a, r.b, w);
      }
    }
}

namespace {
// What the passes share: the fields and scalars of the flooding sea level.
struct Flooding {
  ModelState& s;
  FloodingWork& w;
  const int NX, NY;
  const double MSL, DT;
  const SweepRange r;
  const FieldDepth depth;
  const Field &H, &DX, &DY;
  Field &ETA, &QU, &QV, &SHARE, &qU, &qV;
  Flooding(ModelState& s, FloodingWork& w)
      : s(s),
        w(w),
        NX(s.NX),
        NY(s.NY),
        MSL(s.MSL),
        DT(s.DT),
        r(sea_level_sweep(s.NX, s.NY)),
        depth(depth_of(s.H)),
        H(s.H),
        DX(s.DX),
        DY(s.DY),
        ETA(s.ETA),
        QU(w.QU),
        QV(w.QV),
        SHARE(w.SHARE),
        qU(w.qU),
        qV(w.qV) {}
  // The rows of south faces of cell rows j0..j1: the north face of the
  // last row with the rows that end the range.
  int last_face_row(int j1) const { return j1 == r.j1 ? j1 + 1 : j1; }
};
}  // namespace

void flooding_fluxes(ModelState& state, FloodingWork& work, int j0, int j1) {
  Flooding f(state, work);
  const SweepRange r = f.r;
  for (int J = j0; J <= j1; ++J)
    for (int I = r.i0; I <= r.i1 + 1; ++I)
      f.QU(I, J) = face_flux(f.s.U(I, J), f.H(I - 1, J), f.H(I, J), f.ETA(I - 1, J), f.ETA(I, J), f.MSL,
                             (f.DY(I - 1, J) + f.DY(I, J)) * 0.5);
  for (int J = j0; J <= f.last_face_row(j1); ++J)
    for (int I = r.i0; I <= r.i1; ++I)
      f.QV(I, J) = face_flux(f.s.V(I, J), f.H(I, J - 1), f.H(I, J), f.ETA(I, J - 1), f.ETA(I, J), f.MSL,
                             (f.DX(I, J - 1) + f.DX(I, J)) * 0.5);
}

void flooding_shares(ModelState& state, FloodingWork& work, int j0, int j1) {
  Flooding f(state, work);
  for (int J = j0; J <= j1; ++J)
    for (int I = f.r.i0; I <= f.r.i1; ++I) {
      if (flooding_sea_cell(f.depth, f.NX, f.NY, I, J) != SEA_INTERIOR) continue;
      const double e = f.QU(I + 1, J), w = f.QU(I, J), n = f.QV(I, J + 1), s = f.QV(I, J);
      const double out =
          (e > 0.0 ? e : 0.0) - (w < 0.0 ? w : 0.0) + (n > 0.0 ? n : 0.0) - (s < 0.0 ? s : 0.0);
      const double D = total_depth(f.H(I, J), f.MSL, f.ETA(I, J));
      f.SHARE(I, J) = outflow_share((D > 0.0 ? D : 0.0) * (f.DX(I, J) * f.DY(I, J)), f.DT * out);
    }
}

void flooding_limits(ModelState& state, FloodingWork& work, int j0, int j1) {
  Flooding f(state, work);
  for (int J = j0; J <= j1; ++J)
    for (int I = f.r.i0; I <= f.r.i1 + 1; ++I) {
      f.QU(I, J) *= f.QU(I, J) > 0.0 ? f.SHARE(I - 1, J) : f.SHARE(I, J);
      f.qU(I, J) = f.QU(I, J) / ((f.DY(I - 1, J) + f.DY(I, J)) * 0.5);
    }
  for (int J = j0; J <= f.last_face_row(j1); ++J)
    for (int I = f.r.i0; I <= f.r.i1; ++I) {
      f.QV(I, J) *= f.QV(I, J) > 0.0 ? f.SHARE(I, J - 1) : f.SHARE(I, J);
      f.qV(I, J) = f.QV(I, J) / ((f.DX(I, J - 1) + f.DX(I, J)) * 0.5);
    }
}

void flooding_update(ModelState& state, FloodingWork& work, int j0, int j1) {
  Flooding f(state, work);
  ModelState& s = f.s;
  const double amplitude[4] = {s.AMPS, s.AMPN, s.AMPW, s.AMPE};
  for (int J = j0; J <= j1; ++J)
    for (int I = f.r.i0; I <= f.r.i1; ++I) {
      const int cell = flooding_sea_cell(f.depth, f.NX, f.NY, I, J);
      if (cell == SEA_INTERIOR) {
        f.ETA(I, J) = f.ETA(I, J) - f.DT * ((f.QU(I + 1, J) - f.QU(I, J)) + (f.QV(I, J + 1) - f.QV(I, J))) /
                                        (f.DX(I, J) * f.DY(I, J));
      } else if (incoming_wave_side(amplitude[cell])) {
        incoming_wave(s, I, J, cell, s.NSTEP);
      } else {
        const RadiationTerms t = radiation_terms(s.PAMB, s.PA(I, J), f.H(I, J), cell);
        const Field& face = radiation_w_is_u(cell) ? s.U : s.V;
        const double w = face.data()[Field::offset(I, J) + radiation_w_shift(cell)];
        f.ETA(I, J) = s.OPEN_LEVEL ? open_level(s.BFORM, s.RAMP, t.a, t.b, w, s.ETAB(I, J), s.WEXT(I, J))
                                   : radiation(s.RAMP, t.a, t.b, w);
      }
    }
}

void sea_level_flooding(ModelState& s, FloodingWork& w) {
  for (auto pass : {flooding_fluxes, flooding_shares, flooding_limits, flooding_update})
    pass(s, w, 2, s.NY - 2);
}

}  // namespace surge
