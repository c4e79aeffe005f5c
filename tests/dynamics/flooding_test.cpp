// The flooding scheme against closed forms: frictionless, without Coriolis
// and viscosity unless a test says otherwise, on small grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "basin.hpp"
#include "core/clock.hpp"
#include "core/computed_points.hpp"
#include "core/constants.hpp"
#include "core/run_config.hpp"
#include "dynamics/sea_level.hpp"
#include "dynamics/static_fields.hpp"

namespace surge {
namespace {

using testing::RecordingAlarm;

struct Grid {
  int NX, NY;
  double DT;
  std::function<double(int, int)> depth;  // H, the depth below the datum
  std::function<double(int, int)> dx = [](int, int) { return 1000.0; };
  std::function<double(int, int)> dy = [](int, int) { return 1000.0; };
};

// A flooding run's state over the grid g with the physics of p, at rest
// (static_fields), with calm file winds: no forcing at all.
std::unique_ptr<ModelState> flooding_state(const Grid& g, RunConfig::Physics p = {}) {
  RunConfig c;
  c.grid.nx = g.NX;
  c.grid.ny = g.NY;
  c.physics = p;
  c.forcing.wind = WindChoice::files;
  auto s = std::make_unique<ModelState>();
  set_configuration(*s, c);
  s->DT = g.DT;
  for (int J = 1; J <= g.NY; ++J)
    for (int I = 1; I <= g.NX; ++I) {
      s->H(I, J) = g.depth(I, J);
      s->DX(I, J) = g.dx(I, J);
      s->DY(I, J) = g.dy(I, J);
      s->PA(I, J) = PAMB;
      s->LAT(I, J) = 45.0;
      s->MANN(I, J) = p.manning;
    }
  static_fields(*s);
  return s;
}

RunConfig::Physics frictionless(double dry_depth = 0.05) {
  RunConfig::Physics p;
  p.scheme = Scheme::flooding;
  p.dry_depth = dry_depth;
  p.bottom_friction = BottomFriction::none;
  p.coriolis = false;
  p.viscosity = false;
  return p;
}

double depth(const ModelState& s, int I, int J) {
  return total_depth(s.H(I, J), s.MSL, s.ETA(I, J));
}

void step(ModelState& s, Dynamics& d) {
  RecordingAlarm alarm;
  testing::run_steps(s, d, alarm, 1);
}

// A lake whose level stands 0.3 m above the datum, with islands, a shore
// rising to 4 m, beds just below and just above the still water (a film
// thinner than the dry depth), and every physics switch on: with no forcing
// nothing may move, to the bit.
TEST(Flooding, LakeAtRestWithIslandsAndDryLandStaysExactlyAtRest) {
  const Grid g{40, 30, 20.0, [](int I, int J) {
                 const double r = std::hypot(I - 20.0, (J - 15.0) * 1.3);
                 double h = 12.0 - 0.9 * r;                            // shore from 12 m to land
                 if (std::hypot(I - 14.0, J - 12.0) < 2.5) h = -1.5;   // an island
                 if (std::hypot(I - 26.0, J - 18.0) < 1.5) h = -0.28;  // a shoal: a film of 2 cm
                 if (I == 20 && J > 20) h = -0.3;                      // a dyke at the level
                 return std::max(h, -4.0);
               }};
  RunConfig::Physics p;
  p.scheme = Scheme::flooding;
  p.mean_sea_level = 0.3;
  p.bottom_friction = BottomFriction::manning;
  auto s = flooding_state(g, p);
  const ModelState start = *s;
  Dynamics d(*s);
  RecordingAlarm alarm;
  testing::run_steps(*s, d, alarm, 10000);
  int wet = 0, land = 0;
  for (int J = 1; J <= g.NY; ++J)
    for (int I = 1; I <= g.NX; ++I) {
      ASSERT_EQ(s->U(I, J), 0.0) << I << "," << J;
      ASSERT_EQ(s->V(I, J), 0.0) << I << "," << J;
      ASSERT_EQ(s->ETA(I, J), start.ETA(I, J)) << I << "," << J;
      wet += flooding_wet(depth(*s, I, J), s->DRYD);
      land += s->H(I, J) + s->MSL < 0.0;
    }
  EXPECT_GT(wet, 200);
  EXPECT_GT(land, 200);
  EXPECT_EQ(depth(*s, 14, 12), 0.0);  // the island stands dry
  EXPECT_GT(s->AH(20, 15), 0.0);      // the viscosity was formed
}

// Thacker (1981), "Some exact solutions to the nonlinear shallow-water wave
// equations", J. Fluid Mech. 107, 499-508: in a parabolic canal of depth
// h0 (1 - x^2 / a^2) without friction the surface stays a plane,
//
//   eta = A cos(w t) x + g A^2 sin^2(w t) / (2 w^2),  u = -(g A / w) sin(w t),  w = sqrt(2 g h0) / a,
//
// and the shorelines are where h0 (1 - x^2 / a^2) + eta = 0. Started from
// rest with the tilted plane, in a canal five cells wide (walls either side),
// 500 m cells, h0 = 10 m, a = 20 km and a shoreline excursion of 3 km. The
// scheme damps the oscillation by about 1 % a period (the stepped bed of
// the cells, 0.5 m a cell at the shore, holds back each advancing edge
// until the water stands above the next cell's bed) and lengthens it by
// about 0.6 %.
TEST(Flooding, ThackerPlanarSurfaceInAParabolicCanal) {
  constexpr double h0 = 10.0, a = 20000.0, dx = 500.0, excursion = 3000.0;
  constexpr double A = 2.0 * h0 * excursion / (a * a);
  const double w = std::sqrt(2.0 * GRAV * h0) / a, T = 2.0 * M_PI / w, U = GRAV * A / w;
  constexpr int NX = 110, NY = 8, I0 = 55;  // x = 0 at the centre of cell I0
  const auto x_of = [](double I) { return (I - I0) * dx; };
  const Grid g{
      NX,
      NY,
      10.0,
      [&](int I, int J) { return J == 1 || J >= NY - 1 ? -20.0 : h0 * (1.0 - x_of(I) * x_of(I) / (a * a)); },
      [](int, int) { return dx; },
      [](int, int) { return dx; }};
  auto s = flooding_state(g, frictionless(0.05));
  for (int J = 2; J <= NY - 2; ++J)
    for (int I = 1; I <= NX; ++I) s->ETA(I, J) = std::max(A * x_of(I), -s->H(I, J));
  Dynamics d(*s);
  // The mean velocity of the faces within a / 2 of the centre; the shoreline
  const auto mean_u = [&] {
    double sum = 0.0;
    int n = 0;
    for (int I = I0 - 20; I <= I0 + 20; ++I, ++n) sum += s->U(I, NY / 2);
    return sum / n;
  };
  // where the depth of the two outermost wet cells of the middle row,
  // extrapolated linearly, comes to 0 (a cell stands for the bed of its
  // centre, so the outermost wet cell may lie most of a cell inland of the
  // water's edge).
  const auto shoreline = [&](int side) {
    for (int I = side < 0 ? 2 : NX - 2; I >= 2 && I <= NX - 2; I -= side) {
      const double D = depth(*s, I, NY / 2), inner = depth(*s, I - side, NY / 2);
      if (!flooding_wet(D, s->DRYD)) continue;
      return x_of(I) + side * dx * (inner > D ? D / (inner - D) : 0.5);
    }
    return 0.0;
  };
  const auto exact_shoreline = [&](double t, int side) {
    const double Ac = A * std::cos(w * t), C = GRAV * A * A * std::pow(std::sin(w * t), 2) / (2.0 * w * w);
    const double k = h0 / (a * a);  // -k x^2 + Ac x + h0 + C = 0
    return (Ac + side * std::sqrt(Ac * Ac + 4.0 * k * (h0 + C))) / (2.0 * k);
  };
  const int steps = static_cast<int>(std::lround(3.0 * T / g.DT));
  std::vector<double> u(static_cast<std::size_t>(steps) + 1, 0.0);
  double worst_shore = 0.0, first_peak = 0.0, third_peak = 0.0;
  int quarter = 1;
  for (int n = 1; n <= steps; ++n) {
    step(*s, d);
    const double t = n * g.DT;
    u[static_cast<std::size_t>(n)] = mean_u();
    if (t < T) first_peak = std::max(first_peak, std::fabs(u[static_cast<std::size_t>(n)]));
    if (t >= 2.0 * T) third_peak = std::max(third_peak, std::fabs(u[static_cast<std::size_t>(n)]));
    if (t + 0.5 * g.DT >= quarter * T / 4.0) {
      for (int side : {-1, +1})
        worst_shore = std::max(worst_shore, std::fabs(shoreline(side) - exact_shoreline(t, side)) / dx);
      ++quarter;
    }
  }
  // The period from the upward zero crossings of the velocity (the
  // velocity of step n stands between the levels of steps n and n + 1).
  std::vector<double> crossings;
  for (int n = 1; n < steps; ++n) {
    const double u0 = u[static_cast<std::size_t>(n)], u1 = u[static_cast<std::size_t>(n) + 1];
    if (u0 < 0.0 && u1 >= 0.0) crossings.push_back((n + u0 / (u0 - u1)) * g.DT);
  }
  ASSERT_GE(crossings.size(), 2u);
  const double period = (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
  std::printf(
      "Thacker: period %.5f of the exact, velocity amplitude %.4f in the first period, %.4f in the "
      "third, shoreline within %.2f cells at every quarter period\n",
      period / T, first_peak / U, third_peak / U, worst_shore);
  EXPECT_NEAR(period / T, 1.0, 0.01);
  EXPECT_LE(first_peak / U, 1.02);
  EXPECT_GE(third_peak / U, 0.95);
  EXPECT_LE(worst_shore, 1.5);
  EXPECT_EQ(quarter, 13);
}

// Ritter (1892), "Die Fortpflanzung der Wasserwellen", Z. Ver. Deutsch.
// Ing. 36, 947-954: a dam of depth h0 breaking onto a dry flat bed without
// friction. With c0 = sqrt(g h0) and the dam at x = 0, the water is h0 up
// to x = -c0 t, (2 c0 - x / t)^2 / (9 g) in the rarefaction, and its front
// stands at x = 2 c0 t. A canal of 5 m cells, h0 = 1 m, dry depth 1 mm.
TEST(Flooding, RitterDamBreakOntoADryBed) {
  constexpr double h0 = 1.0, dx = 5.0;
  constexpr int NX = 300, NY = 8, I0 = 110;  // the dam on the east face of cell I0
  const auto x_of = [](int I) { return (I - I0 - 0.5) * dx; };
  const Grid g{NX,
               NY,
               0.2,
               [](int I, int J) { return J == 1 || J >= NY - 1 || I == 1 || I >= NX - 1 ? -5.0 : 0.0; },
               [](int, int) { return dx; },
               [](int, int) { return dx; }};
  auto s = flooding_state(g, frictionless(1e-3));
  for (int J = 2; J <= NY - 2; ++J)
    for (int I = 2; I <= I0; ++I) s->ETA(I, J) = h0;
  Dynamics d(*s);
  const double c0 = std::sqrt(GRAV * h0);
  int n = 0;
  for (const double t : {60.0, 120.0}) {
    while (n * g.DT < t - 1e-9) step(*s, d), ++n;
    // The tip (the last wet cell's outer face, where the depth falls below
    // the dry depth) and the 1 cm contour, each against the exact position
    // of the same depth d: (2 c0 - x / t)^2 / (9 g) = d at
    // x = (2 c0 - 3 sqrt(g d)) t. The front itself, of depth 0, no
    // threshold sees.
    double tip = 0.0, contour = 0.0, worst = 0.0;
    for (int I = 2; I <= NX - 2; ++I) {
      const double D = depth(*s, I, NY / 2), x = x_of(I);
      if (flooding_wet(D, s->DRYD)) tip = x + 0.5 * dx;
      if (D >= 0.01) contour = x + 0.5 * dx;
      if (x < -c0 * t || x > 2.0 * c0 * t) continue;
      const double exact = std::pow(2.0 * c0 - x / t, 2) / (9.0 * GRAV);
      worst = std::max(worst, std::fabs(D - exact) / h0);
    }
    const auto exact_at = [&](double d) { return (2.0 * c0 - 3.0 * std::sqrt(GRAV * d)) * t; };
    const double exact_tip = exact_at(s->DRYD), exact_contour = exact_at(0.01);
    std::printf(
        "Ritter at %.0f s: tip (dry depth) %.1f m of %.1f m (%+.1f %%), 1 cm contour %.1f m of %.1f m "
        "(%+.1f %%), front %.1f m; depth over the rarefaction within %.1f %% of h0\n",
        t, tip, exact_tip, 100.0 * (tip / exact_tip - 1.0), contour, exact_contour,
        100.0 * (contour / exact_contour - 1.0), 2.0 * c0 * t, 100.0 * worst);
    // Both trail, the thinnest water most (the first-order upwind depths
    // and the dry depth that opens each face hold it back): the tip by 8 to
    // 10 %, the 1 cm contour by 4 to 6 %. The depth holds within 3 % of h0.
    EXPECT_NEAR(contour / exact_contour, 1.0, 0.1) << t;
    EXPECT_NEAR(tip / exact_tip, 1.0, 0.1) << t;
    EXPECT_LE(worst, 0.1) << t;
  }
}

// A face wetted in a step starts from the velocity of the water that wets
// it; a face wet from the start (a state read from a file) keeps its own.
// A channel started with a flow that grows by 2 mm/s a cell: after one step
// each face's velocity has changed by far less than the difference to its
// neighbour.
TEST(Flooding, AFaceWetAtTheStartKeepsItsVelocity) {
  constexpr int NX = 40, NY = 8;
  const Grid g{NX, NY, 10.0,
               [](int I, int J) { return J == 1 || J >= NY - 1 || I == 1 || I >= NX - 1 ? -5.0 : 5.0; }};
  auto s = flooding_state(g, frictionless());
  for (int J = 2; J <= NY - 2; ++J)
    for (int I = 3; I <= NX - 2; ++I) s->U(I, J) = 0.2 + 0.002 * I;
  const ModelState start = *s;
  Dynamics d(*s);
  step(*s, d);
  for (int I = 6; I <= NX - 6; ++I) EXPECT_NEAR(s->U(I, NY / 2), start.U(I, NY / 2), 2e-4) << I;
}

// A closed basin of uniform depth h = 5 m, 59 km long, under a steady wind of
// 20 m/s along it, brought in over two seiche periods and then averaged over
// four, without friction. The steady balance g D d(eta)/dx = tau (tau the
// kinematic stress, TAUXU) makes D^2 = (h + eta)^2 linear in x with slope
// 2 tau / g (the nonlinear set-up, e.g. Dean and Dalrymple, "Water Wave
// Mechanics for Engineers and Scientists", 1991, sec. 5.4); the fixed
// scheme's still-water depth gives the linear answer eta = tau x / (g h).
TEST(Flooding, NonlinearWindSetUpFollowsTheTotalDepthTheFixedSchemeTheLinearAnswer) {
  for (const Scheme scheme : {Scheme::flooding, Scheme::fixed}) {
    constexpr double h = 5.0, dx = 1000.0;
    constexpr int NX = 62, NY = 8;
    const Grid g{NX, NY, 30.0,
                 [](int I, int J) { return J == 1 || J >= NY - 1 || I == 1 || I >= NX - 1 ? -5.0 : h; }};
    RunConfig::Physics p = frictionless();
    p.scheme = scheme;
    auto s = flooding_state(g, p);
    s->UW.fill(1, NX, 1, NY, 20.0);
    Dynamics d(*s);
    const double T = 2.0 * (NX - 3) * dx / std::sqrt(GRAV * h);
    const int per = static_cast<int>(std::lround(T / g.DT)), ramp = 2 * per;
    std::vector<double> mean(NX + 1, 0.0);
    for (int n = 1; n <= ramp + 4 * per; ++n) {
      s->RAMP = n < ramp ? 0.5 * (1.0 - std::cos(M_PI * n / ramp)) : 1.0;
      step(*s, d);
      if (n > ramp)
        for (int I = 2; I <= NX - 2; ++I) mean[I] += depth(*s, I, NY / 2) / (4 * per);
    }
    const double tau = s->TAUXU(10, 3), slope = 2.0 * tau / GRAV;
    // Least squares of D^2 (flooding) or D (fixed) against x.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const int N = NX - 3;
    for (int I = 2; I <= NX - 2; ++I) {
      const double x = (I - 2) * dx, y = scheme == Scheme::flooding ? mean[I] * mean[I] : mean[I];
      sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double fit = (N * sxy - sx * sy) / (N * sxx - sx * sx);
    // The two closed forms with the basin's volume, D at x from the centre.
    const double xc = 0.5 * (N - 1) * dx;
    double D0 = h;
    for (int k = 0; k < 60; ++k) {
      double sum = 0.0;
      for (int i = 0; i < N; ++i) sum += std::sqrt(D0 * D0 + slope * (i * dx - xc));
      D0 *= h * N / sum;
    }
    double to_nonlinear = 0.0, to_linear = 0.0;
    for (int I = 2; I <= NX - 2; ++I) {
      const double x = (I - 2) * dx - xc;
      to_nonlinear += std::pow(mean[I] - std::sqrt(D0 * D0 + slope * x), 2);
      to_linear += std::pow(mean[I] - (h + tau * x / (GRAV * h)), 2);
    }
    if (scheme == Scheme::flooding) {
      std::printf(
          "set-up, flooding: slope of D^2 %.5f of 2 tau / g; rms %.2g m from the nonlinear answer, "
          "%.2g m from the linear\n",
          fit / slope, std::sqrt(to_nonlinear / N), std::sqrt(to_linear / N));
      EXPECT_NEAR(fit / slope, 1.0, 0.01);
      EXPECT_LT(to_nonlinear, to_linear);
    } else {
      std::printf("set-up, fixed: slope of eta %.5f of tau / (g h)\n", fit / (tau / (GRAV * h)));
      EXPECT_NEAR(fit / (tau / (GRAV * h)), 1.0, 0.01);
      EXPECT_LT(to_linear, to_nonlinear);
    }
  }
}

// A closed basin on cells that shrink northward as on a sphere (DX with the
// cosine of the latitude, DY varying by row too), with a beach the wind
// floods and dries, an island, Manning friction, Coriolis and viscosity.
// The volume V = sum of D * DX * DY changes only by rounding: each face's
// flux Q is one number that both its cells use, so in exact arithmetic the
// updates cancel. With u = 2^-53, a cell's update
//   ETA - DT * ((QE - QW) + (QN - QS)) / (DX * DY)
// rounds the sum by at most 2u G (G the sum of |Q| over its four faces), the
// product with DT and the quotient by u DT G each, and the subtraction by
// u |ETA_new|; so V moves by at most sum (4u DT G + u DX DY |ETA_new|) per
// step (to first order; 5u DT G is taken), counting only the cells whose
// ETA changed. The limited fluxes are no larger than the ones from the
// state of the start of the step, from which the test forms G. V is summed
// exactly enough in binary128 (each product of two doubles is exact there).
std::unique_ptr<ModelState> spherical_beach() {
  const Grid g{40,
               30,
               20.0,
               [](int I, int J) {
                 if (I == 1 || I >= 39 || J == 1 || J >= 29) return -6.0;
                 if (std::hypot(I - 12.0, J - 15.0) < 2.0) return -1.0;
                 return 9.0 - 0.4 * I + 0.3 * std::sin(0.7 * J);
               },
               [](int, int J) { return 1500.0 * std::cos((40.0 + 1.0 * J) * M_PI / 180.0); },
               [](int, int J) { return 1400.0 + 10.0 * J; }};
  RunConfig::Physics p;
  p.scheme = Scheme::flooding;
  p.mean_sea_level = 0.2;
  p.bottom_friction = BottomFriction::manning;
  p.manning = 0.02;
  auto s = flooding_state(g, p);
  for (int J = 1; J <= g.NY; ++J)
    for (int I = 1; I <= g.NX; ++I) {
      s->UW(I, J) = 25.0;
      s->VW(I, J) = 8.0 * std::sin(0.3 * I);
      s->PA(I, J) = PAMB - 1500.0 * std::exp(-std::pow(I - 20.0, 2) / 50.0);
    }
  return s;
}

TEST(Flooding, VolumeIsConservedToRoundingOnCellsShrinkingNorthward) {
  auto s = spherical_beach();
  const int NX = s->NX, NY = s->NY;
  Dynamics d(*s);
  using Quad = __float128;
  const auto area = [&](int I, int J) { return s->DX(I, J) * s->DY(I, J); };
  const auto volume = [&] {
    Quad v = 0;
    for (int J = 2; J <= NY - 2; ++J)
      for (int I = 2; I <= NX - 2; ++I) v += static_cast<Quad>(area(I, J)) * static_cast<Quad>(s->ETA(I, J));
    return v;
  };
  const Quad v0 = volume();
  constexpr double u = 0x1p-53;
  double bound = 0.0, lowest = 0.0, worst = 0.0;
  int flooded = 0;
  std::vector<double> before(s->ETA.shape().slots());
  for (int n = 1; n <= 3000; ++n) {
    double G = 0.0;
    const auto flux = [&](double vel, int ia, int ja, int ib, int jb, double L) {
      return std::fabs(face_flux(vel, s->H(ia, ja), s->H(ib, jb), s->ETA(ia, ja), s->ETA(ib, jb), s->MSL, L));
    };
    for (int J = 2; J <= NY - 2; ++J)
      for (int I = 2; I <= NX - 2; ++I) {
        G += flux(s->U(I, J), I - 1, J, I, J, 1.0) * (s->DY(I - 1, J) + s->DY(I, J)) +
             flux(s->U(I + 1, J), I, J, I + 1, J, 1.0) * (s->DY(I, J) + s->DY(I + 1, J)) +
             flux(s->V(I, J), I, J - 1, I, J, 1.0) * (s->DX(I, J - 1) + s->DX(I, J)) +
             flux(s->V(I, J + 1), I, J, I, J + 1, 1.0) * (s->DX(I, J) + s->DX(I, J + 1));
        before[static_cast<std::size_t>(s->ETA.offset(I, J))] = s->ETA(I, J);
      }
    step(*s, d);
    double changed = 0.0;
    for (int J = 2; J <= NY - 2; ++J)
      for (int I = 2; I <= NX - 2; ++I) {
        if (s->ETA(I, J) != before[static_cast<std::size_t>(s->ETA.offset(I, J))])
          changed += area(I, J) * std::fabs(s->ETA(I, J));
        lowest = std::min(lowest, depth(*s, I, J));
      }
    bound += 5.0 * u * s->DT * 0.5 * G * 1.0001 + u * changed * 1.0001;
    const double drift = static_cast<double>(volume() - v0 < 0 ? v0 - volume() : volume() - v0);
    worst = std::max(worst, drift / bound);
    ASSERT_LE(drift, bound) << "step " << n;
  }
  for (int J = 2; J <= NY - 2; ++J)
    for (int I = 2; I <= NX - 2; ++I)
      flooded += s->H(I, J) + s->MSL < 0.0 && flooding_wet(depth(*s, I, J), s->DRYD);
  std::printf(
      "volume after 3000 steps: drift %.3g m3 of a bound %.3g m3 (at most %.2g of it); %d land cells "
      "flooded; lowest depth %.3g m\n",
      static_cast<double>(volume() - v0), bound, worst, flooded, lowest);
  EXPECT_GT(flooded, 10);
  EXPECT_GE(lowest, -1e-12);
}

// The open boundaries keep their forms in a flooding run: an open basin of
// 10 m under a uniform low fills to the inverse barometer level through
// them, with a low island that stays dry and the still water above the
// datum by 0.5 m.
TEST(Flooding, OpenBasinRisesTowardTheInverseBarometerLevel) {
  const double level = 1200.0 / RHOG;
  const Grid g{22, 16, 5.0, [](int I, int J) { return std::hypot(I - 11.0, J - 8.0) < 2.0 ? -2.0 : 9.5; }};
  RunConfig::Physics p;
  p.scheme = Scheme::flooding;
  p.mean_sea_level = 0.5;
  auto s = flooding_state(g, p);
  s->PA.fill(1, g.NX, 1, g.NY, PAMB - 1200.0);
  Dynamics d(*s);
  RecordingAlarm alarm;
  testing::run_steps(*s, d, alarm, 720);
  double sum = 0.0;
  int n = 0;
  for (int J = 3; J <= g.NY - 3; ++J)
    for (int I = 3; I <= g.NX - 3; ++I)
      if (s->H(I, J) > 0.0) sum += s->ETA(I, J), ++n;
  EXPECT_NEAR(sum / n, level, 0.05 * level);
  EXPECT_EQ(depth(*s, 11, 8), 0.0);
}

// A shore at the east ends of rows whose lengths are no multiple of a
// vector's, where the vector paths' last run of a row overlaps the one
// before it, under an onshore wind: the cells it floods give water at their
// outflow limit.
std::unique_ptr<ModelState> east_shore() {
  const Grid g{35, 21, 20.0, [](int I, int J) {
                 if (I == 1 || I >= 35 || J == 1 || J >= 20) return -6.0;
                 return 0.45 * (31 - I) + 0.3 * std::sin(0.9 * J);
               }};
  RunConfig::Physics p;
  p.scheme = Scheme::flooding;
  p.bottom_friction = BottomFriction::manning;
  p.manning = 0.02;
  auto s = flooding_state(g, p);
  for (int J = 1; J <= g.NY; ++J)
    for (int I = 1; I <= g.NX; ++I) {
      s->UW(I, J) = 30.0;
      s->VW(I, J) = 6.0 * std::cos(0.4 * I);
    }
  return s;
}

// A channel narrower than a vector's run of points, which every path takes
// point by point, with a beach at its north end and the wind up it.
std::unique_ptr<ModelState> narrow_channel() {
  const Grid g{7, 30, 10.0, [](int I, int J) {
                 if (I == 1 || I >= 7 || J == 1 || J >= 30) return -6.0;
                 return 4.0 - 0.3 * J + 0.1 * I;
               }};
  RunConfig::Physics p = frictionless();
  p.bottom_friction = BottomFriction::log;
  auto s = flooding_state(g, p);
  s->VW.fill(1, g.NX, 1, g.NY, 20.0);
  return s;
}

// Every kernel path at every thread count (blocks of rows on the planned
// paths) gives the state of the scalar path on one thread, to the bit, step
// after step, on cases whose water floods and dries.
struct FloodingCase {
  const char* name;
  std::function<std::unique_ptr<ModelState>()> make;
  bool dries;  // some cell dries in the steps, as others are wetted
  friend void PrintTo(const FloodingCase& c, std::ostream* os) { *os << c.name; }
};
class FloodingPaths : public ::testing::TestWithParam<FloodingCase> {};

TEST_P(FloodingPaths, EveryPathAndThreadCountGivesTheScalarState) {
  const int checks[] = {1, 2, 3, 50, 400};
  std::vector<std::unique_ptr<ModelState>> scalar;
  {
    auto s = GetParam().make();
    Dynamics d(*s, KernelPath::scalar);
    int done = 0, wetted = 0, dried = 0;
    for (const int until : checks) {
      for (; done < until; ++done) {
        const auto wet = [&](int I, int J) { return flooding_wet(depth(*s, I, J), s->DRYD); };
        std::vector<char> before;
        for (int J = 3; J <= s->NY - 3; ++J)
          for (int I = 3; I <= s->NX - 3; ++I) before.push_back(wet(I, J));
        step(*s, d);
        auto was = before.begin();
        for (int J = 3; J <= s->NY - 3; ++J)
          for (int I = 3; I <= s->NX - 3; ++I, ++was) (wet(I, J) ? wetted : dried) += wet(I, J) != *was;
      }
      scalar.push_back(std::make_unique<ModelState>(*s));
    }
    EXPECT_GT(wetted, 0);
    EXPECT_EQ(dried > 0, GetParam().dries);
  }
  for (const KernelPath path : {KernelPath::scalar, KernelPath::sse2, KernelPath::avx2})
    for (const int threads : {1, 2, 4, 8}) {
      if (!kernel_path_available(path) || (path == KernelPath::scalar && threads == 1)) continue;
      auto s = GetParam().make();
      Dynamics d(*s, path, Threading{threads, false});
      EXPECT_EQ(d.threads(), path == KernelPath::scalar ? 1 : threads);
      int done = 0;
      for (std::size_t k = 0; k < std::size(checks); ++k) {
        RecordingAlarm alarm;
        testing::run_steps(*s, d, alarm, checks[k] - done);
        done = checks[k];
        ASSERT_EQ(testing::first_difference(*scalar[k], *s, true), "")
            << kernel_path_name(path) << ", " << threads << " threads, step " << done;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ThreadsFlooding, FloodingPaths,
    ::testing::Values(FloodingCase{"beach", spherical_beach, false},
                      FloodingCase{"east_shore", east_shore, false},
                      FloodingCase{"narrow", narrow_channel, false},
                      FloodingCase{"varied", [] { return testing::varied_flooding(false); }, true},
                      FloodingCase{"levels", [] { return testing::varied_flooding(true); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace surge
