#pragma once

#include "core/model_state.hpp"

namespace surge {

// Phase 1 of a step: NSTEP, TIME, HOURS, TMOD and, on a whole hour, HH.
void advance_clock(ModelState& s);

// The output test: a whole hour of model time has elapsed.
inline bool is_output_step(const ModelState& s) {
  return s.TMOD == 0.0;
}

// The stop rule: the limit is compared only on multiples of 10000 steps.
bool stop_rule(const ModelState& s);

}  // namespace surge
