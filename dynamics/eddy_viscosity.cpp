/*
 * Makes the two passes point by point; the viscosity of row J reads VORT of rows J-1 to J+1, so
 * the vorticity of those rows must be formed first.
 */
#include "dynamics/eddy_viscosity.hpp"

namespace surge {

void vorticity_scalar(const SweepView& v, int j0, int j1) {
  for (int J = j0; J <= j1; ++J)
    for (int I = 2; I <= v.NX - 2; ++I) {
      const ScalarPoint at = point(v, I, J);
      v.VORT[at.p] = vorticity(at, v);
    }
}

void viscosity_scalar(const SweepView& v, int j0, int j1) {
  for (int J = j0; J <= j1; ++J)
    for (int I = 2; I <= v.NX - 2; ++I) {
      const ScalarPoint at = point(v, I, J);
      v.AH[at.p] = viscosity<ScalarOps>(viscosity_scale(at, v), vorticity_gradient(at, v), v.AHMIN);
    }
}

}  // namespace surge
