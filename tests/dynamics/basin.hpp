#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/friction_alarm.hpp"
#include "core/model_state.hpp"
#include "dynamics/dynamics.hpp"

// Small states for the dynamics tests: a configured 62 x 46 grid of equal
// cells, and a friction alarm that records instead of pausing.
namespace surge::testing {

// Configured state of nx by ny cells with depth h, cell sizes dx by dy and
// the ambient pressure over the whole used area 1..NX by 1..NY. Everything
// else is 0.0.
std::unique_ptr<ModelState> flat_basin(double h, double dx = 1000.0, double dy = 1000.0, int nx = 62,
                                       int ny = 46);

// Makes columns 1, NX-1, NX and rows 1, NY-1, NY land, closing the basin.
void close_edges(ModelState& s, double land = -5.0);

// A basin with everything the sweeps distinguish: land, cells between 1 and
// 2 m (wet for the sea level, dry for the momentum), depths of exactly 1.0
// and 2.0, open and closed stretches of every edge, incoming waves on the
// south and east sides and radiation on the others, non-uniform cell sizes,
// pressure, latitude and file winds. by_row: the cell sizes and latitude
// vary from row to row only, as on a latitude-longitude grid.
std::unique_ptr<ModelState> varied_case(bool by_row = false);
// The varied case in the flooding scheme with the log law, the low land
// around the still-water level and the tidal potential; with levels, its
// open cells take prescribed levels in Flather's form.
std::unique_ptr<ModelState> varied_flooding(bool levels);

// The first difference between two states, or "" when they are identical:
// every element of every field compared by its bits (UNEW and VNEW only
// with new_levels), then the clock.
std::string first_difference(const ModelState& a, const ModelState& b, bool new_levels);

struct RecordingAlarm final : FrictionAlarm {
  struct Call {
    int NSTEP, I, J;
    double FRIC, ETA, U, V, UNEW;  // as seen through the state when raised
  };
  std::vector<Call> calls;
  void raise(const ModelState& s, int I, int J, double FRIC) override;
};

// A table row of the momentum tests: a setup of the state and the value the
// new velocity must take at (I,J).
struct PointCase {
  const char* what;
  std::function<void(ModelState&)> setup;
  int I, J;
  double value;
};

// One phase on the default kernel path, with a Dynamics built from the state
// as it stands (so a test may set any field first).
void wind_stress(ModelState& s);
void sea_level(ModelState& s);
void u_momentum(ModelState& s, FrictionAlarm& alarm);
void v_momentum(ModelState& s);
void eddy_viscosity(ModelState& s);

// n passes of the clock and the step of the dynamics.
void run_steps(ModelState& s, Dynamics& dynamics, FrictionAlarm& alarm, int n);
// The same on the default path, with a Dynamics built from the state first.
void run_steps(ModelState& s, FrictionAlarm& alarm, int n);

// True when a and b are equal or neighbouring doubles.
bool within_one_ulp(double a, double b);

}  // namespace surge::testing
