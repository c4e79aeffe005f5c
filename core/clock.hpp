#pragma once

#include <cmath>
#include <cstdint>

#include "core/model_state.hpp"

namespace surge {

// The clock of a run is its step counter NSTEP: step n ends at model time
// n * DT seconds after the start, the one model time that the ramp, the
// forcing, the maxima and the outputs are given.

// Phase 1 of a step: the next step number, 1 on the first step.
inline void advance_clock(ModelState& s) {
  s.NSTEP = s.NSTEP + 1;
}

// The model time at the end of step n, in seconds since the run's start.
inline double model_seconds(const ModelState& s, std::int32_t n) {
  return n * s.DT;
}

// The model time at the end of the current step.
inline double model_seconds(const ModelState& s) {
  return model_seconds(s, s.NSTEP);
}

// The share of the forcing at t seconds into a run with a ramp of ramp
// seconds: tanh(2 t / ramp), 0.96 at the end of the ramp; 1 without one.
inline double forcing_ramp(double t, double ramp) {
  return ramp > 0.0 ? std::tanh(2.0 * t / ramp) : 1.0;
}

// The output test: every NOUT steps (3600 in the fixed program, whose
// outputs fall on the whole hours of its one-second step).
inline bool is_output_step(const ModelState& s) {
  return s.NSTEP % s.NOUT == 0;
}

// The stop rule: the run ends with step NSTEPS. The fixed program compares
// its limit of 86400 steps only on multiples of 10000 steps, so it makes
// 90000 steps (25 hours): the step count of RunConfig{}.
inline bool stop_rule(const ModelState& s) {
  return s.NSTEP >= s.NSTEPS;
}

}  // namespace surge
