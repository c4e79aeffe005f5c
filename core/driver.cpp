#include "core/driver.hpp"

#include <cmath>

#include "core/clock.hpp"
#include "dynamics/phases.hpp"
#include "dynamics/run_checks.hpp"
#include "input/readers.hpp"
#include "input/stations.hpp"

namespace surge {

double forcing_ramp(double t, double ramp) {
  return ramp > 0.0 ? std::tanh(2.0 * t / ramp) : 1.0;
}

namespace {

// The configured values in place of the fixed program's constants.
void apply_configuration(ModelState& s, const RunConfig& c) {
  s.NX = c.grid.nx;
  s.NY = c.grid.ny;
  s.DT = c.time.step_seconds;
  s.PAMB = c.forcing.reference_pressure;
  s.WIND = c.forcing.wind;
}

}  // namespace

void start_up(ModelState& s, Session& run) {
  const RunConfig& c = run.config;
  const bool configured = run.start == StartUp::configured;
  run.console.line("Simulation started");
  set_configuration(s);
  apply_configuration(s, c);
  run.steps = c.step_count();
  run.output_every = c.output_every();
  run.snapshots = SnapshotWriter(SnapshotNames(c.time.step_seconds, run.output_every, run.steps));

  run.grid = read_grid(s, c.base_dir, c.grid.file.string());
  if (configured) check_grid(c, s);
  static_fields(s);
  if (!configured) run.stations.open();
  read_forcing(s, c.base_dir,
               {c.forcing.pressure.string(), c.forcing.uwind.string(), c.forcing.vwind.string()});
  if (configured) {
    check_pressure(c, s);
    const std::vector<Station> stations = place_stations(
        c, c.output.stations.empty() ? std::vector<StationRequest>{} : read_station_list(c), s);
    if (c.output.text) run.stations.open({}, stations);
  }
  // Derived data of the fields that no longer change (see StaticStructure).
  prepare_static_structure(s);
  s.NSTEP = 0;
  s.TIME = 0;
}

void time_step(ModelState& s, Session& run) {
  advance_clock(s);
  s.RAMP = forcing_ramp(s.NSTEP * s.DT, run.config.time.ramp_hours * 3600.0);
  wind_stress(s);
  sea_level(s);
  u_momentum(s, run.console);
  v_momentum(s);
  eddy_viscosity(s);
  if (run.config.output.text && is_output_step(s, run.output_every)) {
    run.stations.append(s);
    run.snapshots.write(s, run.console);
  }
}

void run_model(ModelState& s, Session& run) {
  start_up(s, run);
  do {
    time_step(s, run);
  } while (!stop_rule(s, run.steps));
}

}  // namespace surge
