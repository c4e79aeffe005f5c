// The scheme under forcing that changes in time, evaluated by ForcingLevels
// and handed to the dynamics at every step, against analytic values.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/clock.hpp"
#include "core/constants.hpp"
#include "dynamics/basin.hpp"
#include "dynamics/static_fields.hpp"
#include "forcing/forcing.hpp"
#include "forcing/track.hpp"

namespace surge {
namespace {

// A uniform pressure falling at `rate` Pa/s from the ambient, calm.
class FallingPressure final : public ForcingSource {
 public:
  explicit FallingPressure(double rate) : rate_(rate) {}
  void evaluate(double t, const ModelState& s, Field& pa, Field& uw, Field& vw) const override {
    pa.fill(1, s.NX, 1, s.NY, PAMB - rate_ * t);
    uw.fill(1, s.NX, 1, s.NY, 0.0);
    vw.fill(1, s.NX, 1, s.NY, 0.0);
  }
  bool steady() const override { return false; }

 private:
  double rate_;
};

// Steps from the state's clock to model time `until`, the forcing set at
// each step's time before the step; after each step, watch(t).
template <class Watch>
void run_until(ModelState& s, Dynamics& dynamics, ForcingLevels& levels, double until, Watch watch) {
  testing::RecordingAlarm alarm;
  while (model_seconds(s) < until) {
    advance_clock(s);
    const double t = model_seconds(s);
    levels.set(t, s);
    dynamics.forcing_changed(s);
    dynamics.step(s, alarm);
    watch(t);
  }
  ASSERT_TRUE(alarm.calls.empty());
}
void run_until(ModelState& s, Dynamics& dynamics, ForcingLevels& levels, double until) {
  run_until(s, dynamics, levels, until, [](double) {});
}

TEST(ForcingPhysics, FallingPressureIsFollowedByTheInverseBarometerWithTheFillingLag) {
  // An open basin of 22 by 16 cells of 1 km, 10 m deep; the pressure falls
  // by 20 hPa in 6 h. The open-boundary cells take the inverse-barometer
  // level less sqrt(H/g) times the inflow, and the inflow that raises the
  // interior at the rate b of that level is b A / (P H) for the interior area
  // A filled through the open boundary of length P. The interior therefore
  // follows the inverse barometer a constant time A / (P sqrt(g H)) behind.
  const int NX = 22, NY = 16;
  const double depth = 10.0, rate = 2000.0 / (6 * 3600.0);
  auto s = testing::flat_basin(depth);
  s->NX = NX;
  s->NY = NY;
  s->LAT.fill(1, NX, 1, NY, 40.0);
  static_fields(*s);
  const FallingPressure falling(rate);
  ForcingLevels levels(falling, 600.0, 6 * 3600.0, s->H.shape());
  levels.set(0.0, *s);
  Dynamics dynamics(*s);

  // Interior cells I = 3..NX-3, J = 3..NY-3; the open cells around them.
  const double area = (NX - 5) * (NY - 5) * 1.0e6;
  const double boundary = 2.0 * ((NX - 5) + (NY - 5)) * 1.0e3;
  const double lag = area / boundary / std::sqrt(GRAV * depth);
  auto lag_now = [&] {
    double sum = 0.0;
    for (int J = 3; J <= NY - 3; ++J)
      for (int I = 3; I <= NX - 3; ++I) sum += s->ETA(I, J);
    const double mean = sum / ((NX - 5) * (NY - 5));
    return (rate * model_seconds(*s) / RHOG - mean) / (rate / RHOG);
  };
  run_until(*s, dynamics, levels, 3 * 3600);
  const double at_3h = lag_now();
  run_until(*s, dynamics, levels, 5 * 3600);
  const double at_5h = lag_now();
  EXPECT_NEAR(at_3h, lag, 0.05 * lag) << "analytic lag " << lag << " s";
  EXPECT_NEAR(at_5h, at_3h, 0.01 * lag);  // a steady lag, not a growing one
  // Nearly level across the interior: only the small slope that carries the
  // inflow (0.2 mm over 16 cm here).
  EXPECT_NEAR(s->ETA(NX / 2, NY / 2), s->ETA(4, 4), 1e-3);
}

// The peak of a coastal station while a storm runs along the coast, and
// when it came, against the time the centre passed closest.
struct Passage {
  double peak = -1e9, peak_time = 0.0, closest = 0.0;
};

// A shelf sea of 62 by 46 cells of 3 km, 30 m deep, at 40 N, with land from
// row 40 on and a shelf shoaling to 2 m before it; open on the other three
// sides. A storm of 960 hPa (R = 30 km, 40 m/s) runs along row 30, 24 km
// south of the station at (31,38), eastward (heading +1) or westward, in 14
// hours, with the step of 30 s.
// The storm's pressure alone: its winds calm.
class PressureOnly final : public ForcingSource {
 public:
  explicit PressureOnly(const ForcingSource& storm) : storm_(storm) {}
  void evaluate(double t, const ModelState& s, Field& pa, Field& uw, Field& vw) const override {
    storm_.evaluate(t, s, pa, uw, vw);
    uw.fill(1, s.NX, 1, s.NY, 0.0);
    vw.fill(1, s.NX, 1, s.NY, 0.0);
  }
  bool steady() const override { return false; }

 private:
  const ForcingSource& storm_;
};

Passage pass_storm(double heading, const VortexOptions& options, bool winds = true) {
  const int NX = 62, NY = 46, IS = 31, JS = 38;
  auto s = testing::flat_basin(30.0, 3000.0, 3000.0);
  s->DT = 30.0;
  s->WIND = WindChoice::files;
  const double deg_y = 3000.0 / 111194.9, deg_x = deg_y / std::cos(40.0 * std::numbers::pi / 180.0);
  for (int J = 1; J <= NY; ++J)
    for (int I = 1; I <= NX; ++I) {
      s->LAT(I, J) = 40.0 + (J - 1) * deg_y;
      s->LON(I, J) = 10.0 + (I - 1) * deg_x;
      if (J >= 40) s->H(I, J) = -2.0;
      if (J >= 34 && J < 40) s->H(I, J) = 30.0 - (J - 33) * 4.0;
    }
  static_fields(*s);
  const double west = s->LON(1, 1) - 1.5, east = s->LON(NX, 1) + 1.5, hours = 14.0;
  const double from = heading > 0 ? west : east, to = heading > 0 ? east : west;
  const std::vector<TrackPoint> track{{0.0, from, s->LAT(1, 30), 960.0, 40.0, 30.0, 1012.0},
                                      {hours * 3600.0, to, s->LAT(1, 30), 960.0, 40.0, 30.0, 1012.0}};
  const TrackForcing storm(track, "track", {0.0, hours * 3600.0}, options);
  const PressureOnly low(storm);
  ForcingLevels levels(winds ? static_cast<const ForcingSource&>(storm) : low, 600.0, hours * 3600.0,
                       s->H.shape());
  levels.set(0.0, *s);
  Dynamics dynamics(*s);
  Passage p;
  p.closest = (s->LON(IS, JS) - from) / (to - from) * hours * 3600.0;
  run_until(*s, dynamics, levels, hours * 3600.0, [&](double t) {
    if (s->ETA(IS, JS) > p.peak) p.peak = s->ETA(IS, JS), p.peak_time = t;
  });
  return p;
}

TEST(ForcingPhysics, StormAlongTheCoastPeaksAsItPassesAndItsWindsAddTheSetUp) {
  VortexOptions symmetric;
  symmetric.translation_fraction = 0.0;
  const VortexOptions moving;  // half the forward motion taken out of the maximum and added back at R
  const double output_interval = 1800.0;
  Passage windy[2], asymmetric[2];
  for (const double heading : {1.0, -1.0}) {
    SCOPED_TRACE(heading > 0 ? "eastward, the coast on its left" : "westward, the coast on its right");
    // The inverse barometer under the passing low: the peak comes with the
    // closest approach, within the filling time of the shelf.
    const Passage low = pass_storm(heading, symmetric, false);
    EXPECT_NEAR(low.peak_time, low.closest, output_interval);
    // With its winds the storm raises the station far more, and the peak
    // comes while the station lies in the onshore winds of the storm's east
    // side: before the centre passes an eastward storm, after a westward one.
    const int k = heading > 0 ? 0 : 1;
    windy[k] = pass_storm(heading, symmetric);
    EXPECT_GT(windy[k].peak, 1.4 * low.peak);
    EXPECT_GT(heading * (windy[k].closest - windy[k].peak_time), 0.0);
    asymmetric[k] = pass_storm(heading, moving);
  }
  // The forward motion strengthens the wind on the right of the track: over
  // the coast for the westward storm, away from it for the eastward.
  EXPECT_GT(asymmetric[1].peak / asymmetric[0].peak, 1.1 * windy[1].peak / windy[0].peak)
      << asymmetric[1].peak << " " << asymmetric[0].peak;
}

}  // namespace
}  // namespace surge
