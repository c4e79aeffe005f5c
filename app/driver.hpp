#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "app/run_guard.hpp"
#include "core/model_state.hpp"
#include "core/run_config.hpp"
#include "dynamics/dynamics.hpp"
#include "forcing/forcing.hpp"
#include "forcing/parent_levels.hpp"
#include "forcing/tide_boundary.hpp"
#include "forcing/tide_potential.hpp"
#include "input/input_file.hpp"
#include "output/console.hpp"
#include "output/output_writer.hpp"
#include "output/run_output.hpp"

namespace surge {

// How a run starts. The fixed program opens its station files before it
// reads the forcing, so that a forcing error leaves their headers; a run
// from a configuration file reads and checks everything before it opens any
// output file, so that a refused configuration leaves nothing behind.
enum class StartUp { fixed_program, configured };

// What a run has besides the model state: its configuration, the console,
// the grid file (kept open until the run ends), the forcing source, and the
// writers of its outputs: the text files (station files and snapshots) and,
// when configured, the NetCDF files with the maxima of every step.
struct Session {
  explicit Session(Console& c, RunConfig cfg = {}, StartUp how = StartUp::fixed_program)
      : config(std::move(cfg)), start(how), console(c) {}
  RunConfig config;
  StartUp start;
  Console& console;
  InputFile grid;
  // A gridded or track source, and its time levels when it varies in time.
  std::unique_ptr<ForcingSource> forcing;
  std::unique_ptr<ForcingLevels> forcing_levels;
  // The tide of the open boundaries ([tide] boundary), or none.
  std::unique_ptr<BoundaryTide> tide;
  // The levels of a parent run for the open cells ([boundary] levels), or none.
  std::unique_ptr<ParentLevels> parent;
  // The equilibrium tide of the tidal potential ([tide] potential), or none.
  std::unique_ptr<TidePotential> potential;
  // The output folders, held for the run (configured runs).
  FolderLock lock;
  // In the order they write at an output.
  std::vector<std::unique_ptr<RunOutput>> outputs;
  // The thread that writes them while the loop goes on (configured runs;
  // the fixed program writes each output within its step). Declared after
  // the outputs, so that it is gone before they are.
  std::unique_ptr<OutputWriter> writer;
};

// The state of the run, its fields of the run's grid, zeroed; a configured
// run that would not fit into the machine's memory is refused first
// (check_run_memory), before anything is allocated.
std::unique_ptr<ModelState> make_state(const Session& run);

// Start-up: start line (a configured run: once its checks have passed),
// configuration, SURGE_THREADS, the files and the output lock of a
// configured run, grid, static fields, the text
// output (station files) of the fixed program, forcing (the text files, or a
// gridded file or a track at model time 0), the outputs of a configured run,
// clock at zero; then the dynamics, built from the fields read.
Dynamics start_up(ModelState& s, Session& run);

// One pass of the time loop: clock, ramp, the forcing when it varies in
// time (and then its terms in the dynamics), the step of the dynamics, the
// outputs' look at every step (the maxima), and on an output step the
// outputs (station lines, snapshot, NetCDF): the write of the output before
// waited for (its failure reported here), this one's values taken and its
// write begun.
void time_step(ModelState& s, Dynamics& dynamics, Session& run);
// The part of it after the step: the outputs' look, and the output on an
// output step.
void end_steps(ModelState& s, Session& run);

// Throws FatalError naming the step, the first cell and the field (ETA, U
// or V) when the state holds a value that is not finite. A configured run
// calls it at every output step before the output is written, so that a run
// that blows up stops there with its earlier outputs whole; one pass over
// three fields per output, nothing added to the steps.
void check_finite_state(const ModelState& s);

// The whole run: start-up, then steps until the stop rule ends it.
void run_model(ModelState& s, Session& run);

}  // namespace surge
