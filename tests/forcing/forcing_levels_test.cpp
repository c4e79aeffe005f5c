// The two time levels of a run's forcing: evaluations at the update times
// only, and the linear blend between them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "forcing/forcing.hpp"
#include "tests/forcing/small_grid.hpp"

namespace surge::testing {
namespace {

// Uniform fields g(t), -g(t) and 2 g(t); remembers when it was evaluated.
class Curve final : public ForcingSource {
 public:
  static double g(double t) { return 1000.0 + 0.001 * t * t; }
  void evaluate(double t, const ModelState& s, Field& pa, Field& uw, Field& vw) const override {
    times.push_back(t);
    pa.fill(1, s.NX, 1, s.NY, g(t));
    uw.fill(1, s.NX, 1, s.NY, -g(t));
    vw.fill(1, s.NX, 1, s.NY, 2 * g(t));
  }
  bool steady() const override { return false; }
  mutable std::vector<double> times;
};

TEST(ForcingLevels, EvaluatesAtUpdateTimesAndBlendsLinearlyBetween) {
  const auto s = small_grid(3, 2, 0.0, 0.0, 1.0, 1.0);
  const Curve curve;
  const double update = 600.0, duration = 2000.0;  // the last interval is short
  ForcingLevels levels(curve, update, duration, s->H.shape());
  for (double t = 0.0; t <= duration; t += 10.0) {
    levels.set(t, *s);
    const double t0 = std::min(std::floor(t / update), 3.0) * update;
    const double t1 = std::min(t0 + update, duration);
    const double want = Curve::g(t0) + (t - t0) / (t1 - t0) * (Curve::g(t1) - Curve::g(t0));
    ASSERT_NEAR(s->PA(3, 2), want, 1e-9) << t;
    ASSERT_NEAR(s->UW(1, 1), -want, 1e-9) << t;
    ASSERT_NEAR(s->VW(2, 1), 2 * want, 1e-9) << t;
  }
  // Each update time once, in order, the run's end last.
  EXPECT_EQ(curve.times, (std::vector<double>{0.0, 600.0, 1200.0, 1800.0, 2000.0}));
  // The update times themselves give the source's values exactly.
  for (double t : {1200.0, 0.0, 2000.0}) {
    levels.set(t, *s);
    EXPECT_EQ(s->PA(1, 1), Curve::g(t)) << t;
  }
}

}  // namespace
}  // namespace surge::testing
