#include "dynamics/wind_stress.hpp"

#include "dynamics/point.hpp"

namespace surge {

bool form_wind_stress(ModelState& s) {
  const int NX = s.NX, NY = s.NY;
  Field& UW = s.UW;
  Field& VW = s.VW;

  if (s.WIND == WindChoice::files) {
    // The pass writes no wind, so the speed of the stress is the speed the
    // drag was formed from: the same square root, taken once.
    for (int J = 1; J <= NY - 1; ++J)
      for (int I = 1; I <= NX - 1; ++I) {
        const double W = wind_speed<ScalarOps>(UW(I, J), VW(I, J));
        s.WSPD(I, J) = W;
        s.CDA(I, J) = drag_coefficient(W);
        s.TAUX(I, J) = W * (s.CDA(I, J) * UW(I, J));
        s.TAUY(I, J) = W * (s.CDA(I, J) * VW(I, J));
      }
    return true;
  }

  bool uniform = true;
  for (int J = 1; J <= NY - 1; ++J)
    for (int I = 1; I <= NX - 1; ++I) {
      uniform = uniform && UW(I, J) == WIND_X && VW(I, J) == WIND_Y;
      s.WSPD(I, J) = wind_speed<ScalarOps>(UW(I, J), VW(I, J));
      s.CDA(I, J) = drag_coefficient(s.WSPD(I, J));
    }

  for (int J = 1; J <= NY - 1; ++J)
    for (int I = 1; I <= NX - 1; ++I) {
      VW(I, J) = WIND_Y;
      UW(I, J) = WIND_X;
      s.TAUX(I, J) = wind_stress_component<ScalarOps>(UW(I, J), VW(I, J), s.CDA(I, J), UW(I, J));
      s.TAUY(I, J) = wind_stress_component<ScalarOps>(UW(I, J), VW(I, J), s.CDA(I, J), VW(I, J));
    }
  return uniform;
}

}  // namespace surge
