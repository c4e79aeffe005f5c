#pragma once

#include "core/model_state.hpp"

namespace surge {

// Phase 1 of a step: NSTEP, TIME, HOURS, TMOD and, on a whole hour, HH.
void advance_clock(ModelState& s);

// The output test: every `every` steps (3600 in the fixed program, whose
// outputs fall on the whole hours of its one-second step).
inline bool is_output_step(const ModelState& s, std::int32_t every) {
  return s.NSTEP % every == 0;
}

// The stop rule: the run ends with step `steps`. The fixed program compares
// its limit NSTEPMAX = 86400 only on multiples of 10000 steps, so it makes
// 90000 steps (25 hours).
inline bool stop_rule(const ModelState& s, std::int32_t steps) {
  return s.NSTEP >= steps;
}

}  // namespace surge
