#pragma once

#include <string>
#include <vector>

#include "core/model_state.hpp"
#include "core/run_config.hpp"

namespace surge {

// What the scheme needs of the grid and forcing of a configured run. Each
// check refuses with a ConfigError naming the key of the configuration that
// brought the offending value.

// True where the sea level is computed: I = 2..NX-2, J = 2..NY-2, H > 1 m.
bool sea_level_cell(const ModelState& s, int i, int j);

// The largest gravity-wave Courant number (core/stability.hpp) over the
// sea-level cells for a step of dt seconds, and the cell that sets it.
struct CourantPeak {
  double number = 0.0;
  int i = 0, j = 0;
};
CourantPeak courant_peak(const ModelState& s, double dt);

// The step of step_seconds = "auto" (core/stability.hpp), from the grid at
// rest, so that a run and its hot start take the same step: the stability
// limit of the depths H (flooding: H + mean sea level, with water moving at
// AUTO_STEP_SPEED) times AUTO_STEP_SAFETY, rounded down to divide the run's
// step intervals. Refused when no step of at least STEP_SECONDS_MIN does.
struct AutoStep {
  double seconds = 0.0;
  double limit = 0.0;  // s, the stability limit
  CourantPeak at;      // the cell that sets the limit
  std::string note;    // for the console: "30 s (auto: stability limit 60.85 s x 0.5 safety)"
  std::string detail;  // "the limit set by cell (26,20); rounded down to divide the ... intervals"
};
AutoStep auto_step(const RunConfig& c, const ModelState& s);

// The step auto_step chooses, taken into c and s.
AutoStep set_auto_step(RunConfig& c, ModelState& s);

// After the grid is read: at least one sea-level cell, and the run's step
// DT within the gravity-wave limit.
void check_grid(const RunConfig& c, const ModelState& s);

// After the forcing is read: air pressure in Pa, no value that looks like
// hPa, and with the file winds, winds within the limits of
// core/air_pressure.hpp.
void check_pressure(const RunConfig& c, const ModelState& s);

// The stations of the run: the one station of the fixed program when the
// configuration names no stations file, else each requested station on the
// sea-level cell nearest to its position (the centre of its cell when it
// names one), which must be its own cell or one of the eight around it.
// In a flooding run every cell of the sea-level sweep counts, land or sea.
// Refused: a position or cell outside the grid, or on land (in a flooding
// run: with no cell of the sweep there or next to it).
std::vector<Station> place_stations(const RunConfig& c, const std::vector<StationRequest>& list,
                                    const ModelState& s);

}  // namespace surge
