#pragma once

#include "core/model_state.hpp"
#include "dynamics/dynamics.hpp"
#include "input/input_file.hpp"
#include "output/console.hpp"
#include "output/snapshot.hpp"
#include "output/station_files.hpp"

namespace surge {

// What a run has open besides the model state: the console, the grid file
// (kept open until the run ends), the two station files and the snapshot
// writer with its buffer.
struct Session {
  explicit Session(Console& c) : console(c) {}
  Console& console;
  InputFile grid;
  StationFiles stations;
  SnapshotWriter snapshots;
};

// Start-up: start line, configuration, grid, static fields, station files,
// forcing, clock at zero; then the dynamics, built from the fields read.
Dynamics start_up(ModelState& s, Session& run);

// One pass of the time loop: clock, the step of the dynamics, and on a whole
// hour the station lines and the snapshot.
void time_step(ModelState& s, Dynamics& dynamics, Session& run);

// The whole run: start-up, then steps until the stop rule ends it.
void run_model(ModelState& s, Session& run);

}  // namespace surge
