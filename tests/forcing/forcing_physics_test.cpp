// The scheme under forcing that changes in time, evaluated by ForcingLevels
// and handed to the dynamics at every step, against analytic values.
#include <gtest/gtest.h>

#include <cmath>

#include "core/clock.hpp"
#include "core/constants.hpp"
#include "dynamics/basin.hpp"
#include "dynamics/static_fields.hpp"
#include "forcing/forcing.hpp"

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
// each step's time before the step.
void run_until(ModelState& s, Dynamics& dynamics, ForcingLevels& levels, int until) {
  testing::RecordingAlarm alarm;
  while (s.TIME < until) {
    advance_clock(s);
    levels.set(s.TIME, s);
    dynamics.forcing_changed(s);
    dynamics.step(s, alarm);
  }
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
  ForcingLevels levels(falling, 600.0, 6 * 3600.0);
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
    return (rate * s->TIME / RHOG - mean) / (rate / RHOG);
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

}  // namespace
}  // namespace surge
