#include <cmath>

#include "dynamics/direct_parts.hpp"
#include "dynamics/phases.hpp"
#include "dynamics/sweeps.hpp"

namespace surge {

// VORT: each difference is divided by the size of the neighbouring cell it
// spans toward (south for U, west for V). AH: centred differences over two
// cells, not divided by any spacing; at the edges of the range they reach
// VORT cells that stay 0.0.
void eddy_viscosity_by_point(ModelState& s) {
  const int NX = s.NX, NY = s.NY;
  const Field& U = s.U;
  const Field& V = s.V;
  const Field& DX = s.DX;
  const Field& DY = s.DY;
  Field& VORT = s.VORT;
  Field& AH = s.AH;
  for (int J = 2; J <= NY - 2; ++J)
    for (int I = 2; I <= NX - 2; ++I)
      VORT(I, J) = (U(I, J) - U(I, J - 1)) / DY(I, J - 1) - (V(I, J) - V(I - 1, J)) / DX(I - 1, J);
  for (int J = 2; J <= NY - 2; ++J)
    for (int I = 2; I <= NX - 2; ++I) {
      const double dj = VORT(I, J + 1) - VORT(I, J - 1);
      const double di = VORT(I + 1, J) - VORT(I - 1, J);
      AH(I, J) = s.CVISC * DX(I, J) * DY(I, J) * std::sqrt(dj * dj + di * di);
      if (AH(I, J) < s.AHMIN) AH(I, J) = s.AHMIN;
    }
}

// Viscosity from the gradient of the velocity shear at the corners, scaled by
// the cell area and held at no less than AHMIN. Reads the committed U and V;
// the result is used by the momentum steps of the next step. The vector
// sweep takes a row several corners at a time with CVISC * DX * DY ready;
// where the sums of squares of a whole vector are below the static floor,
// the clamp gives AHMIN without the square root. Rows shorter than a chunk
// go point by point.
void eddy_viscosity(ModelState& s) {
  ensure_static_structure(s);
  if (s.NX - 3 < LANES) return eddy_viscosity_by_point(s);
  SweepView v = sweep_view(s);
  v.ah_scale = s.statics.ah_scale.data();
  v.ah_floor = s.statics.ah_floor.data();
  v.AHMIN = s.AHMIN;
  sweep_kernels().eddy_viscosity(v);
}

}  // namespace surge
