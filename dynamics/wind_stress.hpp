#pragma once

#include "core/constants.hpp"
#include "core/model_state.hpp"

// Surface wind stress, at the cell centres I = 1..NX-1, J = 1..NY-1:
//
//   WSPD = sqrt(VW² + UW²)
//   CDA  = ((WSPD · 0.066 + 0.63) · 0.0011707317) / 1000     drag law times air / water density
//   then the uniform wind UW = 0, VW = -2 (2 m/s toward the south), and
//   TAUX = sqrt(VW² + UW²) · (CDA · UW)
//   TAUY = sqrt(VW² + UW²) · (CDA · VW)
//
// The drag coefficient follows the wind as it stands at the start of the
// pass; the stress follows the uniform wind the pass has just written. With
// the wind choice "files" (WIND) the pass writes no wind: drag and stress
// follow the file winds for the whole run.
//
// A configured run may choose another drag law (DRAG): the same passes with
// CDA = Cd(WSPD) times the density ratio, Cd from one of the laws below,
// held at most at CDMAX. The law is chosen once per pass, outside the loops.
namespace surge {

// Drag law CDA = (0.63 + 0.066 W) 1e-3 times the air-to-water density ratio.
inline constexpr double DRAG_SLOPE = 0.06599999964237213;     // 0.066 single
inline constexpr double DRAG_INTERCEPT = 0.6299999952316284;  // 0.63 single
inline constexpr double AIR_WATER = 0.0011707317316904664;    // 0.0011707317 single (1.2 / 1025)
inline constexpr double DRAG_SCALE = 1000.0;
static_assert(DRAG_SLOPE == static_cast<double>(0.066f));
static_assert(DRAG_INTERCEPT == static_cast<double>(0.63f));
static_assert(AIR_WATER == static_cast<double>(0.0011707317f));

template <class Ops, class Num>
static inline Num wind_speed(Num UW, Num VW) {
  return Ops::sqrt(VW * VW + UW * UW);
}

template <class Num>
static inline Num drag_coefficient(Num WSPD) {
  return ((WSPD * DRAG_SLOPE + DRAG_INTERCEPT) * AIR_WATER) / DRAG_SCALE;
}

// The drag coefficients a configured run may choose, for the 10 m wind W
// (m/s) of a 10-minute mean, each as its source gives it.
struct DragLaws {
  // Garratt (1977), Mon. Wea. Rev. 105, 915-929, the linear fit over the
  // sea: Cd = (0.75 + 0.067 W) 1e-3.
  static double garratt(double W) { return (0.75 + 0.067 * W) * 1e-3; }

  // Large and Pond (1981), J. Phys. Oceanogr. 11, 324-336, the neutral
  // 10 m drag: Cd = 1.2e-3 for W < 11 m/s, (0.49 + 0.065 W) 1e-3 for 11 <= W <= 25 m/s;
  // held at its value at 25 m/s above the range they measured.
  static double large_pond(double W) {
    if (W < 11.0) return 1.2e-3;
    return (0.49 + 0.065 * (W < 25.0 ? W : 25.0)) * 1e-3;
  }

  // After Powell, Vickery and Reinhold (2003), Nature 422, 279-283: the
  // drag levels off above hurricane force instead of growing with the
  // wind. Garratt's rise, held at their level of 2.5e-3.
  static constexpr double POWELL_LEVEL = 2.5e-3;
  static double powell(double W) {
    const double cd = garratt(W);
    return cd < POWELL_LEVEL ? cd : POWELL_LEVEL;
  }
};

// CDA of a configured law: Cd held at most at cap, times the density ratio.
inline double capped_drag(double cd, double cap) {
  return (cd < cap ? cd : cap) * AIR_WATER;
}

// One component of the kinematic stress from the wind (UW, VW): W = UW for
// TAUX, VW for TAUY.
template <class Ops, class Num>
static inline Num wind_stress_component(Num UW, Num VW, Num CDA, Num W) {
  return wind_speed<Ops>(UW, VW) * (CDA * W);
}

// Both passes over I = 1..NX-1, J = 1..NY-1. Returns true when every later
// pass would write the same values while nothing else changes the wind: the
// pass started from the uniform wind (and so wrote what was there), or it
// wrote no wind at all.
bool form_wind_stress(ModelState& s);
// Both passes over the rows j0..j1 of those (clamped to 1..NY-1): every
// point reads and writes only itself, so passes over rows that together
// cover 1..NY-1 write what form_wind_stress writes, and it returns true when
// all of them do. With by_pairs, the pass of the file winds under the fixed
// law takes two points at a time where the processor can (the same bytes).
bool form_wind_stress_rows(ModelState& s, int j0, int j1, bool by_pairs = false);

}  // namespace surge
