#include "dynamics/wind_stress.hpp"

#include <type_traits>

#include "core/pairs.hpp"
#include "dynamics/point.hpp"

namespace surge {
namespace {

#if SURGE_PAIRS
// Two points of a row at a time (core/pairs.hpp): the same operations on
// each point as the scalar loop, so the same bytes.
struct PairOps {
  static Pair sqrt(Pair x) { return __builtin_ia32_sqrtpd(x); }
};

// The pass of the file winds under the fixed law on I = 1..n of row J,
// two points at a time; returns the first I left to the scalar loop.
int fixed_file_winds_by_pairs(ModelState& s, int J, int n) {
  const double *uw = &s.UW(1, J), *vw = &s.VW(1, J);
  double *wspd = &s.WSPD(1, J), *cda = &s.CDA(1, J), *taux = &s.TAUX(1, J), *tauy = &s.TAUY(1, J);
  int k = 0;
  for (; k + 2 <= n; k += 2) {
    const Pair U = load_pair(uw + k), V = load_pair(vw + k);
    const Pair W = wind_speed<PairOps>(U, V), C = drag_coefficient(W);
    store_pair(wspd + k, W);
    store_pair(cda + k, C);
    store_pair(taux + k, W * (C * U));
    store_pair(tauy + k, W * (C * V));
  }
  return 1 + k;
}
#endif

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
bool wind_stress_pass(ModelState& s, Drag drag, int j0, int j1, bool by_pairs) {
  const int NX = s.NX;
  Field& UW = s.UW;
  Field& VW = s.VW;

  if (s.WIND == WindChoice::files) {
    // The pass writes no wind, so the speed of the stress is the speed the
    // drag was formed from: the same square root, taken once.
    for (int J = j0; J <= j1; ++J) {
      int I = 1;
#if SURGE_PAIRS
      if constexpr (std::is_same_v<Drag, FixedDrag>)
        if (by_pairs) I = fixed_file_winds_by_pairs(s, J, NX - 1);
#endif
      for (; I <= NX - 1; ++I) {
        const double W = wind_speed<ScalarOps>(UW(I, J), VW(I, J));
        s.WSPD(I, J) = W;
        s.CDA(I, J) = drag(W);
        s.TAUX(I, J) = W * (s.CDA(I, J) * UW(I, J));
        s.TAUY(I, J) = W * (s.CDA(I, J) * VW(I, J));
      }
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

bool form_wind_stress_rows(ModelState& s, int j0, int j1, bool by_pairs) {
  j0 = j0 < 1 ? 1 : j0;
  j1 = j1 > s.NY - 1 ? s.NY - 1 : j1;
  switch (s.DRAG) {
    case DragLaw::garratt:
      return wind_stress_pass(s, CappedDrag<DragLaws::garratt>{s.CDMAX}, j0, j1, by_pairs);
    case DragLaw::large_pond:
      return wind_stress_pass(s, CappedDrag<DragLaws::large_pond>{s.CDMAX}, j0, j1, by_pairs);
    case DragLaw::powell:
      return wind_stress_pass(s, CappedDrag<DragLaws::powell>{s.CDMAX}, j0, j1, by_pairs);
    case DragLaw::fixed:
      break;
  }
  return wind_stress_pass(s, FixedDrag{}, j0, j1, by_pairs);
}

bool form_wind_stress(ModelState& s) {
  return form_wind_stress_rows(s, 1, s.NY - 1);
}

}  // namespace surge
