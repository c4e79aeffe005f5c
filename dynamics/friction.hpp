#pragma once

#include <cmath>

#include "core/constants.hpp"
#include "core/model_state.hpp"
#include "core/thresholds.hpp"

// The bottom drag coefficient of the friction laws, as the momentum
// equations use it: friction = CD · |u| · u / depth.
//
//   log      CD = q · q, q = KAPPA / (ln(h / Z0) - 1): the fixed scheme's law
//   manning  CD = GRAV · n² / h^(1/3)                  (Manning's quadratic law)
//   none     CD = 0
//
// The fixed scheme forms CD once from the still-water depth H where H > 1 m
// (dynamics/static_fields.cpp). The flooding scheme forms it every step
// from the total depth at the velocity point, h floored at DRYD (the
// logarithmic law at DRAG_WET, below which it is not defined: its value at
// 1 m holds in shallower water), from CDBM = GRAV n² at the point.
//
// Templates over the number type, double or a vector of doubles
// (dynamics/point.hpp); the logarithm and the cube root are those of the
// C library, lane by lane.
namespace surge {

// f of each lane of x.
template <class F>
static inline double lanewise(double x, F f) {
  return f(x);
}
// The vector is formed from the lanes' values in registers: stored one by
// one and loaded as a whole, it would wait for the stores to drain.
template <class Num, class F>
static inline Num lanewise(Num x, F f) {
  constexpr unsigned lanes = sizeof(Num) / sizeof(double);
  if constexpr (lanes == 2) {
    return Num{f(x[0]), f(x[1])};
  } else if constexpr (lanes == 4) {
    return Num{f(x[0]), f(x[1]), f(x[2]), f(x[3])};
  } else {
    for (unsigned k = 0; k < lanes; ++k) x[k] = f(x[k]);
    return x;
  }
}

template <class Num>
static inline Num manning_drag(Num gn2, Num h) {
  return gn2 / lanewise(h, [](double x) { return std::cbrt(x); });
}

template <class Num>
static inline Num log_drag(Num h, double Z0) {
  const Num q = KAPPA / (lanewise(h / Z0, [](double x) { return std::log(x); }) - 1.0);
  return q * q;
}

// The flooding scheme's CD at a velocity point of total depth h >= DRYD.
template <class Num>
static inline Num flooding_drag(BottomFriction law, Num CDBM, Num h, double Z0) {
  switch (law) {
    case BottomFriction::manning:
      return manning_drag(CDBM, h);
    case BottomFriction::log:
      return log_drag(h > DRAG_WET ? h : Num{} + DRAG_WET, Z0);
    default:
      return Num{};
  }
}

}  // namespace surge
