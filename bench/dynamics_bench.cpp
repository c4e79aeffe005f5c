// The phases of a time step on the bundled example's state after one
// simulated hour, and one whole step, on each kernel path. Each reports the
// time of one call and the cell updates per second (the points of the
// phase's sweep range).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/driver.hpp"
#include "core/clock.hpp"
#include "dynamics/dynamics.hpp"
#include "dynamics/static_fields.hpp"
#include "dynamics/wind_stress.hpp"
#include "output/snapshot.hpp"

namespace {

namespace fs = std::filesystem;

// The example's state after its first hour: started up in a scratch copy
// of examples/coastal-low, then 3600 steps.
struct Example {
  fs::path dir;
  std::FILE* null = nullptr;
  std::unique_ptr<surge::Console> console;
  std::unique_ptr<surge::ModelState> s;

  Example() {
    std::string tmpl = (fs::temp_directory_path() / "surge-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    const fs::path example = fs::path(SURGE_SOURCE_DIR) / "examples" / "coastal-low";
    for (const char* name : {"Bathymetry.dat", "pressure.dat", "Uwind.dat", "Vwind.dat"})
      fs::copy_file(example / name, dir / name);
    const fs::path here = fs::current_path();
    fs::current_path(dir);
    null = std::fopen("/dev/null", "w");
    console = std::make_unique<surge::Console>(null, stdin, false);
    s = std::make_unique<surge::ModelState>();
    surge::Session run(*console);
    surge::Dynamics dynamics = surge::start_up(*s, run);
    for (int k = 0; k < 3600; ++k) {
      surge::advance_clock(*s);
      dynamics.step(*s, *console);
    }
    fs::current_path(here);
  }
  ~Example() {
    std::fclose(null);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Example& example() {
  static Example e;
  return e;
}

// Points of the sweep range of each phase on the 62 x 46 grid.
constexpr double CENTRES = 61.0 * 45.0;  // wind stress: I = 1..NX-1, J = 1..NY-1
constexpr double SWEEP = 59.0 * 43.0;    // sea level, viscosity: I = 2..NX-2, J = 2..NY-2
constexpr double U_POINTS = 58.0 * 43.0;
constexpr double V_POINTS = 59.0 * 42.0;
constexpr double STEP = SWEEP;  // a whole step, counted in cells

void report(benchmark::State& st, double points) {
  st.counters["cells/s"] =
      benchmark::Counter(points * static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}

// Argument: the kernel path. Each benchmark starts from the state after the
// first hour (phases run over and over drift away from it, differently for
// each phase), with dynamics built for it whose wind is steady again after
// a first step.
template <class Phase>
void run_phase(benchmark::State& st, double points, Phase phase) {
  const auto path = static_cast<surge::KernelPath>(st.range(0));
  st.SetLabel(surge::kernel_path_name(path));
  const auto copy = std::make_unique<surge::ModelState>(*example().s);
  surge::ModelState& s = *copy;
  surge::Dynamics d(s, path);
  d.step(s, *example().console);
  for (auto _ : st) {
    phase(d, s);
    benchmark::ClobberMemory();
  }
  report(st, points);
}

using surge::Dynamics;
using surge::ModelState;

void BM_WindStress(benchmark::State& st) {
  run_phase(st, CENTRES, [](Dynamics& d, ModelState& s) { d.wind_stress(s); });
}
void BM_WindStressPasses(benchmark::State& st) {
  // The two passes, as the first steps make them; then the wind is steady.
  run_phase(st, CENTRES, [](Dynamics&, ModelState& s) { surge::form_wind_stress(s); });
}
// The pass of the file winds (forcing that changes), point by point
// (argument 0) and two points at a time (1).
void BM_WindStressFileWinds(benchmark::State& st) {
  const bool pairs = st.range(0) == 1;
  const auto copy = std::make_unique<surge::ModelState>(*example().s);
  surge::ModelState& s = *copy;
  s.WIND = surge::WindChoice::files;
  st.SetLabel(pairs ? "by pairs" : "by points");
  for (auto _ : st) {
    surge::form_wind_stress_rows(s, 1, s.NY - 1, pairs);
    benchmark::ClobberMemory();
  }
  report(st, CENTRES);
}
void BM_SeaLevel(benchmark::State& st) {
  run_phase(st, SWEEP, [](Dynamics& d, ModelState& s) { d.sea_level(s); });
}
void BM_UMomentum(benchmark::State& st) {
  run_phase(st, U_POINTS, [](Dynamics& d, ModelState& s) { d.u_momentum(s, *example().console); });
}
void BM_VMomentumAndCommit(benchmark::State& st) {
  run_phase(st, V_POINTS, [](Dynamics& d, ModelState& s) { d.v_momentum(s); });
}
void BM_EddyViscosity(benchmark::State& st) {
  run_phase(st, SWEEP, [](Dynamics& d, ModelState& s) { d.eddy_viscosity(s); });
}
void BM_WholeStep(benchmark::State& st) {
  run_phase(st, STEP, [](Dynamics& d, ModelState& s) {
    surge::advance_clock(s);
    d.step(s, *example().console);
  });
}
// Forcing that changes every step: its terms formed again, and the whole
// step after that, with the stress following the forcing's winds (so the
// wind-stress pass is made every step).
void BM_ForcingChanged(benchmark::State& st) {
  run_phase(st, STEP, [](Dynamics&, ModelState& s) {
    static surge::SweepPlan plan = surge::build_sweep_plan(s);
    surge::refresh_pressure_terms(plan, s);
  });
}
void BM_WholeStepForcingChanged(benchmark::State& st) {
  run_phase(st, STEP, [](Dynamics& d, ModelState& s) {
    s.WIND = surge::WindChoice::files;
    surge::advance_clock(s);
    d.forcing_changed(s);
    d.step(s, *example().console);
  });
}
// Whole steps of d on s, after a first one.
void time_steps(benchmark::State& st, surge::Dynamics& d, surge::ModelState& s) {
  surge::advance_clock(s);
  d.step(s, *example().console);
  for (auto _ : st) {
    surge::advance_clock(s);
    d.step(s, *example().console);
  }
  report(st, STEP);
}
// A whole step shared among st.range(0) threads on the default path, the
// fallback to one thread off.
void BM_WholeStepThreads(benchmark::State& st) {
  const auto copy = std::make_unique<surge::ModelState>(*example().s);
  surge::ModelState& s = *copy;
  surge::Dynamics d(s, surge::default_kernel_path(), {static_cast<int>(st.range(0)), false});
  st.SetLabel(std::to_string(d.threads()) + " threads");
  time_steps(st, d, s);
}
// The same in batches of steps (Dynamics::run_steps), the team meeting once
// a batch; times per batch of BATCH_STEPS steps.
void BM_WholeStepBatches(benchmark::State& st) {
  const auto copy = std::make_unique<surge::ModelState>(*example().s);
  surge::ModelState& s = *copy;
  surge::Dynamics d(s, surge::default_kernel_path(), {static_cast<int>(st.range(0)), false});
  st.SetLabel(std::to_string(d.threads()) + " threads");
  surge::advance_clock(s);
  d.step(s, *example().console);
  for (auto _ : st) d.run_steps(s, surge::Dynamics::BATCH_STEPS, 0.0, *example().console);
  report(st, STEP * surge::Dynamics::BATCH_STEPS);
}
// The same with forcing that changes every step, its terms and the
// wind-stress pass made in the blocks.
void BM_WholeStepForcingChangedThreads(benchmark::State& st) {
  const auto copy = std::make_unique<surge::ModelState>(*example().s);
  surge::ModelState& s = *copy;
  s.WIND = surge::WindChoice::files;
  surge::Dynamics d(s, surge::default_kernel_path(), {static_cast<int>(st.range(0)), false});
  st.SetLabel(std::to_string(d.threads()) + " threads");
  for (auto _ : st) {
    surge::advance_clock(s);
    d.forcing_changed(s);
    d.step(s, *example().console);
  }
  report(st, STEP);
}
// A whole step of each scheme on one thread, side by side: argument 0 the
// fixed scheme on the scalar path, 1 on the default path, 2 the flooding
// scheme (its own sweeps, the same on every path), each from the example's
// state after its first hour in that scheme.
surge::ModelState& scheme_state(bool flooding) {
  static const auto flooded = [] {
    auto s = std::make_unique<surge::ModelState>(*example().s);
    s->SCHEME = surge::Scheme::flooding;
    s->DRYD = 0.05;
    surge::static_fields(*s);
    surge::Dynamics d(*s);
    for (int k = 0; k < 3600; ++k) {
      surge::advance_clock(*s);
      d.step(*s, *example().console);
    }
    return s;
  }();
  return flooding ? *flooded : *example().s;
}
void BM_WholeStepScheme(benchmark::State& st) {
  const bool flooding = st.range(0) == 1;
  const auto path = static_cast<surge::KernelPath>(st.range(1));
  const auto copy = std::make_unique<surge::ModelState>(scheme_state(flooding));
  surge::ModelState& s = *copy;
  surge::Dynamics d(s, path);
  st.SetLabel(std::string(flooding ? "flooding, " : "fixed, ") + surge::kernel_path_name(path));
  time_steps(st, d, s);
}
// The snapshot of the example's state, written to a scratch directory.
void BM_SnapshotOfExample(benchmark::State& st) {
  surge::ModelState& s = *example().s;
  surge::SnapshotWriter writer;
  for (auto _ : st) writer.write(s, *example().console, example().dir);
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * 162564);
  report(st, 62.0 * 46.0);
}

// The kernel paths: scalar, SSE2 and, where the processor has it, AVX2.
void paths(benchmark::internal::Benchmark* b) {
  for (const auto path : {surge::KernelPath::scalar, surge::KernelPath::sse2, surge::KernelPath::avx2})
    if (surge::kernel_path_available(path)) b->Arg(static_cast<int>(path));
}
BENCHMARK(BM_WindStress)->Arg(static_cast<int>(surge::default_kernel_path()));
BENCHMARK(BM_WindStressPasses)->Arg(static_cast<int>(surge::default_kernel_path()));
BENCHMARK(BM_WindStressFileWinds)->Arg(0)->Arg(1);
BENCHMARK(BM_SeaLevel)->Apply(paths);
BENCHMARK(BM_UMomentum)->Apply(paths);
BENCHMARK(BM_VMomentumAndCommit)->Apply(paths);
BENCHMARK(BM_EddyViscosity)->Apply(paths);
BENCHMARK(BM_WholeStep)->Apply(paths);
BENCHMARK(BM_ForcingChanged)->Apply(paths);
BENCHMARK(BM_WholeStepForcingChanged)->Apply(paths);
BENCHMARK(BM_WholeStepThreads)->DenseRange(1, 4)->Arg(6)->Arg(8)->Arg(10)->Arg(12)->UseRealTime();
BENCHMARK(BM_WholeStepBatches)->Arg(1)->Arg(4)->Arg(8)->Arg(14)->UseRealTime();
BENCHMARK(BM_WholeStepForcingChangedThreads)->Arg(1)->Arg(4)->Arg(8)->UseRealTime();
// Both schemes on every path: {0 fixed, 1 flooding} x path.
void schemes(benchmark::internal::Benchmark* b) {
  for (const int flooding : {0, 1})
    for (const auto path : {surge::KernelPath::scalar, surge::KernelPath::sse2, surge::KernelPath::avx2})
      if (surge::kernel_path_available(path)) b->Args({flooding, static_cast<int>(path)});
}
BENCHMARK(BM_WholeStepScheme)->Apply(schemes);
BENCHMARK(BM_SnapshotOfExample);

}  // namespace
