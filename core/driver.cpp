#include "core/driver.hpp"

#include "core/clock.hpp"
#include "dynamics/phases.hpp"
#include "input/readers.hpp"

namespace surge {

void start_up(ModelState& s, Session& run) {
  run.console.line("Simulation started");
  set_configuration(s);
  run.grid = read_grid(s);
  static_fields(s);
  run.stations.open();
  read_forcing(s);
  // Derived data of the fields that no longer change (see StaticStructure).
  prepare_static_structure(s);
  s.NSTEP = 0;
  s.TIME = 0;
}

void time_step(ModelState& s, Session& run) {
  advance_clock(s);
  wind_stress(s);
  sea_level(s);
  u_momentum(s, run.console);
  v_momentum(s);
  eddy_viscosity(s);
  if (is_output_step(s)) {
    run.stations.append(s);
    run.snapshots.write(s, run.console);
  }
}

void run_model(ModelState& s, Session& run) {
  start_up(s, run);
  do {
    time_step(s, run);
  } while (!stop_rule(s));
}

}  // namespace surge
