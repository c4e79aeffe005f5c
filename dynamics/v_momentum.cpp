#include <utility>

#include "core/constants.hpp"
#include "dynamics/direct_parts.hpp"
#include "dynamics/grid_points.hpp"
#include "dynamics/phases.hpp"
#include "dynamics/sweeps.hpp"

namespace surge {

// Across the south and north edges first, then along the west and east
// edges, which at the corners read what the first loop wrote.
void v_edge_copies(ModelState& s) {
  const int NX = s.NX, NY = s.NY;
  const Field& H = s.H;
  Field& VNEW = s.VNEW;
  for (int I = 2; I <= NX - 2; ++I) {
    if (at_least(H(I, 1), MOMENTUM_WET)) VNEW(I, 2) = VNEW(I, 3);
    if (at_least(H(I, NY - 1), MOMENTUM_WET)) VNEW(I, NY - 1) = VNEW(I, NY - 2);
  }
  for (int J = 2; J <= NY - 1; ++J) {
    if (at_least(H(1, J), MOMENTUM_WET) && at_least(H(1, J - 1), MOMENTUM_WET)) VNEW(1, J) = VNEW(2, J);
    if (at_least(H(NX - 1, J), MOMENTUM_WET) && at_least(H(NX - 1, J - 1), MOMENTUM_WET))
      VNEW(NX - 1, J) = VNEW(NX - 2, J);
  }
}

// New y velocity VNEW from the start-of-step U and V and this step's ETA over
// I = 2..NX-2, J = 3..NY-2 (0.0 at dry points), the zero-gradient copies onto
// the edges, then the commit of both new velocity fields into U and V. The
// wet points run four at a time as in u_momentum.
//
// The commit exchanges U with UNEW and V with VNEW instead of copying. The
// points a step writes in UNEW (VNEW) depend on the depths only, so they are
// the same on every step, and the step writes each of them before it reads
// it. Every other point keeps its value for ever, and there U and UNEW agree
// (0.0 from start-up on; see static_fields), so the exchange gives U and V
// the values of the copy everywhere. UNEW and VNEW then hold the velocities
// of the step before, where a copy would hold those of this step; nothing
// reads them there before the next step writes them anew.
void v_momentum(ModelState& s) {
  ensure_static_structure(s);
  StaticStructure& st = s.statics;
  SweepView v = sweep_view(s);
  v.chunks = st.v_chunks.data();
  v.n_chunks = static_cast<int>(st.v_chunks.size());
  v.zeros = st.v_zeros.data();
  v.n_zeros = static_cast<int>(st.v_zeros.size());
  v.refresh_wind = !st.v_wind_kept;
  sweep_kernels().v_momentum(v);
  st.v_wind_kept = st.wind_steady;
  v_edge_copies(s);
  // Both momentum equations have read the old velocities; now commit.
  std::swap(s.U, s.UNEW);
  std::swap(s.V, s.VNEW);
}

}  // namespace surge
