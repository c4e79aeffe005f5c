#include "dynamics/wind_stress.hpp"

#include "dynamics/point.hpp"

namespace surge {
namespace {

// The drag of a pass: the fixed law, or a configured one held at the cap.
struct FixedDrag {
  double operator()(double W) const { return drag_coefficient(W); }
};
template <double (*Law)(double)>
struct CappedDrag {
  double cap;
  double operator()(double W) const { return capped_drag(Law(W), cap); }
};

template <class Drag>
bool wind_stress_pass(ModelState& s, Drag drag, int j0, int j1) {
  const int NX = s.NX;
  Field& UW = s.UW;
  Field& VW = s.VW;

  if (s.WIND == WindChoice::files) {
    // The pass writes no wind, so the speed of the stress is the speed the
    // drag was formed from: the same square root, taken once.
    for (int J = j0; J <= j1; ++J)
      for (int I = 1; I <= NX - 1; ++I) {
        const double W = wind_speed<ScalarOps>(UW(I, J), VW(I, J));
        s.WSPD(I, J) = W;
        s.CDA(I, J) = drag(W);
        s.TAUX(I, J) = W * (s.CDA(I, J) * UW(I, J));
        s.TAUY(I, J) = W * (s.CDA(I, J) * VW(I, J));
      }
    return true;
  }

  bool uniform = true;
  for (int J = j0; J <= j1; ++J)
    for (int I = 1; I <= NX - 1; ++I) {
      uniform = uniform && UW(I, J) == WIND_X && VW(I, J) == WIND_Y;
      s.WSPD(I, J) = wind_speed<ScalarOps>(UW(I, J), VW(I, J));
      s.CDA(I, J) = drag(s.WSPD(I, J));
    }

  for (int J = j0; J <= j1; ++J)
    for (int I = 1; I <= NX - 1; ++I) {
      VW(I, J) = WIND_Y;
      UW(I, J) = WIND_X;
      s.TAUX(I, J) = wind_stress_component<ScalarOps>(UW(I, J), VW(I, J), s.CDA(I, J), UW(I, J));
      s.TAUY(I, J) = wind_stress_component<ScalarOps>(UW(I, J), VW(I, J), s.CDA(I, J), VW(I, J));
    }
  return uniform;
}

}  // namespace

bool form_wind_stress_rows(ModelState& s, int j0, int j1) {
  j0 = j0 < 1 ? 1 : j0;
  j1 = j1 > s.NY - 1 ? s.NY - 1 : j1;
  switch (s.DRAG) {
    case DragLaw::garratt:
      return wind_stress_pass(s, CappedDrag<DragLaws::garratt>{s.CDMAX}, j0, j1);
    case DragLaw::large_pond:
      return wind_stress_pass(s, CappedDrag<DragLaws::large_pond>{s.CDMAX}, j0, j1);
    case DragLaw::powell:
      return wind_stress_pass(s, CappedDrag<DragLaws::powell>{s.CDMAX}, j0, j1);
    case DragLaw::fixed:
      break;
  }
  return wind_stress_pass(s, FixedDrag{}, j0, j1);
}

bool form_wind_stress(ModelState& s) {
  return form_wind_stress_rows(s, 1, s.NY - 1);
}

}  // namespace surge
