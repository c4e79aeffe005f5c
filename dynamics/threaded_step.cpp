#include "dynamics/threaded_step.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/model_state.hpp"
#include "dynamics/row_tiles.hpp"
#include "dynamics/sweep_plan.hpp"
#include "dynamics/u_momentum.hpp"
#include "dynamics/v_momentum.hpp"
#include "dynamics/wind_stress.hpp"

namespace surge {

bool forcing_rows(const StepTasks& tasks, ModelState& s, double t, double ramp, bool wind_pass, bool by_pairs,
                  SweepPlan* terms, int j0, int j1) {
  for (const RowTask& task : tasks.before) task(s, t, ramp, j0, j1);
  const bool uniform = !wind_pass || form_wind_stress_rows(s, j0, j1, by_pairs);
  if (terms) refresh_u_and_sea_terms(*terms, s, j0, j1);
  return uniform;
}

std::vector<double> row_work(const SweepPlan& plan, int NX, int NY) {
  std::vector<double> work(static_cast<std::size_t>(std::max(NY - 3, 0)));
  for (std::size_t k = 0; k < work.size(); ++k) {
    const std::size_t J = 2 + k;
    const auto in_row = [J](const std::vector<std::int32_t>& row) { return row[J + 1] - row[J]; };
    work[k] =
        2.0 * (in_row(plan.u.chunk_row) + in_row(plan.v.chunk_row)) + in_row(plan.sea_row) + (NX - 3) / LANES;
  }
  return work;
}

std::vector<int> row_blocks(const SweepPlan& plan, int NX, int NY, int blocks) {
  const int rows = NY - 3;
  blocks = std::clamp(blocks, 1, std::max(1, rows / MIN_BLOCK_ROWS));
  if (blocks == 1) return {2, NY - 1};
  // The work of rows 2 .. 2+k-1.
  const std::vector<double> work = row_work(plan, NX, NY);
  std::vector<double> before(static_cast<std::size_t>(rows) + 1, 0.0);
  for (std::size_t k = 0; k < work.size(); ++k) before[k + 1] = before[k] + work[k];
  std::vector<int> first{2};
  for (int b = 1; b < blocks; ++b) {
    const double target = before.back() * b / blocks;
    int k = first.back() - 2 + MIN_BLOCK_ROWS;  // row 2 + k: the least block past the one before
    while (k < rows - MIN_BLOCK_ROWS * (blocks - b) && before[static_cast<std::size_t>(k)] < target) ++k;
    first.push_back(2 + k);
  }
  first.push_back(NY - 1);
  return first;
}

namespace {

BlockTimesHook block_times_hook = nullptr;

}  // namespace

void hook_block_times(BlockTimesHook hook) {
  block_times_hook = hook;
}

bool rebalance_rows(std::vector<int>& first, const std::vector<double>& seconds,
                    const std::vector<double>& work, std::vector<signed char>& lean) {
  const std::size_t blocks = seconds.size();
  if (blocks < 2) return false;
  double total = 0.0, slowest = 0.0;
  for (const double t : seconds) {
    total += t;
    slowest = std::max(slowest, t);
  }
  if (slowest <= (1.0 + BALANCE_NOISE) * total / static_cast<double>(blocks)) {
    std::fill(lean.begin(), lean.end(), 0);
    return false;
  }
  // The measured cost of rows 2 .. 2+k-1: each block's seconds shared out
  // over its rows by their work.
  std::vector<double> before(work.size() + 1, 0.0);
  for (std::size_t b = 0; b < blocks; ++b) {
    const auto k0 = static_cast<std::size_t>(first[b] - 2), k1 = static_cast<std::size_t>(first[b + 1] - 2);
    double planned = 0.0;
    for (std::size_t k = k0; k < k1; ++k) planned += work[k];
    for (std::size_t k = k0; k < k1; ++k)
      before[k + 1] =
          before[k] + seconds[b] * (planned > 0.0 ? work[k] / planned : 1.0 / static_cast<double>(k1 - k0));
  }
  bool moved = false;
  for (std::size_t b = 1; b < blocks; ++b) {
    // Where the boundary would even the blocks, in rows from row 2: within
    // the row k whose cost the share crosses, as far as the share goes.
    const double share = total * static_cast<double>(b) / static_cast<double>(blocks);
    std::size_t k = 0;
    while (k + 1 < work.size() && before[k + 1] < share) ++k;
    const double cost = before[k + 1] - before[k];
    const double even = static_cast<double>(k) + (cost > 0.0 ? (share - before[k]) / cost : 0.0);
    const double want = even - (first[b] - 2);
    const auto ask = static_cast<signed char>(want >= BALANCE_ROWS ? 1 : want <= -BALANCE_ROWS ? -1 : 0);
    if (ask != 0 && ask == lean[b - 1]) {
      // Rows up to the nearest whole row past the hysteresis, at most one in
      // 16 of the shrinking block's.
      const std::size_t shrinking = ask > 0 ? b : b - 1;
      const int rows = first[shrinking + 1] - first[shrinking];
      const int move = std::min({static_cast<int>(std::abs(want) + 1.0 - BALANCE_ROWS),
                                 std::max(1, rows / 16), rows - MIN_BLOCK_ROWS});
      if (move > 0) {
        first[b] += ask * move;
        moved = true;
      }
    }
    lean[b - 1] = ask;
  }
  return moved;
}

BlockTimes::BlockTimes(std::size_t blocks)
    : clock_(new BlockClock[blocks]), job_(blocks, 0.0), window_(blocks, 0.0), lean_(blocks, 0) {}

void BlockTimes::wait(std::size_t b, const Progress& p, std::uint32_t value) {
  if (p.reached(value)) return;
  const auto start = Clock::now();
  p.wait_for(value);
  clock_[b].waited += Clock::now() - start;
}

void BlockTimes::measured(std::vector<int>& first, const std::vector<double>& work) {
  for (std::size_t b = 0; b < job_.size(); ++b)
    job_[b] = std::chrono::duration<double>(clock_[b].took - clock_[b].waited).count();
  if (block_times_hook) block_times_hook(job_, first);
  double sum = 0.0;
  for (std::size_t b = 0; b < job_.size(); ++b) {
    window_[b] += job_[b];
    sum += job_[b];
  }
  window_seconds_ += sum / static_cast<double>(job_.size());
  if (window_seconds_ < WINDOW_SECONDS) return;
  rebalance_rows(first, window_, work, lean_);
  std::fill(window_.begin(), window_.end(), 0.0);
  window_seconds_ = 0.0;
}

void BlockTimes::reset() {
  std::fill(window_.begin(), window_.end(), 0.0);
  std::fill(lean_.begin(), lean_.end(), 0);
  window_seconds_ = 0.0;
}

ThreadedStep::ThreadedStep(const SweepPlan& plan, int NX, int NY, int threads)
    : NX_(NX),
      NY_(NY),
      first_row_(row_blocks(plan, NX, NY, threads)),
      work_(row_work(plan, NX, NY)),
      team_(static_cast<int>(first_row_.size()) - 1),
      stage_(new Progress[first_row_.size() - 1]),
      alarms_(first_row_.size() - 1),
      shape_(plan.shape),
      vort_(first_row_.size() - 1),
      uniform_(first_row_.size() - 1, 1),
      times_(first_row_.size() - 1) {
  for (auto& log : alarms_) log.raised.reserve(64);
}

void ThreadedStep::balance(const SweepPlan& plan) {
  first_row_ = row_blocks(plan, NX_, NY_, threads());
  work_ = row_work(plan, NX_, NY_);
  times_.reset();
}

void ThreadedStep::AlarmLog::raise(const ModelState& s, int I, int J, double FRIC) {
  raised.push_back({step, I, J, FRIC, s.ETA(I, J), (*U)(I, J), (*V)(I, J)});
}

void ThreadedStep::run(ModelState& s, const StepViews& views) {
  s_ = &s;
  views_ = &views;
  first_step_ = s.NSTEP;
  job_steps_ = 1;
  own_ramp_ = false;
  auto job = [this](int member) { block(member); };
  team_.run(job);
  ++steps_;
  times_.measured(first_row_, work_);
}

void ThreadedStep::run_batch(ModelState& s, const StepViews& views, int steps, double ramp_seconds) {
  s_ = &s;
  views_ = &views;
  first_step_ = s.NSTEP + 1;
  job_steps_ = steps;
  own_ramp_ = true;
  ramp_seconds_ = ramp_seconds;
  auto job = [this](int member) { block(member); };
  team_.run(job);
  steps_ += static_cast<std::uint32_t>(steps);
  times_.measured(first_row_, work_);
}

bool ThreadedStep::report_alarms(ModelState& s, FrictionAlarm& alarm) {
  std::vector<std::size_t> next(alarms_.size(), 0);
  bool any = false;
  for (int step = first_step_; step < first_step_ + job_steps_; ++step)
    for (std::size_t b = 0; b < alarms_.size(); ++b)
      for (const auto& raised = alarms_[b].raised; next[b] < raised.size() && raised[next[b]].step == step;) {
        const AlarmLog::Raised& r = raised[next[b]++];
        // The state of the alarm's U sweep at its point, put back after.
        const std::int32_t nstep = s.NSTEP;
        const double eta = s.ETA(r.I, r.J), u = s.U(r.I, r.J), v = s.V(r.I, r.J);
        s.NSTEP = r.step;
        s.ETA(r.I, r.J) = r.ETA;
        s.U(r.I, r.J) = r.U;
        s.V(r.I, r.J) = r.V;
        alarm.raise(s, r.I, r.J, r.FRIC);
        s.NSTEP = nstep;
        s.ETA(r.I, r.J) = eta;
        s.U(r.I, r.J) = u;
        s.V(r.I, r.J) = v;
        any = true;
      }
  for (AlarmLog& log : alarms_) log.raised.clear();
  return any;
}

bool ThreadedStep::uniform_wind() const {
  return std::all_of(uniform_.begin(), uniform_.end(), [](char u) { return u != 0; });
}

void ThreadedStep::block(int b) {
  times_.start(static_cast<std::size_t>(b));
  for (int k = 0; k < job_steps_; ++k) block_step(b, k);
  times_.stop(static_cast<std::size_t>(b));
}

namespace {

// The view of a step whose commit the step before has left undone: its
// old velocities are in UNEW and VNEW, its new ones go to U and V.
void exchange_velocities(SweepView& v) {
  std::swap(v.U, v.UNEW);
  std::swap(v.V, v.VNEW);
}

}  // namespace

void ThreadedStep::block_step(int b, int k) {
  const auto m = static_cast<std::size_t>(b);
  const int r0 = first_row_[m], r1 = first_row_[m + 1] - 1;
  const bool below = b > 0, above = b + 1 < threads();
  const std::uint32_t stage = 3 * (steps_ + static_cast<std::uint32_t>(k));
  const StepViews& v = *views_;
  ModelState& s = *s_;
  const int lo = below ? r0 : 1, hi = above ? r1 : NY_;  // the cell rows of the block
  const int n = first_step_ + k;
  const bool odd = k % 2 == 1;
  Field& UNEW = odd ? s.U : s.UNEW;
  Field& VNEW = odd ? s.V : s.VNEW;
  SweepView sea = v.sea, u = v.u, vs = v.v, eddy = v.eddy;
  if (odd) {
    exchange_velocities(sea);
    exchange_velocities(u);
    exchange_velocities(vs);
    eddy.U = u.UNEW;
    eddy.V = u.VNEW;
  }
  const double t = model_seconds(s, n);
  if (own_ramp_) sea.RAMP = u.RAMP = vs.RAMP = forcing_ramp(t, ramp_seconds_);
  sea.NSTEP = n;

  if (k > 0) {
    if (below) wait(m, m - 1, stage);
    if (above) wait(m, m + 1, stage);
  }
  AlarmLog& log = alarms_[m];
  log.step = n;
  log.U = odd ? &s.UNEW : &s.U;
  log.V = odd ? &s.VNEW : &s.V;
  u.alarm = &log;
  // Each block's scratch made by its own thread, in its own cache.
  VorticityRows& vort = vort_[m];
  const int tile = tile_rows(NX_, r1 - r0 + 1);
  vort.start(shape_, NX_, NY_, r0, r1, tile);
  Field* const seen = k + 1 == job_steps_ ? &s.VORT : nullptr;

  // The phases over the block's rows (dynamics/row_tiles.hpp); the rows of
  // the pressure terms and of the copies run to rows 1 and NY with the
  // first and the last block.
  struct Phases {
    ThreadedStep& t;
    const StepViews& v;
    ModelState& s;
    const SweepView &sea, &u, &vs;
    SweepView& eddy;
    Field &UNEW, &VNEW;
    VorticityRows& vort;
    Field* seen;
    std::size_t m;
    std::uint32_t stage;
    int r0, r1, lo, hi;
    bool below, above;

    double time;          // the step's model time
    bool uniform = true;  // of the wind-stress passes so far
    void forcing(int j0, int j1) {
      if (j0 == r0) j0 = lo;
      if (j1 == r1) j1 = hi;
      uniform =
          forcing_rows(*v.tasks, s, time, sea.RAMP, v.wind_pass, true, v.terms ? v.plan : nullptr, j0, j1) &&
          uniform;
    }
    void sea_level(int j0, int j1) { v.kernels->sea_level(sea, j0, j1); }
    void sea_made() { t.stage_[m].advance_to(stage + 1); }
    void u_sweep(int j0, int j1) {
      v.kernels->u_momentum(u, j0, j1);
      u_edge_copies_in(UNEW, s, j0, j1);
    }
    void wait_below_sea() {
      if (below) t.wait(m, m - 1, stage + 1);
    }
    void v_sweep(int j0, int j1) {
      if (v.terms) refresh_v_terms(*v.plan, s, j0 == r0 ? lo : j0, j1 == r1 ? hi : j1);
      v.kernels->v_momentum(vs, std::max(j0, 3), j1);
      v_edge_copies_in(VNEW, s, j0, j1);
    }
    void momentum_made() { t.stage_[m].advance_to(stage + 2); }
    void wait_momentum() {
      if (below) t.wait(m, m - 1, stage + 2);
      if (above) t.wait(m, m + 1, stage + 2);
    }
    void hold_vorticity(int from, int to) { vort.hold(from, to); }
    void vorticity(int j0, int j1) { vort.vorticity(*v.eddy_kernels, eddy, j0, j1, seen); }
    void viscosity(int j0, int j1) { vort.viscosity(*v.eddy_kernels, eddy, j0, j1); }
  } phases{*this, v, s, sea, u, vs, eddy, UNEW, VNEW, vort, seen, m, stage, r0, r1, lo, hi, below, above, t};
  run_row_tiles(phases, {r0, r1, below, above, NY_}, tile);
  // The blocks' flags share a cache line: each is written only when it
  // changes, so that a wind pass every step does not bounce the line.
  if (const char uniform = phases.uniform ? 1 : 0; v.wind_pass && uniform_[m] != uniform)
    uniform_[m] = uniform;

  for (const AfterStepTask& task : v.tasks->after) task(s, UNEW, VNEW, t, lo, hi);
  stage_[m].advance_to(stage + 3);
}

void ThreadWatch::add(double seconds, int steps) {
  steps_ += steps;
  seconds_ += seconds;
  const bool timing_one = mode_ == Mode::timing_one_thread;
  // A window is at least 16 steps, or at least 16 times its least time when
  // the steps are long (a large grid's): timing one thread then costs a step
  // or two, not 16. A long threaded window (a batch of a large grid's steps)
  // counts as the WINDOW-long windows it spans for the warm-up and the
  // measured steps of a team, so that trying a team takes as long in time
  // on every grid.
  const double least = timing_one ? (settled_ ? 1e-3 : SETTLE) : WINDOW;
  if (seconds_ < least || (steps_ < 16 && seconds_ < 16 * least)) return;
  const double per_step = seconds_ / steps_;
  const int units = std::max(1, static_cast<int>(seconds_ / WINDOW));
  steps_ = 0;
  seconds_ = 0.0;
  if (timing_one && !settled_) {
    settled_ = true;
    return;
  }
  settled_ = false;
  if (timing_one) {
    one_thread_ = per_step;
    mode_ = Mode::threads;
    windows_ = units_ = 0;
    return;
  }
  const bool warm = units_ >= WARMUP && team_windows_ >= WARMUP;
  slow_windows_ = per_step > (warm ? SLOWER : WARMUP_SLOWER) * one_thread_ ? slow_windows_ + 1 : 0;
  if (slow_windows_ == 3) {  // the team before a half team tried was not too slow
    new_team(larger_ > 0 ? larger_ : threads_ > 2 ? half_team() : 1);
    larger_ = 0;
    if (threads_ == 1) mode_ = Mode::one_thread;
  } else {
    team_windows_ += units;
    if (warm) {
      team_seconds_ += per_step * units;
      team_measured_ += units;
    }
    if (team_measured_ >= MEASURED) compare_teams(team_seconds_ / team_measured_);
  }
  units_ += units;
  if (mode_ == Mode::threads && ++windows_ == RETIME) {
    mode_ = Mode::timing_one_thread;
    tried_ = false;
  }
}

void ThreadWatch::compare_teams(double per_step) {
  if (larger_ > 0) {  // the half team tried: kept only if faster
    new_team(per_step < larger_step_ ? threads_ : larger_);
    larger_ = 0;
  } else if (!tried_ && threads_ > 2 && per_step > TRY_HALF_ABOVE * one_thread_) {
    tried_ = true;
    larger_ = threads_;
    larger_step_ = per_step;
    new_team(half_team());
  }
}

void ThreadWatch::new_team(int threads) {
  threads_ = threads;
  team_windows_ = team_measured_ = slow_windows_ = 0;
  team_seconds_ = 0.0;
}

int default_threads(long wet_cells, int cpus, int cells_per_thread) {
  if (cpus < 3) return 1;
  return static_cast<int>(std::clamp(wet_cells / cells_per_thread, 1L, static_cast<long>(cpus)));
}

long wet_cells(const SweepPlan& plan) {
  long n = 0;
  for (const SeaOp& op : plan.sea_ops) n += op.kind == SeaOpKind::chunk ? __builtin_popcount(op.interior) : 1;
  return n;
}

int thread_setting(const char* text) {
  if (text == nullptr || *text == '\0') return AUTOMATIC_THREADS;
  int n = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || (n = n * 10 + (*c - '0')) > MAX_THREADS) {
      n = 0;
      break;
    }
  }
  if (n < 1)
    throw FatalError("SURGE_THREADS: expected a whole number of threads from 1 to " +
                     std::to_string(MAX_THREADS) + ", got \"" + text + "\"");
  return n;
}

}  // namespace surge
