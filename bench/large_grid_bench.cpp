// Steps of a large grid in the process, without a run's start-up: the
// basin of bench/run_big.sh (1 km cells, depths from 10 to 40 m, land along
// the north, open to the south, a low and its winds driving the stress)
// built in memory at N x N, stepped in batches on the default path with
// the thread watch off. Arguments: N and the threads. Reports the cell
// updates per second over the sweep range (N - 3)², as run_big.sh does, so
// that a change to the sweeps is measured without the second or two of
// reading the basin's files that run_big.sh subtracts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/friction_alarm.hpp"
#include "core/model_state.hpp"
#include "core/run_config.hpp"
#include "dynamics/dynamics.hpp"
#include "dynamics/static_fields.hpp"
#include "forcing/forcing.hpp"
#include "output/maxima.hpp"

namespace {

struct NoAlarm final : surge::FrictionAlarm {
  void raise(const surge::ModelState&, int, int, double) override {}
};

// The basin's low and its winds with the centre at column x0, row y0.
void low_at(int n, double x0, double y0, int I, int J, double& pa, double& uw, double& vw) {
  const double x = I - x0, y = J - y0, r = std::sqrt(x * x + y * y) + 1e-9;
  const double w = 30.0 * (r / (n / 8.0)) * std::exp(1.0 - r / (n / 8.0));
  pa = 101200.0 - 4000.0 * std::exp(-r * r / (n * n / 16.0));
  uw = -w * y / r;
  vw = w * x / r;
}

// land_rows: the rows of land along the north (3 m high, dry under the
// flooding scheme).
std::unique_ptr<surge::ModelState> big_basin(int n, surge::Scheme scheme = surge::Scheme::fixed,
                                             int land_rows = 3) {
  surge::RunConfig c;
  c.physics.scheme = scheme;
  c.grid.nx = n;
  c.grid.ny = n;
  c.time.step_seconds = 10.0;
  c.forcing.wind = surge::WindChoice::files;
  auto s = std::make_unique<surge::ModelState>(surge::grid_shape(n, n));
  surge::set_configuration(*s, c);
  for (int J = 1; J <= n; ++J)
    for (int I = 1; I <= n; ++I) {
      double h = 10.0 + 30.0 * (n - J) / n + 2.0 * std::sin(0.05 * I);
      if (J > n - land_rows) h = -3.0;
      s->LON(I, J) = 3.0 + 0.014 * (I - 1);
      s->LAT(I, J) = 50.0 + 0.009 * (J - 1);
      s->DX(I, J) = 1000.0;
      s->DY(I, J) = 1000.0;
      s->H(I, J) = h;
      low_at(n, n / 2.0, n / 2.0, I, J, s->PA(I, J), s->UW(I, J), s->VW(I, J));
    }
  surge::static_fields(*s);
  return s;
}

// Batches of steps under the steady low: the wind's stress formed in the
// first step, steady from there. With maxima, each step takes its rows into
// the envelope of a NetCDF output (the task after the step of such a run).
void steady_steps(benchmark::State& st, surge::Scheme scheme, bool maxima = false, double land = 0.0) {
  const int n = static_cast<int>(st.range(0));
  const auto s = big_basin(n, scheme, std::max(3, static_cast<int>(land * n)));
  surge::Dynamics d(*s, surge::default_kernel_path(), {static_cast<int>(st.range(1)), false, true});
  std::optional<surge::Maxima> envelope;
  if (maxima) {
    envelope.emplace(*s).by_rows();
    surge::StepTasks tasks;
    tasks.after.push_back(
        {[](void* m, const surge::ModelState& state, const surge::Field& U, const surge::Field& V, double t,
            int j0, int j1) { static_cast<surge::Maxima*>(m)->update_rows(state, U, V, t, j0, j1); },
         &*envelope});
    d.set_tasks(tasks);
  }
  st.SetLabel(std::to_string(d.threads()) + " threads");
  NoAlarm alarm;
  surge::advance_clock(*s);
  d.step(*s, alarm);
  for (auto _ : st) d.run_steps(*s, surge::Dynamics::BATCH_STEPS, 0.0, alarm);
  const double cells = static_cast<double>(n - 3) * (n - 3) * surge::Dynamics::BATCH_STEPS;
  st.counters["cells/s"] =
      benchmark::Counter(cells * static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}

// The low moving east at a cell per 100 s, its fields given every hour.
class MovingLow final : public surge::ForcingSource {
 public:
  explicit MovingLow(int n) : n_(n) {}
  void evaluate(double t, const surge::ModelState& s, surge::Field& pa, surge::Field& uw,
                surge::Field& vw) const override {
    for (int J = 1; J <= s.NY; ++J)
      for (int I = 1; I <= s.NX; ++I)
        low_at(n_, n_ / 4.0 + t / 100.0, n_ / 2.0, I, J, pa(I, J), uw(I, J), vw(I, J));
  }
  bool steady() const override { return false; }

 private:
  int n_;
};

// Steps under forcing that changes every step, as a moving storm's does:
// every step blends the pressure and the winds of the two hourly levels
// around its time (the task before the step of a configured run), forms
// the wind's stress and the pressure terms anew. The levels are evaluated
// at each hour between batches, as the runner does; that serial
// evaluation is outside the timing.
void storm_steps(benchmark::State& st, surge::Scheme scheme) {
  const int n = static_cast<int>(st.range(0));
  const auto s = big_basin(n, scheme);
  const MovingLow low(n);
  surge::ForcingLevels levels(low, 3600.0, 1e9, s->ETA.shape());
  surge::Dynamics d(*s, surge::default_kernel_path(), {static_cast<int>(st.range(1)), false, true});
  surge::StepTasks tasks;
  tasks.before.push_back({[](void* l, surge::ModelState& m, double t, double, int j0, int j1) {
                            static_cast<const surge::ForcingLevels*>(l)->blend_rows(m, t, j0, j1);
                          },
                          &levels});
  tasks.forcing = true;
  d.set_tasks(tasks);
  st.SetLabel(std::to_string(d.threads()) + " threads");
  NoAlarm alarm;
  double cells = 0.0;
  for (auto _ : st) {
    // A batch up to the next hour at most, whose levels are evaluated first.
    st.PauseTiming();
    levels.prepare(surge::model_seconds(*s, s->NSTEP + 1), *s);
    st.ResumeTiming();
    int k = 0;
    while (k < surge::Dynamics::BATCH_STEPS &&
           levels.prepared_for(surge::model_seconds(*s, s->NSTEP + k + 1)))
      ++k;
    d.run_steps(*s, k, 0.0, alarm);
    cells += static_cast<double>(n - 3) * (n - 3) * k;
  }
  st.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsRate);
}

void BM_LargeGrid(benchmark::State& st) {
  steady_steps(st, surge::Scheme::fixed);
}
// Under the flooding scheme, the land along the north stays dry.
void BM_LargeGridFlooding(benchmark::State& st) {
  steady_steps(st, surge::Scheme::flooding);
}
void BM_LargeGridMaxima(benchmark::State& st) {
  steady_steps(st, surge::Scheme::fixed, true);
}
// A coast: the north 40 % of the basin land, 3 m high, which stays dry
// and costs the flooding passes less than the sea does.
void BM_LargeGridFloodingCoast(benchmark::State& st) {
  steady_steps(st, surge::Scheme::flooding, false, 0.4);
}
void BM_LargeGridStorm(benchmark::State& st) {
  storm_steps(st, surge::Scheme::fixed);
}
void BM_LargeGridFloodingStorm(benchmark::State& st) {
  storm_steps(st, surge::Scheme::flooding);
}
void timed(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
}
BENCHMARK(BM_LargeGrid)->ArgsProduct({{2000}, {1, 4, 8, 13, 14}})->Apply(timed);
BENCHMARK(BM_LargeGridMaxima)->ArgsProduct({{2000}, {1, 8, 13, 14}})->Apply(timed);
BENCHMARK(BM_LargeGridFlooding)->ArgsProduct({{2000}, {1, 8, 13, 14}})->Apply(timed);
BENCHMARK(BM_LargeGridFloodingCoast)->ArgsProduct({{2000}, {1, 8, 13, 14}})->Apply(timed);
BENCHMARK(BM_LargeGridStorm)->ArgsProduct({{2000}, {1, 8, 13, 14}})->Apply(timed);
BENCHMARK(BM_LargeGridFloodingStorm)->ArgsProduct({{2000}, {1, 8, 13, 14}})->Apply(timed);

}  // namespace
