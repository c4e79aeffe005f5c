#pragma once

#include <cmath>

#include "core/constants.hpp"

// The stability limit of the explicit step. The scheme steps the sea level
// forward and the momentum backward (with the new elevations), which is
// stable while the gravity-wave Courant number of every computed cell stays
// at or below COURANT_LIMIT.
namespace surge {

inline constexpr double COURANT_LIMIT = 1.0;

// The Courant number of a cell of depth h (m) and size dx by dy (m) whose
// water moves at speed (m/s), for a step of dt seconds:
// dt (sqrt(GRAV h) + speed) sqrt(1/dx^2 + 1/dy^2). The flooding scheme
// takes the total depth and the current speed of each wet cell.
inline double courant_number(double dt, double h, double speed, double dx, double dy) {
  return dt * (std::sqrt(GRAV * h) + speed) * std::sqrt(1.0 / (dx * dx) + 1.0 / (dy * dy));
}

// The gravity-wave Courant number, of still water (speed 0: the same
// number, as x + 0 is x).
inline double gravity_wave_courant(double dt, double h, double dx, double dy) {
  return courant_number(dt, h, 0.0, dx, dy);
}

// The step "auto" of a configured run: the largest step at the limit (the
// deepest, finest cell sets it) times AUTO_STEP_SAFETY, which leaves room
// for the surge's own currents and the terms the Courant number leaves out
// (friction, viscosity, Coriolis). In the flooding scheme every wet cell's
// water is taken to move at AUTO_STEP_SPEED over its depth's wave speed.
inline constexpr double AUTO_STEP_SAFETY = 0.5;
inline constexpr double AUTO_STEP_SPEED = 2.0;  // m/s

// The step of Courant number COURANT_LIMIT for a Courant number of
// courant_per_second at a step of 1 s.
inline double stability_limit(double courant_per_second) {
  return COURANT_LIMIT / courant_per_second;
}

}  // namespace surge
