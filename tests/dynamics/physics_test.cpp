#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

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
  auto s = testing::flat_basin(depth, 1000.0, 1000.0, NX, NY);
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

TEST(Physics, LargeClosedBasinKeepsItsVolumeWithinTheClampBound) {
  // 300 x 200 cells of 1 km in 10 m of water, land all round, under a file
  // wind of 8 m/s from the south-west with 30 s steps. With cells of one
  // size every face transport enters the two cells beside it with opposite
  // signs and the same bits, and the faces on land carry nothing, so only
  // two things can change the volume (the sum of ETA over the sea cells):
  //   the clamp, which sets |ETA| < 1e-7 to 0: less than 1e-7 per cell that
  //     ends a step at exactly 0, unless it was 0 with as much water flowing
  //     out as in, when it stays 0 without the clamp;
  //   rounding: the quotients, their sum and the product with DT / 2 round
  //     each cell's increment by at most 3 units of 2^-53 of the gross
  //     transport through its faces, and the subtraction from ETA by one of
  //     the result.
  // The test adds up that bound step by step and checks the volume against it.
#ifdef __SANITIZE_ADDRESS__
  const int steps = 60;
#else
  const int steps = 600;
#endif
  auto s = testing::flat_basin(10.0, 1000.0, 1000.0, 300, 200);
  const int NX = s->NX, NY = s->NY;
  s->H.fill(1, NX, 1, NY, 10.0);
  s->DX.fill(1, NX, 1, NY, 1000.0);
  s->DY.fill(1, NX, 1, NY, 1000.0);
  s->PA.fill(1, NX, 1, NY, PAMB);
  s->LAT.fill(1, NX, 1, NY, 50.0);
  s->UW.fill(1, NX, 1, NY, 5.6);
  s->VW.fill(1, NX, 1, NY, 5.6);
  s->WIND = WindChoice::files;
  s->DT = 30.0;
  testing::close_edges(*s);
  static_fields(*s);
  Dynamics dynamics(*s);
  RecordingAlarm alarm;

  constexpr long double eps = 0x1p-53L;
  const auto volume = [&] {
    long double v = 0.0L;
    for (int J = 2; J <= NY - 2; ++J)
      for (int I = 2; I <= NX - 2; ++I) v += s->ETA(I, J);
    return v;
  };
  long double bound = 0.0L, worst = 0.0L;
  std::vector<char> quiet(static_cast<std::size_t>(NX) * NY);  // ETA 0 and no net transport: stays 0
  for (int n = 1; n <= steps; ++n) {
    long double gross = 0.0L;  // sum of 0.5 DT |transports| / size over the cells, before the step
    for (int J = 2; J <= NY - 2; ++J)
      for (int I = 2; I <= NX - 2; ++I) {
        const long double e = (s->H(I + 1, J) + s->H(I, J)) * s->U(I + 1, J),
                          w = (s->H(I, J) + s->H(I - 1, J)) * s->U(I, J),
                          north = (s->H(I, J + 1) + s->H(I, J)) * s->V(I, J + 1),
                          south = (s->H(I, J) + s->H(I, J - 1)) * s->V(I, J);
        gross += 0.5L * s->DT *
                 ((std::fabs(e) + std::fabs(w)) / s->DX(I, J) +
                  (std::fabs(north) + std::fabs(south)) / s->DY(I, J));
        quiet[static_cast<std::size_t>(J) * NX + I] = s->ETA(I, J) == 0.0 && e == w && north == south;
      }
    testing::run_steps(*s, dynamics, alarm, 1);
    long double zeros = 0.0L, magnitude = 0.0L;  // cells the clamp may have set to 0
    for (int J = 2; J <= NY - 2; ++J)
      for (int I = 2; I <= NX - 2; ++I) {
        zeros += s->ETA(I, J) == 0.0 && !quiet[static_cast<std::size_t>(J) * NX + I];
        magnitude += std::fabs(s->ETA(I, J));
      }
    bound += zeros * 1.0000000116860974e-07L + 3.0L * eps * gross + eps * magnitude;
    const long double drift = std::fabs(volume());
    worst = std::max(worst, drift / bound);
    ASSERT_LE(drift, bound) << "step " << n;
  }
  // The basin is tilted by then, and the volume has stayed within the bound.
  EXPECT_GT(s->ETA(NX - 2, NY / 2), 1e-3);
  EXPECT_LT(s->ETA(2, NY / 2), -1e-3);
  std::printf(
      "volume after %d steps: drift %.3Lg m (sum of ETA), bound %.3Lg m, at most %.2Lg of the bound\n", steps,
      std::fabs(volume()), bound, worst);
}

}  // namespace
}  // namespace surge
