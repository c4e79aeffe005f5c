#pragma once

#include <cmath>

#include "core/field.hpp"
#include "dynamics/thresholds.hpp"

// Small helpers named after where a value lives on the C grid. Each keeps the
// order of operations of the scheme: the sums run left to right as written.
namespace surge {

// A centre value averaged to the U point (I,J), the west face of cell (I,J).
inline double centre_to_u(const Field& f, int I, int J) {
  return (f(I, J) + f(I - 1, J)) / 2;
}

// A centre value averaged to the V point (I,J), the south face of cell (I,J).
inline double centre_to_v(const Field& f, int I, int J) {
  return (f(I, J) + f(I, J - 1)) / 2;
}

// The four V points around the U point (I,J).
inline double v_to_u(const Field& V, int I, int J) {
  return (V(I, J) + V(I - 1, J) + V(I, J + 1) + V(I - 1, J + 1)) / 4;
}

// The four U points around the V point (I,J).
inline double u_to_v(const Field& U, int I, int J) {
  return (U(I, J) + U(I + 1, J) + U(I, J - 1) + U(I + 1, J - 1)) / 4;
}

// The two corners at the ends of the west face of cell (I,J).
inline double corner_to_u(const Field& f, int I, int J) {
  return (f(I, J) + f(I, J + 1)) / 2;
}

// The two corners at the ends of the south face of cell (I,J).
inline double corner_to_v(const Field& f, int I, int J) {
  return (f(I, J) + f(I + 1, J)) / 2;
}

// Values of magnitude strictly below limit become exactly 0.0.
inline double zero_below(double x, double limit) {
  return std::abs(x) < limit ? 0.0 : x;
}

// The at-least test of the edge copies: the negation of a strict less-than,
// so a depth that does not compare (NaN) passes it.
inline bool at_least(double x, double limit) {
  return !(x < limit);
}

}  // namespace surge
