#include "core/constants.hpp"
#include "dynamics/direct_parts.hpp"
#include "dynamics/grid_points.hpp"
#include "dynamics/phases.hpp"
#include "dynamics/sweeps.hpp"

namespace surge {

namespace {
void raise_alarm(FrictionAlarm& alarm, const ModelState& s, int I, int J, double FRIC) {
  alarm.raise(s, I, J, FRIC);
}
}  // namespace

// Across the west and east edges first, then along the south and north
// edges, which at the corners read what the first loop wrote.
void u_edge_copies(ModelState& s) {
  const int NX = s.NX, NY = s.NY;
  const Field& H = s.H;
  Field& UNEW = s.UNEW;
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

// New x velocity UNEW from the start-of-step U and V and this step's ETA over
// I = 3..NX-2, J = 2..NY-2 (0.0 at dry points), then the zero-gradient copies
// onto the edges. UNEW is committed into U by v_momentum, after the V
// equation. The wet points run four at a time from the plan made at start-up,
// with HM, CDBM, the pressure gradient term and DX * DY ready; while the wind
// is steady, TAUXU and TAUXU / HM are kept from the step that formed them.
// A FRIC above the alarm level raises the alarm in sweep order, before that
// point's UNEW is stored.
void u_momentum(ModelState& s, FrictionAlarm& alarm) {
  ensure_static_structure(s);
  StaticStructure& st = s.statics;
  SweepView v = sweep_view(s);
  v.chunks = st.u_chunks.data();
  v.n_chunks = static_cast<int>(st.u_chunks.size());
  v.zeros = st.u_zeros.data();
  v.n_zeros = static_cast<int>(st.u_zeros.size());
  v.refresh_wind = !st.u_wind_kept;
  v.alarm = &alarm;
  v.raise_alarm = raise_alarm;
  sweep_kernels().u_momentum(v);
  st.u_wind_kept = st.wind_steady;
  u_edge_copies(s);
}

}  // namespace surge
