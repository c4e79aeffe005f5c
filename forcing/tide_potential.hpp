#pragma once

// The equilibrium tide of the tidal potential, the level the water would
// take in equilibrium with the moon's and the sun's tide-generating force
// on an elastic earth, at latitude phi and east longitude lambda, t seconds
// into a run that starts at t0 (Pugh and Woodworth 2014, "Sea-Level
// Science", ch. 3; Schwiderski 1980, Rev. Geophys. Space Phys. 18, 243):
//
//   semidiurnal  ETQ = f A (1 + k2 - h2) cos^2(phi) cos(speed t + V0 + u + 2 lambda)
//   diurnal      ETQ = f A (1 + k2 - h2) sin(2 phi) cos(speed t + V0 + u + lambda)
//
// with f, u and V0 of forcing/tide_constituents.hpp at t0 (with nodal off:
// f = 1, u = 0), the Love numbers' factor 1 + k2 - h2 = 0.69 (the yielding
// solid earth and the load of its own tide) and the equilibrium amplitudes
// A (m) of Cartwright and Tayler (1971), as Schwiderski tabulates them:
//
//   M2 0.242334   S2 0.112841   N2 0.046398   K2 0.030704
//   K1 0.141565   O1 0.100514   P1 0.046843   Q1 0.019256

#include <vector>

#include "core/model_state.hpp"
#include "forcing/tide_boundary.hpp"

namespace surge {

inline constexpr double LOVE_FACTOR = 0.69;  // 1 + k2 - h2

class TidePotential {
 public:
  // The constituents with f, u and V0 at unix_start.
  TidePotential(double unix_start, bool nodal);

  // ETQ at every cell centre of s (from LAT and LON, degrees) at t seconds
  // into the run.
  void set_levels(ModelState& s, double t) const;
  // The same on the rows J = j0..j1 only: each cell on its own.
  void set_rows(ModelState& s, double t, int j0, int j1) const;

 private:
  std::vector<TideHarmonic> semidiurnal_, diurnal_;  // amp f A (1 + k2 - h2), phase V0 + u
};

}  // namespace surge
