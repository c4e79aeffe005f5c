#include "forcing/tide_potential.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "basin.hpp"
#include "core/clock.hpp"
#include "dynamics/dynamics.hpp"
#include "dynamics/static_fields.hpp"

// The tidal potential in a closed, frictionless, flat-bottomed basin far
// smaller than a tidal wavelength: the surface follows the equilibrium tide
// less its basin mean, on every kernel path and thread count alike.
namespace surge {
namespace {

using testing::RecordingAlarm;

constexpr double START = 1262304000.0;  // 2010-01-01 00:00 UTC
constexpr double RAMP_HOURS = 12.0;

// 60 km by 44 km of 2 km cells, 50 m deep (a wave crosses it in under an
// hour, an M2 wavelength is 990 km), closed on every side, spanning 6
// degrees of longitude and latitude so that the equilibrium tide tilts
// across it by centimetres.
std::unique_ptr<ModelState> basin(Scheme scheme, bool potential) {
  RunConfig c;
  c.grid.nx = 32;
  c.grid.ny = 24;
  c.physics.scheme = scheme;
  c.physics.bottom_friction = BottomFriction::none;
  c.physics.coriolis = false;
  c.physics.viscosity = false;
  c.forcing.wind = WindChoice::files;
  c.tide.potential = potential;
  auto s = std::make_unique<ModelState>();
  set_configuration(*s, c);
  s->DT = 30.0;
  for (int J = 1; J <= s->NY; ++J)
    for (int I = 1; I <= s->NX; ++I) {
      s->H(I, J) = 50.0;
      s->DX(I, J) = s->DY(I, J) = 2000.0;
      s->PA(I, J) = PAMB;
      s->LON(I, J) = -3.0 + 0.2 * I;
      s->LAT(I, J) = 40.0 + 0.25 * J;
    }
  testing::close_edges(*s);
  static_fields(*s);
  return s;
}

// One step with the potential at the step's time, ramped in smoothly over
// RAMP_HOURS so that the basin's own seiche stays small.
// With `by_rows`, d sets ETQ itself, by a task before the step, as a
// configured run has it do.
void step(ModelState& s, Dynamics& d, const TidePotential& tide, bool by_rows = false) {
  RecordingAlarm alarm;
  advance_clock(s);
  const double t = s.NSTEP * s.DT, r = std::min(1.0, t / (RAMP_HOURS * 3600.0));
  s.RAMP = std::pow(std::sin(0.5 * std::numbers::pi * r), 2);
  if (!by_rows) tide.set_levels(s, t);
  d.potential_changed(s);
  d.step(s, alarm);
}

StepTasks potential_task(TidePotential& tide) {
  const auto rows = [](void* c, ModelState& s, double t, double, int j0, int j1) {
    static_cast<const TidePotential*>(c)->set_rows(s, t, j0, j1);
  };
  return {{{rows, &tide}}, {}};
}

// The water cells' mean of f.
double basin_mean(const ModelState& s, const Field& f) {
  double sum = 0.0;
  int n = 0;
  for (int J = 2; J <= s.NY - 2; ++J)
    for (int I = 2; I <= s.NX - 2; ++I) sum += f(I, J), ++n;
  return sum / n;
}

TEST(TidePotential, SurfaceFollowsTheEquilibriumTideLessItsMean) {
  const TidePotential tide(START, true);
  for (const Scheme scheme : {Scheme::fixed, Scheme::flooding}) {
    auto s = basin(scheme, true);
    Dynamics d(*s);
    double worst = 0.0, tilt = 0.0;
    for (int n = 1; n <= 30 * 120; ++n) {
      step(*s, d, tide);
      if (n < 18 * 120 || n % 20 != 0) continue;
      const double eta_mean = basin_mean(*s, s->ETA), eq_mean = basin_mean(*s, s->ETQ);
      for (int J = 2; J <= s->NY - 2; ++J)
        for (int I = 2; I <= s->NX - 2; ++I) {
          const double eq = s->ETQ(I, J) - eq_mean;
          tilt = std::max(tilt, std::abs(eq));
          worst = std::max(worst, std::abs(s->ETA(I, J) - eta_mean - eq));
        }
    }
    std::printf("%s: equilibrium tilt up to %.4f m, surface off it by up to %.5f m (%.2f %%)\n",
                scheme == Scheme::fixed ? "fixed" : "flooding", tilt, worst, 100.0 * worst / tilt);
    EXPECT_GT(tilt, 0.01);
    EXPECT_LT(worst, 0.03 * tilt);
  }
}

TEST(TidePotential, WithoutItNothingMoves) {
  const TidePotential tide(START, true);
  for (const Scheme scheme : {Scheme::fixed, Scheme::flooding}) {
    auto s = basin(scheme, false);
    const ModelState rest = *s;
    Dynamics d(*s);
    for (int n = 1; n <= 600; ++n) step(*s, d, tide);
    for (int J = 1; J <= s->NY; ++J)
      for (int I = 1; I <= s->NX; ++I)
        ASSERT_TRUE(s->ETA(I, J) == rest.ETA(I, J) && s->U(I, J) == 0.0 && s->V(I, J) == 0.0)
            << I << "," << J;
  }
}

// The threaded runs set the potential by rows in their blocks.
TEST(TidePotential, EveryPathAndThreadCountGivesTheSameBytes) {
  TidePotential tide(START, true);
  for (const Scheme scheme : {Scheme::fixed, Scheme::flooding}) {
    auto reference = basin(scheme, true);
    Dynamics d(*reference, KernelPath::scalar);
    for (int n = 1; n <= 400; ++n) step(*reference, d, tide);
    for (const KernelPath path : {KernelPath::sse2, KernelPath::avx2}) {
      if (!kernel_path_available(path)) continue;
      for (const int threads : {1, 3}) {
        auto s = basin(scheme, true);
        Dynamics other(*s, path, {threads, false});
        other.set_tasks(potential_task(tide));
        for (int n = 1; n <= 400; ++n) step(*s, other, tide, true);
        EXPECT_EQ(testing::first_difference(*reference, *s, false), "")
            << (scheme == Scheme::fixed ? "fixed, " : "flooding, ") << kernel_path_name(path) << ", "
            << threads << " threads";
      }
    }
  }
}

}  // namespace
}  // namespace surge
