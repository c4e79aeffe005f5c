#include "dynamics/dynamics.hpp"

#include <algorithm>
#include <chrono>

#include "core/clock.hpp"
#include "dynamics/eddy_viscosity.hpp"
#include "dynamics/row_tiles.hpp"
#include "dynamics/sea_level.hpp"
#include "dynamics/u_momentum.hpp"
#include "dynamics/v_momentum.hpp"
#include "dynamics/wind_stress.hpp"

namespace surge {

namespace sweeps_sse2 {
extern const SweepKernels KERNELS;
}
namespace sweeps_avx2 {
extern const SweepKernels KERNELS;
}
namespace sweeps_sse2::flooding {
extern const FloodingKernels FLOODING_KERNELS;
}
namespace sweeps_avx2 {
extern const FloodingKernels FLOODING_KERNELS;
}

namespace {

const SweepKernels SCALAR{"scalar",          sea_level_scalar, u_momentum_scalar,
                          v_momentum_scalar, vorticity_scalar, viscosity_scalar};

// The eddy viscosity of a run without it: AH stays 0.
void no_sweep(const SweepView&, int, int) {}
const SweepKernels NO_VISCOSITY{"none", no_sweep, no_sweep, no_sweep, no_sweep, no_sweep};

const SweepKernels& kernels(KernelPath path) {
  switch (path) {
    case KernelPath::scalar:
      return SCALAR;
    case KernelPath::sse2:
      return sweeps_sse2::KERNELS;
    default:
      return sweeps_avx2::KERNELS;
  }
}

// The flooding sweeps of a path; grids whose rows are shorter than a vector
// go by the scalar path.
const FloodingKernels& flooding_kernels(KernelPath path, int NX) {
  if (NX - 4 < LANES) return flooding_scalar::FLOODING_KERNELS;
  switch (path) {
    case KernelPath::scalar:
      return flooding_scalar::FLOODING_KERNELS;
    case KernelPath::sse2:
      return sweeps_sse2::flooding::FLOODING_KERNELS;
    default:
      return sweeps_avx2::FLOODING_KERNELS;
  }
}

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Set before main by a test program of one path, so read on first use.
KernelPath* chosen_path() {
  static KernelPath path = has_avx2() ? KernelPath::avx2 : KernelPath::sse2;
  return &path;
}

void raise_alarm(FrictionAlarm& alarm, const ModelState& s, int I, int J, double FRIC) {
  alarm.raise(s, I, J, FRIC);
}

// The view of the fields and scalars of s that the kernels work on, with the
// rows of plan's fields but none of its items.
SweepView state_view(ModelState& s, const SweepPlan& plan) {
  SweepView v = read_only_view(s);
  view_field_rows(v, plan);
  v.U = s.U.data();
  v.V = s.V.data();
  v.ETA = s.ETA.data();
  v.UNEW = s.UNEW.data();
  v.VNEW = s.VNEW.data();
  v.TAUXU = s.TAUXU.data();
  v.TAUYV = s.TAUYV.data();
  v.AH = s.AH.data();
  v.VORT = s.VORT.data();
  v.state = &s;
  v.wave_cell = incoming_wave;
  v.raise_alarm = raise_alarm;
  return v;
}

SweepView momentum_view(ModelState& s, const SweepPlan& whole, const MomentumPlan& plan,
                        std::vector<double>& wind, bool kept) {
  SweepView v = state_view(s, whole);
  v.chunks = plan.chunks.data();
  view_momentum_terms(v, plan);
  v.chunk_row = plan.chunk_row.data();
  v.zeros = plan.zeros.data();
  v.zero_row = plan.zero_row.data();
  v.wind = wind.data();
  v.refresh_wind = !kept;
  return v;
}

// The threads of a run: the default's for AUTOMATIC_THREADS; a count asked
// for, but with the watch on never more than the processors the process may
// use: more threads than processors only wait for each other (on two
// processors with one busy, 8 threads took 7 to 16 % longer than one, a
// loss too small for the watch to see).
int run_threads(const Threading& threading, long cells) {
  if (threading.threads == AUTOMATIC_THREADS)
    return default_threads(cells, usable_cpus(),
                           threading.batched ? CELLS_PER_THREAD : CELLS_PER_THREAD_ONE_BY_ONE);
  return threading.fallback ? std::min(threading.threads, usable_cpus()) : threading.threads;
}

// Passes alarms on and counts them.
struct CountingAlarm final : FrictionAlarm {
  explicit CountingAlarm(FrictionAlarm& a) : to(a) {}
  void raise(const ModelState& s, int I, int J, double FRIC) override {
    ++raised;
    to.raise(s, I, J, FRIC);
  }
  FrictionAlarm& to;
  int raised = 0;
};

}  // namespace

const char* kernel_path_name(KernelPath path) {
  return kernels(path).name;
}

bool kernel_path_available(KernelPath path) {
  return path != KernelPath::avx2 || has_avx2();
}

KernelPath default_kernel_path() {
  return *chosen_path();
}

void set_default_kernel_path(KernelPath path) {
  *chosen_path() = path;
}

Dynamics::Dynamics(const ModelState& s, KernelPath path, Threading threading, PlanForm form)
    : path_(path),
      flooding_(s.SCHEME == Scheme::flooding),
      kernels_(&kernels(path)),
      watch_(threading.fallback, 1) {
  int threads = 1;
  if (flooding_) {
    flooding_work_ = std::make_unique<FloodingWork>(s);
    flooding_kernels_ = &flooding_kernels(path, s.NX);
    // Of the plan, the flooding step takes the terms of the eddy viscosity.
    if (path != KernelPath::scalar && s.VISCOSITY) plan_ = build_sweep_plan(s, form);
    flooding_point_statuses(s, *flooding_work_);  // those of the start, for the first step
    const long cells = static_cast<long>(s.NX - 3) * (s.NY - 3);
    Threading one_by_one = threading;  // run_steps makes a flooding run's steps one by one
    one_by_one.batched = false;
    threads = run_threads(one_by_one, cells);
  }
  if (planned()) {
    plan_ = build_sweep_plan(s, form);
    kept_.u_terms.assign(plan_.u.chunks.size() * LANES, 0.0);
    kept_.v_terms.assign(plan_.v.chunks.size() * LANES, 0.0);
    threads = run_threads(threading, wet_cells(plan_));
  }
  make_team(s.NX, s.NY, threads);
  watch_ = ThreadWatch(threading.fallback, this->threads());
}

// The team of `threads` threads, none for one thread or for rows too few
// for two blocks of two: the flooding scheme's blocks as even as they go,
// those of the fixed scheme balanced by the work of the plan.
void Dynamics::make_team(int NX, int NY, int threads) {
  team_.reset();
  flooding_team_.reset();
  const int blocks = std::min(threads, (NY - 3) / MIN_BLOCK_ROWS);
  if (blocks < 2) return;
  if (planned()) {
    team_ = std::make_unique<ThreadedStep>(plan_, NX, NY, blocks);
  } else if (flooding_ && path_ != KernelPath::scalar) {
    flooding_rows_.clear();
    for (int b = 0; b <= blocks; ++b) flooding_rows_.push_back(2 + (NY - 3) * b / blocks);
    flooding_team_ = std::make_unique<ThreadTeam>(blocks);
    flooding_progress_ = std::make_unique<Progress[]>(static_cast<std::size_t>(blocks));
    flooding_uniform_.assign(static_cast<std::size_t>(blocks), 1);
    flooding_times_ = std::make_unique<BlockTimes>(static_cast<std::size_t>(blocks));
    flooding_row_work_.assign(static_cast<std::size_t>(NY - 3), 1.0);
  }
}

// After a timed step: the team the watch asks for, or one thread for good.
void Dynamics::follow_watch(const ModelState& s) {
  if (watch_.threads() != threads()) make_team(s.NX, s.NY, watch_.threads());
}

Dynamics::~Dynamics() = default;
Dynamics::Dynamics(Dynamics&&) noexcept = default;

int Dynamics::threads() const {
  if (flooding_team_) return flooding_team_->size();
  return team_ ? team_->threads() : 1;
}

void Dynamics::one_thread() {
  team_.reset();
  flooding_team_.reset();
}

void Dynamics::forcing_changed(const ModelState&) {
  kept_.steady = kept_.u_kept = kept_.v_kept = false;
  stale_terms_ = planned();
}

void Dynamics::potential_changed(const ModelState&) {
  stale_terms_ = planned();
}

void Dynamics::refresh_terms(const ModelState& s) {
  if (!stale_terms_) return;
  refresh_pressure_terms(plan_, s);
  stale_terms_ = false;
}

void Dynamics::step(ModelState& s, FrictionAlarm& alarm) {
  if (flooding_) {
    flooding_step_with_tasks(s);
  } else if (!team_) {
    serial_step(s, alarm);
  } else if (!watch_.watching()) {
    threaded_step(s, alarm);
  } else {
    watched_step(s, alarm);
  }
}

ThreadTeam* Dynamics::flooding_team() const {
  if (watch_.watching() && watch_.mode() == ThreadWatch::Mode::timing_one_thread) return nullptr;
  return flooding_team_.get();
}

// As the fixed scheme's threaded step is watched: the flooding scheme has
// no friction alarm, so every step is timed.
void Dynamics::flooding_step_with_tasks(ModelState& s) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  flooding_step(s);
  if (!flooding_team_ || !watch_.watching()) return;
  watch_.add(std::chrono::duration<double>(Clock::now() - start).count());
  follow_watch(s);
}

void Dynamics::tasks_before(ModelState& s) {
  for (const RowTask& task : tasks_.before) task(s, model_seconds(s), s.RAMP, 1, s.NY);
}

void Dynamics::tasks_after(const ModelState& s) {
  for (const AfterStepTask& task : tasks_.after) task(s, s.U, s.V, model_seconds(s), 1, s.NY);
}

void Dynamics::serial_step(ModelState& s, FrictionAlarm& alarm) {
  if (const int tile = tile_rows(s.NX, s.NY - 3); tile < s.NY - 3) {
    tiled_sweeps(s, alarm, tile);
  } else {
    tasks_before(s);
    wind_stress(s);
    sea_level(s);
    u_momentum(s, alarm);
    v_momentum(s);
    eddy_viscosity(s);
  }
  tasks_after(s);
}

void Dynamics::tiled_sweeps(ModelState& s, FrictionAlarm& alarm, int tile) {
  // The wind stress as wind_stress() makes it, the terms as refresh_terms():
  // by tiles, the first from row 1 and the last to row NY (rows 0 and NY + 1
  // hold no terms).
  const bool pass = wind_pass_due(), terms = stale_terms_;
  if (pass && planned()) kept_.u_kept = kept_.v_kept = false;
  struct Phases {
    ModelState& s;
    const SweepKernels &k, &eddy_k;
    SweepView sea, u, v, eddy;
    const StepTasks& tasks;
    SweepPlan& plan;
    bool pass, by_pairs, terms;
    double t;
    int low(int j0) const { return j0 == 2 ? 1 : j0; }
    int high(int j1) const { return j1 == s.NY - 2 ? s.NY : j1; }
    void forcing(int j0, int j1) {
      uniform =
          forcing_rows(tasks, s, t, s.RAMP, pass, by_pairs, terms ? &plan : nullptr, low(j0), high(j1)) &&
          uniform;
    }
    void sea_level(int j0, int j1) { k.sea_level(sea, j0, j1); }
    void u_sweep(int j0, int j1) {
      k.u_momentum(u, j0, j1);
      u_edge_copies(s, j0, j1);
    }
    void v_sweep(int j0, int j1) {
      if (terms) refresh_v_terms(plan, s, low(j0), high(j1));
      k.v_momentum(v, std::max(j0, 3), j1);
      v_edge_copies(s, j0, j1);
    }
    VorticityRows& vort;
    Field* seen;
    bool uniform = true;  // of the wind-stress passes so far
    void hold_vorticity(int from, int to) { vort.hold(from, to); }
    void vorticity(int j0, int j1) { vort.vorticity(eddy_k, eddy, j0, j1, seen); }
    void viscosity(int j0, int j1) { vort.viscosity(eddy_k, eddy, j0, j1); }
    void sea_made() {}
    void wait_below_sea() {}
    void momentum_made() {}
    void wait_momentum() {}
  } phases{s,
           *kernels_,
           eddy_kernels(s),
           state_view(s, plan_),
           momentum_view(s, plan_, plan_.u, kept_.u_terms, kept_.u_kept),
           momentum_view(s, plan_, plan_.v, kept_.v_terms, kept_.v_kept),
           state_view(s, plan_),
           tasks_,
           plan_,
           pass,
           planned(),
           terms,
           model_seconds(s),
           vort_rows_,
           vort_seen_ ? &s.VORT : nullptr};
  vort_rows_.start(s.VORT.shape(), s.NX, s.NY, 2, s.NY - 2, tile);
  phases.sea.sea_ops = plan_.sea_ops.data();
  phases.sea.sea_row = plan_.sea_row.data();
  phases.u.alarm = &alarm;
  // The new velocities are read before the commit.
  phases.eddy.U = s.UNEW.data();
  phases.eddy.V = s.VNEW.data();
  view_viscosity_terms(phases.eddy, plan_);
  run_row_tiles(phases, {2, s.NY - 2, false, false, s.NY}, tile);
  if (pass && planned()) kept_.steady = phases.uniform;
  stale_terms_ = false;
  kept_.u_kept = kept_.v_kept = kept_.steady;
  commit(s);
}

// The flooding scheme: the tasks before the step and the wind stress (not
// made again while the wind is steady, as on the planned paths), sea level,
// U and V with their edge copies, the commit by copy, the eddy viscosity
// and the tasks after the step.
//
// Across threads, each block of rows makes every pass in turn, in one
// round of the team a step. Before a pass it waits only for the blocks
// beside it to have made the passes whose rows next to its own it reads,
// or which read its rows before it overwrites them (the passes' headers
// say which rows each reads): so each pass sees what one thread would, and
// every thread count gives the bytes of one. The forcing and the tasks
// after take rows 1 and NY with the first and the last block.
void Dynamics::flooding_step(ModelState& s) {
  FloodingWork& w = *flooding_work_;
  const FloodingKernels& k = *flooding_kernels_;
  const FloodingView f = flooding_view(state_view(s, plan_), s, w);
  SweepView eddy = state_view(s, plan_);
  view_viscosity_terms(eddy, plan_);
  const SweepKernels& viscosity = eddy_kernels(s);
  const bool wind_pass = !kept_.steady;
  const double t = model_seconds(s);
  const auto edge_rows = [&](int j0, int j1) {
    return std::pair{j0 == 2 ? 1 : j0, j1 == s.NY - 2 ? s.NY : j1};
  };
  enum Pass {
    forcing,
    fluxes,
    shares,
    limits,
    update,
    statuses,
    momentum,
    commit,
    vorticity,
    eddy_viscosity,
    after
  };
  // uniform: whether the wind stress of the rows started from a uniform wind.
  const auto pass = [&](Pass n, int j0, int j1, char& uniform) {
    switch (n) {
      case forcing: {
        const auto [a, z] = edge_rows(j0, j1);
        // The blocks' flags share a cache line: each is written only when it changes.
        if (const char u = forcing_rows(tasks_, s, t, s.RAMP, wind_pass, false, nullptr, a, z) ? 1 : 0;
            uniform != u)
          uniform = u;
        return;
      }
      case fluxes:
        return k.fluxes(f, j0, j1);
      case shares:
        return k.shares(f, j0, j1);  // A: QV of the row above
      case limits:
        return k.limits(f, j0, j1);  // B: SHARE of the row below, and its QV read
      case update:
        return k.update(f, j0, j1);  // A: the limited QV of the row above
      case statuses:
        return k.statuses(f, j0, j1);  // B: ETA of the row below
      case momentum:                   // both: the statuses either side
        k.u_momentum(f, j0, j1);
        u_edge_copies(s, j0, j1);
        k.v_momentum(f, j0, j1);
        return v_edge_copies(s, j0, j1);
      case commit:
        return commit_rows_by_copy(s, j0, j1);  // both: U, V read by their sweeps
      case vorticity:
        return viscosity.vorticity(eddy, j0, j1);  // both: the new U, V
      case eddy_viscosity:
        return viscosity.viscosity(eddy, j0, j1);  // both: VORT
      case after: {                                // both: the new state either side
        const auto [a, z] = edge_rows(j0, j1);
        for (const AfterStepTask& task : tasks_.after) task(s, s.U, s.V, t, a, z);
        return;
      }
    }
  };
  // The passes of this step, and the neighbours each waits for: the block
  // below (B), above (A) or both, to have made the pass before it. The
  // fluxes read the elevations of the rows either side, which the tasks
  // before (a boundary tide) set.
  enum Wait { none, below, above, both };
  Pass order[after + 1];
  Wait waits[after + 1];
  int passes = 0;
  const auto add = [&](Pass n, Wait wait) {
    order[passes] = n;
    waits[passes++] = wait;
  };
  if (wind_pass || !tasks_.before.empty()) add(forcing, none);
  add(fluxes, tasks_.before.empty() ? none : both);
  add(shares, above);
  add(limits, below);
  add(update, above);
  add(statuses, below);
  add(momentum, both);
  add(commit, both);
  if (s.VISCOSITY) {
    add(vorticity, both);
    add(eddy_viscosity, both);
  }
  if (!tasks_.after.empty()) add(after, both);
  ThreadTeam* const team = flooding_team();
  if (!team) {
    char uniform = 1;
    for (int n = 0; n < passes; ++n) pass(order[n], 2, s.NY - 2, uniform);
    if (wind_pass) kept_.steady = uniform != 0;
    return;
  }
  const int blocks = team->size();
  const std::uint32_t stage = 16 * team->round() + 16;  // that of the round about to run
  BlockTimes& times = *flooding_times_;
  auto job = [&](int m) {
    const auto b = static_cast<std::size_t>(m);
    times.start(b);
    for (int n = 0; n < passes; ++n) {
      const Wait wait = waits[n];
      if (m > 0 && (wait == below || wait == both)) times.wait(b, flooding_progress_[b - 1], stage + n);
      if (m + 1 < blocks && (wait == above || wait == both))
        times.wait(b, flooding_progress_[b + 1], stage + n);
      pass(order[n], flooding_rows_[b], flooding_rows_[b + 1] - 1, flooding_uniform_[b]);
      flooding_progress_[b].advance_to(stage + n + 1);
    }
    times.stop(b);
  };
  team->run(job);
  // The plan gives no cost of a flooding row (dry land costs less than the
  // sea, by how much depends on the path), so the blocks start even by rows
  // and move by their measured times.
  times.measured(flooding_rows_, flooding_row_work_);
  if (wind_pass)
    kept_.steady =
        std::all_of(flooding_uniform_.begin(), flooding_uniform_.end(), [](char u) { return u != 0; });
}

StepViews Dynamics::step_views(ModelState& s) {
  const bool wind_pass = !kept_.steady;
  if (wind_pass) kept_.u_kept = kept_.v_kept = false;
  StepViews views{};
  views.sea = state_view(s, plan_);
  views.sea.sea_ops = plan_.sea_ops.data();
  views.sea.sea_row = plan_.sea_row.data();
  views.u = momentum_view(s, plan_, plan_.u, kept_.u_terms, kept_.u_kept);
  views.v = momentum_view(s, plan_, plan_.v, kept_.v_terms, kept_.v_kept);
  views.eddy = state_view(s, plan_);
  views.eddy.U = s.UNEW.data();
  views.eddy.V = s.VNEW.data();
  view_viscosity_terms(views.eddy, plan_);
  views.kernels = kernels_;
  views.eddy_kernels = &eddy_kernels(s);
  views.plan = &plan_;
  views.terms = stale_terms_;
  views.wind_pass = wind_pass;
  views.tasks = &tasks_;
  return views;
}

void Dynamics::kept_after(const StepViews& views) {
  stale_terms_ = false;
  if (views.wind_pass) kept_.steady = team_->uniform_wind();
  kept_.u_kept = kept_.v_kept = kept_.steady;
}

bool Dynamics::threaded_step(ModelState& s, FrictionAlarm& alarm) {
  const StepViews views = step_views(s);
  team_->run(s, views);
  kept_after(views);
  const bool quiet = !team_->report_alarms(s, alarm);
  commit_by_exchange(s);
  return quiet;
}

void Dynamics::tasks_change(const ModelState& s) {
  if (tasks_.forcing)
    forcing_changed(s);
  else if (tasks_.potential)
    potential_changed(s);
}

bool Dynamics::batched() const {
  return team_ && !stale_terms_ && (!watch_.watching() || watch_.mode() == ThreadWatch::Mode::threads);
}

bool Dynamics::batch(ModelState& s, int steps, double ramp_seconds, FrictionAlarm& alarm) {
  tasks_change(s);  // the views then ask for the pass and the terms in every step
  const StepViews views = step_views(s);
  team_->run_batch(s, views, steps, ramp_seconds);
  kept_after(views);
  if (steps % 2 == 1) commit_by_exchange(s);
  s.NSTEP += steps;
  s.RAMP = forcing_ramp(model_seconds(s), ramp_seconds);
  return !team_->report_alarms(s, alarm);
}

void Dynamics::run_steps(ModelState& s, int steps, double ramp_seconds, FrictionAlarm& alarm) {
  using Clock = std::chrono::steady_clock;
  struct Seen {
    bool& seen;
    ~Seen() { seen = true; }
  } const last_seen{vort_seen_};
  while (steps > 0) {
    const int n = std::min(steps, BATCH_STEPS);
    if (n < 2 || !batched()) {
      advance_clock(s);
      s.RAMP = forcing_ramp(model_seconds(s), ramp_seconds);
      tasks_change(s);
      vort_seen_ = steps == 1;
      step(s, alarm);
      --steps;
      continue;
    }
    const auto start = Clock::now();
    const bool quiet = batch(s, n, ramp_seconds, alarm);
    steps -= n;
    if (!watch_.watching()) continue;
    if (quiet) watch_.add(std::chrono::duration<double>(Clock::now() - start).count(), n);
    follow_watch(s);
  }
}

void Dynamics::watched_step(ModelState& s, FrictionAlarm& alarm) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  bool quiet;
  if (watch_.mode() == ThreadWatch::Mode::timing_one_thread) {
    CountingAlarm counted(alarm);
    serial_step(s, counted);
    quiet = counted.raised == 0;
  } else {
    quiet = threaded_step(s, alarm);
  }
  if (quiet) watch_.add(std::chrono::duration<double>(Clock::now() - start).count());
  follow_watch(s);
}

// The planned paths skip the pass while the wind is steady.
void Dynamics::wind_stress(ModelState& s) {
  if (!wind_pass_due()) return;
  const bool uniform = form_wind_stress_rows(s, 1, s.NY - 1, planned());
  if (!planned()) return;
  kept_.steady = uniform;
  kept_.u_kept = kept_.v_kept = false;
}

void Dynamics::sea_level(ModelState& s) {
  refresh_terms(s);
  SweepView v = state_view(s, plan_);
  v.sea_ops = plan_.sea_ops.data();
  v.sea_row = plan_.sea_row.data();
  kernels_->sea_level(v, 2, s.NY - 2);
}

void Dynamics::u_momentum(ModelState& s, FrictionAlarm& alarm) {
  SweepView v = momentum_view(s, plan_, plan_.u, kept_.u_terms, kept_.u_kept);
  v.alarm = &alarm;
  kernels_->u_momentum(v, 2, s.NY - 2);
  kept_.u_kept = kept_.steady;
  u_edge_copies(s, 2, s.NY - 2);
}

void Dynamics::v_momentum(ModelState& s) {
  SweepView v = momentum_view(s, plan_, plan_.v, kept_.v_terms, kept_.v_kept);
  kernels_->v_momentum(v, 3, s.NY - 2);
  kept_.v_kept = kept_.steady;
  v_edge_copies(s, 2, s.NY - 2);
  // Both momentum equations have read the old velocities; now commit.
  commit(s);
}

// By exchange on the planned paths, by the scheme's own copy on the scalar
// path: the same values (dynamics/v_momentum.cpp).
void Dynamics::commit(ModelState& s) const {
  if (planned())
    commit_by_exchange(s);
  else
    commit_by_copy(s);
}

// Rows shorter than a vector go by the scalar path.
const SweepKernels& Dynamics::eddy_kernels(const ModelState& s) const {
  if (!s.VISCOSITY) return NO_VISCOSITY;
  return s.NX - 3 < LANES ? SCALAR : *kernels_;
}

void Dynamics::eddy_viscosity(ModelState& s) {
  const SweepKernels& k = eddy_kernels(s);
  SweepView v = state_view(s, plan_);
  view_viscosity_terms(v, plan_);
  k.vorticity(v, 2, s.NY - 2);
  k.viscosity(v, 2, s.NY - 2);
}

}  // namespace surge
