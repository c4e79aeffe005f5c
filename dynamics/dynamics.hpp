#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "core/friction_alarm.hpp"
#include "core/model_state.hpp"
#include "dynamics/row_tasks.hpp"
#include "dynamics/sweep_plan.hpp"
#include "dynamics/threaded_step.hpp"

// The time step of the scheme: wind stress, sea level, U momentum, V
// momentum with the commit, eddy viscosity, on one of three kernel paths
// that give the same bytes:
//   scalar  the loops as the scheme writes them, full ranges, nothing kept
//   sse2    the planned sweeps, four points at a time, on any x86-64
//   avx2    the same with AVX2 instructions
// The planned paths share each step out among threads by blocks of rows
// (dynamics/threaded_step.hpp), with the same bytes at any thread count;
// the scalar path always runs on one.
//
// A run of the flooding scheme (SCHEME) takes its own sweeps (the flooding
// forms stated in each phase's header, FloodingKernels) on the same three
// paths, without a plan: the scalar path point by point, sse2 two points
// at a time, avx2 four. On the planned paths they are shared among threads
// by blocks of rows, each block waiting only for its neighbours; a run
// without eddy viscosity (VISCOSITY) skips that phase and keeps AH = 0.
namespace surge {

struct FloodingWork;
struct FloodingKernels;

enum class KernelPath { scalar, sse2, avx2 };

const char* kernel_path_name(KernelPath path);
bool kernel_path_available(KernelPath path);
// The path a Dynamics takes unless told otherwise: the fastest the processor
// has, unless set_default_kernel_path chose another (as the test programs of
// each path do).
KernelPath default_kernel_path();
void set_default_kernel_path(KernelPath path);

// The wind terms the planned paths keep from one step to the next. Once a
// wind-stress pass has started from the uniform wind, every later pass
// would write the same values, so the wind is steady and the pass is not
// made again; the momentum sweeps then form the stress at their points once
// more and keep its quotient by the depth.
struct KeptWind {
  bool steady = false;
  bool u_kept = false, v_kept = false;   // u_terms (v_terms) hold the terms of the present stress
  std::vector<double> u_terms, v_terms;  // TAUXU / HM (TAUYV / HM), LANES per chunk
};

// How many threads a Dynamics shares its steps among (AUTOMATIC_THREADS:
// as many as the processors and the wet cells of its plan make worth it,
// default_threads). With `fallback` it watches whether they pay and goes on
// with fewer threads when they do not, down to one for the rest of the run
// (ThreadWatch).
// `batched`: whether the run's steps go in batches (Dynamics::run_steps),
// where smaller blocks pay than for steps made one by one.
struct Threading {
  int threads = 1;
  bool fallback = true;
  bool batched = true;
};

class Dynamics {
 public:
  // Built once the grid, the static fields and the forcing are in s. The
  // threads are clamped to what the grid's rows allow (two rows each). The
  // plan takes the form plan_form gives for `form` (the same bytes in any).
  explicit Dynamics(const ModelState& s, KernelPath path = default_kernel_path(), Threading threading = {},
                    PlanForm form = PlanForm::automatic);
  ~Dynamics();
  Dynamics(Dynamics&&) noexcept;

  // The pressure or the winds of s change before the next step (in it, by
  // a task before the step, or already): the next step derives their terms
  // anew, in place, and makes the wind-stress pass. Allocates nothing, so a
  // run whose forcing changes every step may call it every step.
  void forcing_changed(const ModelState& s);
  // The equilibrium tide ETQ of s has changed: the next step derives its
  // terms anew (the wind's stay kept).
  void potential_changed(const ModelState& s);

  // The run's work on every step besides the phases (dynamics/row_tasks.hpp),
  // done by step on every path, in the blocks of a threaded step.
  void set_tasks(StepTasks tasks) { tasks_ = std::move(tasks); }

  // One step of the scheme, after the clock: the tasks before it, the
  // phases, the tasks after it.
  void step(ModelState& s, FrictionAlarm& alarm);
  // The clock and steps of a run whose forcing stays as it is or is set by
  // the tasks before the step alone: steps steps with the ramp of
  // ramp_seconds (forcing_ramp), s.NSTEP and s.RAMP at the last at the end.
  // A threaded run makes them in batches of up to
  // BATCH_STEPS without the team meeting between steps; the friction alarms
  // of a batch are raised at its end, in the order and with the state of
  // the serial steps.
  void run_steps(ModelState& s, int steps, double ramp_seconds, FrictionAlarm& alarm);
  static constexpr int BATCH_STEPS = 64;

  // The phases of step, in its order.
  void wind_stress(ModelState& s);
  void sea_level(ModelState& s);
  void u_momentum(ModelState& s, FrictionAlarm& alarm);
  void v_momentum(ModelState& s);  // with the commit
  void eddy_viscosity(ModelState& s);

  KernelPath path() const { return path_; }
  // The threads of the coming steps: 1 on one thread, and after a fallback;
  // the watch may make the team smaller, or larger again, during a run.
  int threads() const;
  // Goes on with one thread from the next step on, as the fallback does.
  void one_thread();

 private:
  bool planned() const { return path_ != KernelPath::scalar && !flooding_; }
  // Whether a step of the fixed scheme makes the wind-stress pass: every
  // step on the scalar path, on the planned paths only while the wind is
  // not steady (the flooding step keeps its own test of kept_.steady).
  bool wind_pass_due() const { return !planned() || !kept_.steady; }
  // The team of `threads` threads, the one before ended.
  void make_team(int NX, int NY, int threads);
  // The team of the threads the watch asks for, none for one thread.
  void follow_watch(const ModelState& s);
  void flooding_step(ModelState& s);
  // The flooding team of the coming step: none while the watch times one
  // thread.
  ThreadTeam* flooding_team() const;
  // The flooding step with its tasks, timed for the watch when it watches.
  void flooding_step_with_tasks(ModelState& s);
  const SweepKernels& eddy_kernels(const ModelState& s) const;
  void serial_step(ModelState& s, FrictionAlarm& alarm);
  // The step's forcing (the tasks before it, the wind stress and the
  // pressure terms) and its phases from the sea level to the eddy viscosity
  // in tiles of rows (dynamics/row_tiles.hpp), then the commit.
  void tiled_sweeps(ModelState& s, FrictionAlarm& alarm, int tile);
  // The commit of UNEW and VNEW into U and V (dynamics/v_momentum.hpp).
  void commit(ModelState& s) const;
  // The tasks before (after) a step of the fixed scheme on one thread, over
  // all rows.
  void tasks_before(ModelState& s);
  void tasks_after(const ModelState& s);
  // What the tasks before every step change (StepTasks::forcing, potential).
  void tasks_change(const ModelState& s);
  // The pressure terms of the plan anew, when they are stale.
  void refresh_terms(const ModelState& s);
  // The views of a threaded step or batch, and what its wind pass leaves
  // kept after it.
  StepViews step_views(ModelState& s);
  void kept_after(const StepViews& views);
  // The step across the team; false if a friction alarm was raised in it.
  bool threaded_step(ModelState& s, FrictionAlarm& alarm);
  // Whether the coming steps may go in batches, and a batch of them; false
  // if a friction alarm was raised in it.
  bool batched() const;
  bool batch(ModelState& s, int steps, double ramp_seconds, FrictionAlarm& alarm);
  // The step in the watch's present mode, timed for it.
  void watched_step(ModelState& s, FrictionAlarm& alarm);

  KernelPath path_;
  bool flooding_;
  const SweepKernels* kernels_;
  std::unique_ptr<FloodingWork> flooding_work_;
  const FloodingKernels* flooding_kernels_ = nullptr;
  std::unique_ptr<ThreadTeam> flooding_team_;
  std::unique_ptr<Progress[]> flooding_progress_;  // per block: the passes it has made, 16 a round
  std::vector<int> flooding_rows_;                 // the first row of each block, then NY-1
  std::vector<char> flooding_uniform_;             // per block: its wind stress from a uniform wind
  std::unique_ptr<BlockTimes> flooding_times_;     // the blocks moved towards equal times by them
  std::vector<double> flooding_row_work_;          // rows 2..NY-2 alike, for rebalance_rows
  SweepPlan plan_;
  KeptWind kept_;
  bool stale_terms_ = false;  // the pressure terms of plan_ are to be formed anew
  StepTasks tasks_;
  // The one-thread tiles' vorticity; copied into s.VORT in steps seen after
  // them, all but those of run_steps before its last.
  VorticityRows vort_rows_;
  bool vort_seen_ = true;
  std::unique_ptr<ThreadedStep> team_;
  ThreadWatch watch_;
};

}  // namespace surge
