// What a configured run needs of its grid and forcing: the gravity-wave
// limit of the step, a wet cell, pressures in Pa, stations on wet cells.
#include "dynamics/run_checks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "basin.hpp"
#include "core/constants.hpp"
#include "core/stability.hpp"
#include "dynamics/static_fields.hpp"
#include "support/fatal.hpp"

namespace surge {
namespace {

using testing::fatal_text;

RunConfig config() {
  RunConfig c;
  c.origin.file = "run.toml";
  c.origin.lines = {{"time.step_seconds", 4}, {"forcing.pressure", 9}, {"output.stations", 12}};
  return c;
}

// Largest |ETA| after n steps of DT from a one-cell bump in a closed basin
// of 20 m, cells of 1000 m, at the given Courant number.
double bump_after(double courant, int n) {
  auto s = testing::flat_basin(20.0);
  s->NX = 30;
  s->NY = 24;
  testing::close_edges(*s);
  static_fields(*s);
  s->DT = courant / (std::sqrt(GRAV * 20.0) * std::sqrt(2.0) / 1000.0);
  EXPECT_NEAR(courant_peak(*s, s->DT).number, courant, 1e-12);
  s->ETA(15, 12) = 0.01;
  testing::RecordingAlarm alarm;
  testing::run_steps(*s, alarm, n);
  double peak = 0.0;
  for (int j = 1; j <= s->NY; ++j)
    for (int i = 1; i <= s->NX; ++i) {
      const double a = std::fabs(s->ETA(i, j));
      if (std::isnan(a)) return INFINITY;
      peak = std::max(peak, a);
    }
  return peak;
}

TEST(RunChecks, CourantNumberOneIsTheSchemesLimit) {
  // Just below the limit the bump spreads out; just above it the shortest
  // wave grows without bound (to NaN) within a few hundred steps.
  EXPECT_LT(bump_after(0.995, 400), 0.01);
  EXPECT_GT(bump_after(1.005, 400), 1.0);
}

TEST(RunChecks, StepAboveTheLimitIsRefusedWithItsCell) {
  auto s = testing::flat_basin(20.0);
  s->H(7, 9) = 80.0;  // the deepest cell sets the limit
  s->DX(7, 9) = 500.0;
  const RunConfig c = config();
  s->DT = 20.0;  // the run's step, as the configuration set it
  const CourantPeak peak = courant_peak(*s, 20.0);
  EXPECT_EQ(peak.i, 7);
  EXPECT_EQ(peak.j, 9);
  EXPECT_DOUBLE_EQ(peak.number, 20.0 * std::sqrt(GRAV * 80.0) * std::sqrt(1.0 / 250000.0 + 1.0 / 1e6));
  EXPECT_EQ(
      fatal_text([&] { check_grid(c, *s); }),
      "run.toml:4: time.step_seconds: a step of 20 s is above the gravity-wave stability limit: Courant "
      "number "
      "1.253 at cell I = 7, J = 9 (H = 80 m, DX = 500 m, DY = 1000 m); the step may be at most 15.96 s");
  s->DT = 15.9;
  EXPECT_EQ(fatal_text([&] { check_grid(c, *s); }), "(no error)");
}

TEST(RunChecks, GridWithoutAWetCell) {
  // Only the edge rows and columns, which the sea level never computes, are wet.
  auto s = testing::flat_basin(1.0);
  s->H.fill(1, 1, 1, s->NY, 30.0);
  s->H.fill(1, s->NX, s->NY - 1, s->NY - 1, 30.0);
  EXPECT_EQ(fatal_text([&] { check_grid(config(), *s); }),
            "run.toml: grid.file (default): Bathymetry.dat has no cell where the sea level is computed "
            "(depth above 1 "
            "m in I = 2..60, J = 2..44)");
}

TEST(RunChecks, PressureInHectopascalIsRefused) {
  auto s = testing::flat_basin(20.0);
  EXPECT_EQ(fatal_text([&] { check_pressure(config(), *s); }), "(no error)");
  s->PA(3, 2) = 1012.5;
  EXPECT_EQ(fatal_text([&] { check_pressure(config(), *s); }),
            "run.toml:9: forcing.pressure: pressure.dat holds 1012.5 at I = 3, J = 2 (line 65), which looks "
            "like hPa; "
            "the air pressure must be in Pa");
}

// A 20 x 16 basin of cells 0.1 degree apart from (10 E, 50 N), land in the
// west half of row 8 (I = 2..9) and at the coast column I = 2..3 of J = 12.
std::unique_ptr<ModelState> coast() {
  auto s = testing::flat_basin(10.0);
  s->NX = 20;
  s->NY = 16;
  for (int j = 1; j <= s->NY; ++j)
    for (int i = 1; i <= s->NX; ++i) {
      s->LON(i, j) = 10.0 + 0.1 * (i - 1);
      s->LAT(i, j) = 50.0 + 0.1 * (j - 1);
    }
  for (int i = 2; i <= 9; ++i) s->H(i, 8) = -3.0;
  s->H(2, 12) = s->H(3, 12) = 0.5;
  return s;
}

TEST(RunChecks, StationsGoToTheNearestWetCell) {
  auto s = coast();
  RunConfig c = config();
  c.output.stations = "st.csv";
  std::vector<StationRequest> list = {
      {"Cell", 1, true, 12, 5},
      {"Pos", 2, false, 0, 0, 11.02, 50.48},    // nearest centre (11,6), wet
      {"Shore", 3, false, 0, 0, 10.51, 50.72},  // (6,8) is land: (6,9) is nearer than (6,7)
      {"Corner", 4, true, 2, 12},               // dry; (2,11) and (3,11), (2,13) wet: nearest first found
  };
  const auto placed = place_stations(c, list, *s);
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_EQ(placed[0].name, "Cell");
  EXPECT_EQ(std::pair(placed[0].i, placed[0].j), std::pair(12, 5));
  EXPECT_EQ(std::pair(placed[1].i, placed[1].j), std::pair(11, 6));
  EXPECT_EQ(std::pair(placed[2].i, placed[2].j), std::pair(6, 9));
  EXPECT_EQ(std::pair(placed[3].i, placed[3].j), std::pair(2, 11));

  // Without a stations file, the one station of the fixed program, which a
  // smaller grid must still hold.
  EXPECT_EQ(place_stations(config(), {}, *testing::flat_basin(10.0))[0].name, "Dornavicksby");
  EXPECT_EQ(
      fatal_text([&] { place_stations(config(), {}, *s); }),
      "run.toml:12: output.stations: the default station (26,42) lies outside the 20 x 16 grid; name the "
      "stations in a file");
}

TEST(RunChecks, StationsOutsideTheGridOrOnLandAreRefused) {
  auto s = coast();
  s->H.fill(5, 7, 3, 5, -2.0);  // a 3 x 3 island around (6,4)
  RunConfig c = config();
  c.output.stations = "st.csv";
  const struct {
    StationRequest r;
    const char* report;
  } cases[] = {
      {{"W", 3, false, 0, 0, 9.94, 50.5}, "st.csv:3: station W at 9.94 E, 50.5 N is outside the grid"},
      {{"N", 3, false, 0, 0, 10.5, 51.56}, "st.csv:3: station N at 10.5 E, 51.56 N is outside the grid"},
      {{"I", 4, true, 21, 3}, "st.csv:4: station I at cell (21,3) is outside the 20 x 16 grid"},
      {{"Z", 4, true, 0, 3}, "st.csv:4: station Z at cell (0,3) is outside the 20 x 16 grid"},
      {{"Isle", 5, false, 0, 0, 10.5, 50.3},
       "st.csv:5: station Isle at cell (6,4) is on land: the sea level is computed neither there nor in a "
       "cell next "
       "to it"},
  };
  // Just inside the outer half of an edge cell is still in the grid.
  EXPECT_EQ(place_stations(c, {{"In", 1, false, 0, 0, 9.96, 50.5}}, *s)[0].i, 2);
  for (const auto& k : cases) {
    EXPECT_EQ(fatal_text([&] { place_stations(c, {k.r}, *s); }),
              std::string("run.toml:12: output.stations: ") + k.report)
        << k.r.name;
  }
}

// A flooding run computes the sea level on land too: a station on land
// keeps its own cell there, one on the outer ring moves onto the sweep, and
// only a cell with no cell of the sweep next to it is refused.
TEST(RunChecks, AStationOnLandIsTakenOnlyInAFloodingRun) {
  auto s = coast();
  s->H.fill(5, 7, 3, 5, -2.0);  // a 3 x 3 island around (6,4)
  RunConfig c = config();
  c.output.stations = "st.csv";
  const StationRequest quay{"Quay", 5, false, 0, 0, 10.5, 50.3};
  const std::string on_land = fatal_text([&] { place_stations(c, {quay}, *s); });
  EXPECT_NE(on_land.find("station Quay at cell (6,4) is on land"), std::string::npos) << on_land;

  s->SCHEME = Scheme::flooding;
  const auto placed = place_stations(c, {quay, {"Edge", 6, true, 1, 4}}, *s);
  EXPECT_EQ(std::pair(placed[0].i, placed[0].j), std::pair(6, 4));
  EXPECT_EQ(std::pair(placed[1].i, placed[1].j), std::pair(2, 4));
  EXPECT_EQ(
      fatal_text([&] {
        place_stations(c, {{"Out", 7, true, 20, 4}}, *s);
      }),
      "run.toml:12: output.stations: st.csv:7: station Out at cell (20,4) is outside the cells where the "
      "sea level is computed (I = 2..18, J = 2..14), and so are the cells next to it");
}

// The flooding scheme's limit takes each wet cell's total depth and its
// current speed; dry cells, whatever their bed, count for nothing.
TEST(RunChecks, FloodingCourantTakesTheTotalDepthAndTheCurrentSpeed) {
  auto s = testing::flat_basin(-3.0);  // land
  s->SCHEME = Scheme::flooding;
  s->DRYD = 0.05;
  s->MSL = 1.0;
  s->H(10, 7) = 7.0;  // D = 7 + 1 + 0.5
  s->ETA(10, 7) = 0.5;
  s->U(10, 7) = 1.0, s->U(11, 7) = 3.0;              // 2 m/s at the centre
  s->H(20, 7) = 30.0, s->ETA(20, 7) = -31.0 + 0.01;  // deep bed, dry: D = 0.01
  const CourantPeak peak = courant_peak(*s, 10.0);
  EXPECT_EQ(peak.i, 10);
  EXPECT_EQ(peak.j, 7);
  EXPECT_DOUBLE_EQ(peak.number, 10.0 * (std::sqrt(GRAV * 8.5) + 2.0) * std::sqrt(2.0) / 1000.0);
}

// "auto" takes half the limit of the deepest, finest cell, rounded down to a
// whole second dividing the hourly outputs, and sets the step and its counts.
TEST(AutoStep, HalfTheLimitRoundedDownToDivideTheOutputs) {
  auto s = testing::flat_basin(20.0);
  s->H(7, 9) = 80.0;  // the limit 15.96 s of the test above
  s->DX(7, 9) = 500.0;
  RunConfig c = config();
  EXPECT_EQ(set_auto_step(c, *s).note, "6 s (auto: stability limit 15.96 s x 0.5 safety)");
  EXPECT_EQ(c.time.step_seconds, 6.0);
  EXPECT_EQ(s->DT, 6.0);
  EXPECT_EQ(s->NSTEPS, 25 * 600);
  EXPECT_EQ(s->NOUT, 600);
  const AutoStep a = auto_step(c, *s);
  EXPECT_DOUBLE_EQ(a.limit, 1.0 / (std::sqrt(GRAV * 80.0) * std::sqrt(1.0 / 250000.0 + 1.0 / 1e6)));
  EXPECT_EQ(a.detail, "the limit set by cell (7,9); rounded down to divide the 3600 s output interval");
  c.forcing.source = ForcingKind::track;
  c.forcing.update_minutes = 2.5;
  EXPECT_EQ(auto_step(c, *s).seconds, 6.0);
  c.forcing.update_minutes = 1.75;
  EXPECT_EQ(auto_step(c, *s).seconds, 5.0);
  EXPECT_EQ(auto_step(c, *s).detail,
            "the limit set by cell (7,9); rounded down to divide the 3600 s output and 105 s forcing update "
            "intervals");
}

// In the flooding scheme the limit is that of the depths at rest, H plus
// the mean sea level, with the water moving at AUTO_STEP_SPEED; the state's
// own levels and currents do not count, so a hot start takes the same step.
TEST(AutoStep, FloodingTakesTheDepthAtRestAndTheAssumedSpeed) {
  auto s = testing::flat_basin(-3.0);
  s->SCHEME = Scheme::flooding;
  s->DRYD = 0.05;
  s->MSL = 1.0;
  s->H(10, 7) = 7.0;
  s->ETA(10, 7) = 5.0;
  s->U(10, 7) = 10.0, s->U(11, 7) = 10.0;
  const AutoStep a = auto_step(config(), *s);
  EXPECT_EQ(a.at.i, 10);
  EXPECT_DOUBLE_EQ(a.limit, 1.0 / ((std::sqrt(GRAV * 8.0) + AUTO_STEP_SPEED) * std::sqrt(2.0) / 1000.0));
  EXPECT_EQ(a.seconds, 30.0);  // half the limit of 65.1 s
}

TEST(AutoStep, RefusedWithoutAStepOfAMillisecond) {
  RunConfig c = config();
  auto fine = testing::flat_basin(1000.0, 0.01, 0.01);
  EXPECT_EQ(fatal_text([&] { auto_step(c, *fine); }),
            "run.toml:4: time.step_seconds: \"auto\" finds no step of whole milliseconds at or below the "
            "stability limit 7.139e-05 s at cell (2,2) x 0.5 safety that divides the 3600 s output interval; "
            "set a number");
  auto small = testing::flat_basin(1000.0, 0.5, 0.5);  // a step of 0.001 s
  c.time.hours = 1000.0;
  EXPECT_EQ(
      fatal_text([&] { auto_step(c, *small); }),
      "run.toml: time.hours (default): 1000 h is more than 2147483647 steps of the 0.001 s step \"auto\" "
      "takes");
  auto land = testing::flat_basin(-1.0);
  EXPECT_NE(fatal_text([&] { auto_step(c, *land); }).find("has no cell where the sea level is computed"),
            std::string::npos);
}

}  // namespace
}  // namespace surge
