#pragma once

#include "dynamics/point.hpp"
#include "dynamics/sweep_view.hpp"

// Eddy viscosity at the corners I = 2..NX-2, J = 2..NY-2, in two passes:
//
//   VORT = (U - U(I,J-1)) / DY(I,J-1) - (V - V(I-1,J)) / DX(I-1,J)
//   AH   = CVISC · DX · DY · sqrt((VORT(I,J+1) - VORT(I,J-1))² + (VORT(I+1,J) - VORT(I-1,J))²)
//          and AH = AHMIN where AH < AHMIN
//
// Each difference of VORT is divided by the size of the cell it spans
// toward; the differences of AH by no spacing. At the edges of the range
// they reach VORT cells that stay 0.0. The momentum equations of the next
// step use AH.
namespace surge {

template <class Ops>
static inline typename Ops::Num vorticity(const Point<Ops>& at, const SweepView& f) {
  const auto U = at(f.U), V = at(f.V), DX = at(f.DX), DY = at(f.DY);
  return (U() - U(0, -1)) / DY(0, -1) - (V() - V(-1, 0)) / DX(-1, 0);
}

// The sum under the square root.
template <class Ops>
static inline typename Ops::Num vorticity_gradient(const Point<Ops>& at, const SweepView& f) {
  const auto VORT = at(f.VORT);
  const auto dj = VORT(0, 1) - VORT(0, -1);
  const auto di = VORT(1, 0) - VORT(-1, 0);
  return dj * dj + di * di;
}

// CVISC · DX · DY, which never changes during a run.
template <class Ops>
static inline typename Ops::Num viscosity_scale(const Point<Ops>& at, const SweepView& f) {
  return f.CVISC * at(f.DX)() * at(f.DY)();
}

template <class Ops, class Num>
static inline Num viscosity(Num scale, Num gradient, double AHMIN) {
  return Ops::raise_below(scale * Ops::sqrt(gradient), AHMIN);
}

// The scalar path: each pass as written above, rows j0..j1.
void vorticity_scalar(const SweepView& v, int j0, int j1);
void viscosity_scalar(const SweepView& v, int j0, int j1);

}  // namespace surge
