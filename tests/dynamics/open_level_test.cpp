#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "basin.hpp"
#include "core/clock.hpp"
#include "core/constants.hpp"
#include "dynamics/dynamics.hpp"
#include "dynamics/static_fields.hpp"
#include "forcing/tide_boundary.hpp"
#include "forcing/tide_constituents.hpp"
#include "support/harmonic_fit.hpp"

// Open boundaries with a prescribed level: the tide of a closed-ended
// channel against its standing wave, waves leaving through both forms, and
// the same bytes on every kernel path and thread count.
namespace surge {
namespace {

using testing::RecordingAlarm;

// A frictionless, inviscid, non-rotating basin of depth h and cells dx,
// the step dt, closed on every edge.
std::unique_ptr<ModelState> still_basin(double h, double dx, double dt, Scheme scheme, BoundaryForm form) {
  auto s = testing::flat_basin(h, dx, dx);
  s->DT = dt;
  s->SCHEME = scheme;
  s->FRICTION = BottomFriction::none;
  s->CORIOLIS = false;
  s->VISCOSITY = false;
  s->OPEN_LEVEL = true;
  s->BFORM = form;
  testing::close_edges(*s);
  return s;
}

// A channel along x of depth h, open at its west end (cells I = 2 take
// the level), closed at its east end by the wall at the east face of
// column NX-2.
std::unique_ptr<ModelState> channel(double h, double dx, double dt, Scheme scheme, BoundaryForm form) {
  auto s = still_basin(h, dx, dt, scheme, form);
  for (int J = 2; J <= s->NY - 2; ++J) s->H(1, J) = h;
  static_fields(*s);
  return s;
}

const double PI = 3.14159265358979323846;

const char* const M2_WEST = "side,constituent,amplitude_m,phase_deg\nwest,M2,0.05,30\n";

// n steps with the tide's level set before each, as the run's loop does.
template <class Record>
void run_tide(ModelState& s, Dynamics& d, const BoundaryTide& tide, int n, Record record) {
  RecordingAlarm alarm;
  for (int k = 0; k < n; ++k) {
    advance_clock(s);
    tide.set_levels(s, model_seconds(s));
    d.step(s, alarm);
    record(s);
  }
}

double m2_period() {
  return 360.0 / find_constituent("M2")->speed_deg_per_hour * 3600.0;
}

const char* form_name(BoundaryForm form) {
  const char* const names[] = {"radiation", "flather", "clamped", "incoming"};
  return names[static_cast<int>(form)];
}

// Starts the closed channel of depth h in its standing wave under the
// mouth's level z at t = 0, the level Z cos(w t + phase): eta = A cos(k x)
// cos(phase), the velocity toward the wall -A sqrt(g / h) sin(k x) sin(phase),
// A = Z / cos(k L), x from the wall.
void start_standing(ModelState& s, const TideHarmonic& z) {
  const double dx = s.DX(2, 2), h = s.H(2, 2), L = (s.NX - 4 + 0.5) * dx;
  const double k = (2.0 * PI / m2_period()) / std::sqrt(GRAV * h), A = z.amp / std::cos(k * L);
  for (int J = 2; J <= s.NY - 2; ++J)
    for (int I = 2; I <= s.NX - 2; ++I) {
      s.ETA(I, J) = A * std::cos(k * (s.NX - 2 - I + 0.5) * dx) * std::cos(z.phase);
      s.U(I, J) = -A * std::sqrt(GRAV / h) * std::sin(k * (s.NX - 2 - I + 1) * dx) * std::sin(z.phase);
    }
}

// The M2 amplitudes of the prescribed level Z and of the cells `at` of row
// NY/2 under the tide of M2_WEST, fitted over the last four of six M2
// periods (the start's transient leaves through the mouth within the
// first). A clamped mouth lets nothing leave, and a closed channel started
// from rest would keep its free oscillations: with `standing` it starts in
// the standing wave.
std::vector<double> m2_amplitudes(ModelState& s, const std::vector<int>& at, bool standing = false) {
  const BoundaryTide tide(M2_WEST, "test", s, 1.0e9, true);
  EXPECT_EQ(tide.cells().size(), static_cast<std::size_t>(s.NY - 3));
  if (standing) start_standing(s, tide.cells()[0].harmonics[0]);
  Dynamics d(s, default_kernel_path(), {1, false});
  const double period = m2_period();
  const int J = s.NY / 2;
  std::vector<double> t;
  std::vector<std::vector<double>> level(at.size() + 1);
  run_tide(s, d, tide, static_cast<int>(6.0 * period / s.DT), [&](const ModelState& m) {
    if (model_seconds(m) < 2.0 * period) return;
    t.push_back(model_seconds(m));
    level[0].push_back(m.ETAB(2, J));
    for (std::size_t k = 0; k < at.size(); ++k) level[k + 1].push_back(m.ETA(at[k], J));
  });
  std::vector<double> amplitude;
  for (const auto& y : level) amplitude.push_back(testing::fit_harmonic(t, y, 2.0 * PI / period).amplitude);
  return amplitude;
}

// A closed-ended channel of uniform depth driven by M2 at its mouth holds
// the standing wave eta(x) = C cos(k x), x from the wall, k = w / sqrt(g h):
// the end cell's centre lies dx/2 from the wall, the mouth cell's L, so the
// amplitudes stand as cos(k dx/2) / cos(k L). Here h = 20 m, dx = 2 km,
// L = 58.5 dx = 117 km, k = 1.0032e-5 /m, k L = 1.174: 2.585. What the mouth
// holds depends on the form: the prescribed amplitude Z when clamped; the
// standing wave of an incoming wave of Z / 2, Z cos(kL) = 0.387 Z, under
// radiation and flather; of an incoming wave of Z, 2 Z cos(kL) = 0.773 Z,
// under incoming.
TEST(OpenLevel, ClosedChannelHoldsTheStandingWaveOfItsMouth) {
  const double h = 20.0, dx = 2000.0, dt = 30.0;
  const double k = (2.0 * PI / m2_period()) / std::sqrt(GRAV * h), L = 58.5 * dx;
  struct Case {
    const char* what;
    Scheme scheme;
    BoundaryForm form;
    double mouth;  // over Z
  };
  for (const Case& c :
       {Case{"fixed, radiation", Scheme::fixed, BoundaryForm::radiation, std::cos(k * L)},
        Case{"fixed, flather", Scheme::fixed, BoundaryForm::flather, std::cos(k * L)},
        Case{"flooding, flather", Scheme::flooding, BoundaryForm::flather, std::cos(k * L)},
        Case{"fixed, clamped", Scheme::fixed, BoundaryForm::clamped, 1.0},
        Case{"flooding, clamped", Scheme::flooding, BoundaryForm::clamped, 1.0},
        Case{"fixed, incoming", Scheme::fixed, BoundaryForm::incoming, 2.0 * std::cos(k * L)}}) {
    auto s = channel(h, dx, dt, c.scheme, c.form);
    const int I_end = s->NX - 2;
    ASSERT_EQ(L, (I_end - 2 + 0.5) * dx);
    const std::vector<double> a = m2_amplitudes(*s, {2, I_end}, c.form == BoundaryForm::clamped);
    const double analytic = std::cos(k * dx / 2.0) / std::cos(k * L), ratio = a[2] / a[1];
    EXPECT_NEAR(ratio / analytic, 1.0, 0.01) << c.what << ": ratio " << ratio << ", analytic " << analytic;
    EXPECT_NEAR(a[1] / a[0] / c.mouth, 1.0, 0.01) << c.what << ": mouth " << a[1] << ", Z " << a[0];
    std::printf("%s: k L = %.4f, ratio %.5f, analytic %.5f, mouth / Z %.5f (%.5f)\n", c.what, k * L, ratio,
                analytic, a[1] / a[0], c.mouth);
  }
}

// The same channel open at both ends, the east side without a tide: the
// wave of the mouth runs through and leaves by the east side, so every cell
// along the channel has the amplitude of the incoming wave, Z / 2 under
// radiation and flather, Z under incoming (a wave reflected by R at the
// east would make it vary by 1 +- R).
TEST(OpenLevel, OpenChannelCarriesTheIncomingWaveThrough) {
  for (const auto& [form, incoming] :
       {std::pair{BoundaryForm::radiation, 0.5}, std::pair{BoundaryForm::flather, 0.5},
        std::pair{BoundaryForm::incoming, 1.0}}) {
    auto s = channel(20.0, 2000.0, 30.0, Scheme::fixed, form);
    for (int J = 2; J <= s->NY - 2; ++J) s->H(s->NX - 1, J) = 20.0;
    static_fields(*s);
    std::vector<int> at;
    for (int I = 2; I <= s->NX - 2; I += 4) at.push_back(I);
    const std::vector<double> a = m2_amplitudes(*s, at);
    double lo = a[1], hi = a[1];
    for (std::size_t n = 1; n < a.size(); ++n) lo = std::min(lo, a[n]), hi = std::max(hi, a[n]);
    std::printf("%s: mouth / Z %.5f, along the channel %.5f..%.5f of Z\n", form_name(form), a[1] / a[0],
                lo / a[0], hi / a[0]);
    EXPECT_NEAR(a[1] / a[0] / incoming, 1.0, 0.01) << form_name(form);
    EXPECT_LT((hi - lo) / (hi + lo), 0.02) << form_name(form);
  }
}

// A long hump of 0.1 m splits into two waves of 0.05 m that leave through
// open edges across x (west and east) or across y (south and north); once
// they have left, what stays in the basin is their reflection, under 10 %;
// clamped edges send them back whole.
TEST(OpenLevel, OutgoingWavesLeaveWithLittleReflection) {
  const double h = 20.0, dx = 1000.0, dt = 10.0, c = std::sqrt(GRAV * h);
  for (const BoundaryForm form :
       {BoundaryForm::radiation, BoundaryForm::flather, BoundaryForm::incoming, BoundaryForm::clamped})
    for (const bool along_x : {true, false}) {
      auto s = still_basin(h, dx, dt, Scheme::fixed, form);
      const int NX = s->NX, NY = s->NY;
      if (along_x)
        for (int J = 2; J <= NY - 2; ++J) s->H(1, J) = s->H(NX - 1, J) = h;
      else
        for (int I = 2; I <= NX - 2; ++I) s->H(I, 1) = s->H(I, NY - 1) = h;
      static_fields(*s);
      const double mid = along_x ? NX / 2 : NY / 2, span = (along_x ? NX : NY) / 2 - 2;
      for (int J = 2; J <= NY - 2; ++J)
        for (int I = 2; I <= NX - 2; ++I) {
          const double x = ((along_x ? I : J) - mid) / 8.0;
          s->ETA(I, J) = 0.1 * std::exp(-x * x);
        }
      Dynamics d(*s);
      const BoundaryTide none("side,constituent,amplitude_m,phase_deg\n", "test", *s, 0.0, true);
      const double gone = (span + 28.0) * dx / c;  // the tail of the hump past the edge
      double left = 0.0;
      run_tide(*s, d, none, static_cast<int>(2.0 * gone / dt), [&](const ModelState& m) {
        if (model_seconds(m) < gone) return;
        for (int J = 2; J <= NY - 2; ++J)
          for (int I = 2; I <= NX - 2; ++I) left = std::max(left, std::fabs(m.ETA(I, J)));
      });
      std::printf("%s: reflection %.4f\n", form_name(form), left / 0.05);
      const char* across = along_x ? "across x" : "across y";
      if (form == BoundaryForm::clamped)
        EXPECT_GT(left / 0.05, 0.9) << across;  // 2 where the two waves sent back cross
      else
        EXPECT_LT(left / 0.05, 0.10) << across << ", form " << form_name(form);
      EXPECT_GT(left, 0.0);
    }
}

// The channel's tide on every kernel path and thread count: the whole
// state bit for bit as on the scalar path (the new time levels, scratch
// between the steps, as on one thread of the same path).
TEST(OpenLevel, EveryPathAndThreadCountGivesTheSameBytes) {
  for (const Scheme scheme : {Scheme::fixed, Scheme::flooding})
    for (const BoundaryForm form :
         {BoundaryForm::radiation, BoundaryForm::flather, BoundaryForm::clamped, BoundaryForm::incoming}) {
      const auto run = [&](KernelPath path, int threads) {
        auto s = channel(15.0, 1500.0, 20.0, scheme, form);
        for (int J = 2; J <= s->NY - 2; ++J) s->H(s->NX - 1, J) = 15.0 + J;  // an open east side too
        s->PA(2, 7) = PAMB + 300.0;
        static_fields(*s);
        const BoundaryTide tide(
            "side,constituent,amplitude_m,phase_deg\nwest,M2,0.3,10\nwest,K1,0.1,200\neast,S2,0.2,70\n",
            "test", *s, 1.5e9, true);
        Dynamics d(*s, path, {threads, false});
        run_tide(*s, d, tide, 400, [](const ModelState&) {});
        return s;
      };
      const auto scalar = run(KernelPath::scalar, 1);
      for (const KernelPath path : {KernelPath::sse2, KernelPath::avx2}) {
        if (!kernel_path_available(path)) continue;
        const auto one = run(path, 1);
        EXPECT_EQ(testing::first_difference(*scalar, *one, false), "") << kernel_path_name(path);
        for (const int threads : {2, 3, 8})
          EXPECT_EQ(testing::first_difference(*one, *run(path, threads), true), "")
              << kernel_path_name(path) << " on " << threads << " threads";
      }
    }
}

}  // namespace
}  // namespace surge
