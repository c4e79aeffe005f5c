#include <gtest/gtest.h>

#include <cmath>

#include "basin.hpp"
#include "core/constants.hpp"
#include "dynamics/static_fields.hpp"

// Whole steps of the scheme, phases in the driver's order, on small basins.
namespace surge {
namespace {

using testing::RecordingAlarm;
using testing::run_steps;

// A basin of one depth at latitude 40 with its static fields; calm file
// winds. The grid size is configuration, so a test may take a smaller one.
std::unique_ptr<ModelState> basin(double depth, bool closed, int NX = 62, int NY = 46) {
  auto s = testing::flat_basin(depth);
  s->NX = NX;
  s->NY = NY;
  s->LAT.fill(1, NX, 1, NY, 40.0);
  if (closed) testing::close_edges(*s);
  static_fields(*s);
  return s;
}

double row_mean(const ModelState& s, int J) {
  double sum = 0.0;
  for (int I = 3; I <= s.NX - 3; ++I) sum += s.ETA(I, J);
  return sum / (s.NX - 5);
}

TEST(Physics, BasinAtRestStaysExactlyAtRest) {
  // In 10 m of water the built-in 2 m/s wind accelerates the water by less
  // than the velocity clamp per step, so nothing may move at all.
  for (const bool closed : {false, true}) {
    auto s = basin(10.0, closed);
    RecordingAlarm alarm;
    run_steps(*s, alarm, 200);
    for (int J = 1; J <= s->NY; ++J)
      for (int I = 1; I <= s->NX; ++I) {
        ASSERT_EQ(s->ETA(I, J), 0.0) << I << "," << J << " closed " << closed;
        ASSERT_EQ(s->U(I, J), 0.0) << I << "," << J;
        ASSERT_EQ(s->V(I, J), 0.0) << I << "," << J;
      }
    EXPECT_EQ(s->AH(30, 20), 5.0);
    EXPECT_TRUE(alarm.calls.empty());
  }
}

TEST(Physics, ClosedBasinTiltsDownWindAndKeepsItsVolume) {
  // 2.5 m of water under the southward built-in wind, land all round.
  auto s = basin(2.5, true);
  RecordingAlarm alarm;
  run_steps(*s, alarm, 2000);
  EXPECT_GT(row_mean(*s, 2), 1e-3);  // piled up against the south coast
  EXPECT_LT(row_mean(*s, s->NY - 2), -1e-3);
  EXPECT_LT(s->V(30, 23), 0.0);  // flowing south in mid-basin
  double volume = 0.0, magnitude = 0.0;
  for (int J = 2; J <= s->NY - 2; ++J)
    for (int I = 2; I <= s->NX - 2; ++I) {
      volume += s->ETA(I, J);
      magnitude += std::abs(s->ETA(I, J));
    }
  EXPECT_LT(std::abs(volume), 1e-4 * magnitude);
}

TEST(Physics, OpenBasinRisesTowardTheInverseBarometerLevel) {
  // 1200 Pa below ambient over an open 10 m basin of 22 by 16 cells.
  const double level = 1200.0 / RHOG;
  auto s = basin(10.0, false, 22, 16);
  s->PA.fill(1, s->NX, 1, s->NY, PAMB - 1200.0);
  auto interior_mean = [&] {
    double sum = 0.0;
    int n = 0;
    for (int J = 3; J <= s->NY - 3; ++J)
      for (int I = 3; I <= s->NX - 3; ++I, ++n) sum += s->ETA(I, J);
    return sum / n;
  };
  RecordingAlarm alarm;
  run_steps(*s, alarm, 300);
  EXPECT_LT(interior_mean(), 0.6 * level);  // still filling after 5 minutes
  run_steps(*s, alarm, 3300);
  EXPECT_NEAR(interior_mean(), level, 0.05 * level);
  for (int J = 3; J <= s->NY - 3; ++J)
    for (int I = 3; I <= s->NX - 3; ++I) ASSERT_NEAR(s->ETA(I, J), level, 0.2 * level) << I << "," << J;
}

}  // namespace
}  // namespace surge
