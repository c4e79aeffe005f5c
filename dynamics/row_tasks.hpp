#pragma once

#include <vector>

#include "core/field.hpp"
#include "core/model_state.hpp"

// Work a run does on every step besides the scheme's phases, on whole rows
// of cell centres, so that each block of a threaded step does it on its own
// rows (together the blocks cover J = 1..NY, each row once):
//   before  on the state before the step's phases, with the model time t
//           of the step and its ramp; a cell may read and write only its
//           own row
//   after   on the state at the end of the step, with the step's new
//           velocities in U and V (a threaded step commits them only once
//           every block is done) and the model time t of the step (blocks
//           run in batches of steps are not all at the step of s.NSTEP); a
//           cell may read the new state of its own row and of the rows
//           either side
// Each is a plain function and the context it is handed, which outlives
// the Dynamics that runs it.
namespace surge {

struct RowTask {
  void (*rows)(void* context, ModelState& s, double t, double ramp, int j0, int j1);
  void* context;
  void operator()(ModelState& s, double t, double ramp, int j0, int j1) const {
    rows(context, s, t, ramp, j0, j1);
  }
};

struct AfterStepTask {
  void (*rows)(void* context, const ModelState& s, const Field& U, const Field& V, double t, int j0, int j1);
  void* context;
  void operator()(const ModelState& s, const Field& U, const Field& V, double t, int j0, int j1) const {
    rows(context, s, U, V, t, j0, j1);
  }
};

// `forcing` (`potential`): the tasks before the step set new pressure and
// winds (a new equilibrium tide) every step, so that every step, in a batch
// too, derives their terms anew (Dynamics::forcing_changed).
struct StepTasks {
  std::vector<RowTask> before;
  std::vector<AfterStepTask> after;
  bool forcing = false, potential = false;
};

}  // namespace surge
