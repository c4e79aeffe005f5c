// The two time levels of a run's forcing: evaluations at the update times
// only, and the linear blend between them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "forcing/forcing.hpp"
#include "forcing/lerp.hpp"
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

// Fields that differ from cell to cell and in time, with signed zeros.
class Varied final : public ForcingSource {
 public:
  static double f(int i, int j, double t) {
    return i == 2 ? -0.0 : 1000.0 + 7.3 * i - 0.61 * j + 0.002 * t * i;
  }
  void evaluate(double t, const ModelState& s, Field& pa, Field& uw, Field& vw) const override {
    for (int j = 1; j <= s.NY; ++j)
      for (int i = 1; i <= s.NX; ++i)
        pa(i, j) = f(i, j, t), uw(i, j) = -f(j, i, t), vw(i, j) = 0.5 * f(i, j, t);
  }
  bool steady() const override { return false; }
};

// The blend of every cell is lerp's double, on rows blended apart as on
// all rows at once; rows outside those asked for are left alone.
TEST(ForcingLevels, BlendOfEachCellIsLerpByRowsAsByAll) {
  const auto s = small_grid(5, 3, 0.0, 0.0, 1.0, 1.0);  // odd rows: pairs and a last point
  const Varied varied;
  ForcingLevels levels(varied, 600.0, 3600.0, s->H.shape());
  const double t = 1000.0, w = (t - 600.0) / 600.0;
  levels.prepare(t, *s);
  s->PA.fill(1, 5, 1, 3, 7.0);
  levels.blend_rows(*s, t, 2, 3);
  EXPECT_EQ(s->PA(4, 1), 7.0);
  levels.blend_rows(*s, t, 1, 1);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 5; ++i) {
      const double want = lerp(Varied::f(i, j, 600.0), Varied::f(i, j, 1200.0), w);
      EXPECT_TRUE(std::signbit(s->PA(i, j)) == std::signbit(want) && s->PA(i, j) == want) << i << "," << j;
      EXPECT_EQ(s->UW(i, j), lerp(-Varied::f(j, i, 600.0), -Varied::f(j, i, 1200.0), w)) << i << "," << j;
    }
}

}  // namespace
}  // namespace surge::testing
