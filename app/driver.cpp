#include "app/driver.hpp"

#include "core/clock.hpp"
#include "dynamics/static_fields.hpp"
#include "input/readers.hpp"

namespace surge {

Dynamics start_up(ModelState& s, Session& run) {
  run.console.line("Simulation started");
  set_configuration(s);
  run.grid = read_grid(s);
  static_fields(s);
  run.stations.open();
  read_forcing(s);
  s.NSTEP = 0;
  s.TIME = 0;
  return Dynamics(s);
}

void time_step(ModelState& s, Dynamics& dynamics, Session& run) {
  advance_clock(s);
  dynamics.step(s, run.console);
  if (is_output_step(s)) {
    run.stations.append(s);
    run.snapshots.write(s, run.console);
  }
}

void run_model(ModelState& s, Session& run) {
  Dynamics dynamics = start_up(s, run);
  do {
    time_step(s, dynamics, run);
  } while (!stop_rule(s));
}

}  // namespace surge
