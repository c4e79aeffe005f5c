#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/field.hpp"
#include "core/friction_alarm.hpp"
#include "dynamics/row_tasks.hpp"
#include "dynamics/row_tiles.hpp"
#include "dynamics/sweep_view.hpp"
#include "dynamics/thread_team.hpp"

// The step across threads, by blocks of rows: one more loop layer over the
// kernels of a planned path. Which point of a step reads what another point
// writes decides the blocks and the waits:
//
//   sea level  row J reads no other row's new elevation, except the
//              incoming waves of rows 2 and NY-2, which read rows 3 and NY-3
//              in place: every block has at least two rows, so those pairs
//              share a block
//   U sweep    row J reads the new ETA of row J only, and AH of row J+1
//   V sweep    row J reads the new ETA of rows J and J-1
//   viscosity  VORT of row J reads the new U and V of rows J and J-1, AH of
//              row J the VORT of rows J-1..J+1
//   edge copies  of a block's own rows; rows 1 and NY-1 with the first and
//              the last block
//
//   forcing    the wind-stress pass and the run's tasks before the step
//              (the blend of the forcing) read and write a cell's own row;
//              the pressure terms of the U sweep and the sea level read the
//              pressure of their own row, those of the V sweep of row J-1
//   after      the run's tasks after the step read the new state of their
//              rows and of the rows either side
//
// So each block makes the phases of its rows in tiles
// (dynamics/row_tiles.hpp): with a block above, the forcing and the sea
// level of its last row first, and says so (the block above reads them in
// its first V sweep); then tile after tile the forcing (the tasks before
// the step, the wind-stress pass and the pressure terms of the tile's rows
// where they are to be made; rows 1 and NY with the first and the last
// block), the sea level, the U sweep, the V sweep (the first
// waits for the block below to have said so), the vorticity and, a row
// behind, the viscosity; and says that it has made its velocities. It
// waits for both neighbours to have made theirs and makes the rows left:
// the vorticity of the row either side and of its first row (they read
// the neighbours' new velocities), the viscosity of its first two rows and
// its last (they read that vorticity; the block below still reads the old
// AH of the first). Then the tasks after the step, and it says that it is
// done with the step. A block of one tile (every block of a grid whose
// rows fit in the cache) makes each phase over all its rows in turn, in
// the same order. The vorticity of the row either side of a block is made
// by the block itself, into scratch of its own (VorticityRows), so that no
// block waits for another's vorticity; the block copies the vorticity of
// its own rows into VORT in the last step of a run or a batch only, as
// nothing reads it between steps.
//
// A batch of steps brings the team together only at its start and its end.
// A block goes on to its next step once both neighbours are done with the
// step before: its sea level overwrites the ETA that their V sweep and tasks
// after the step read, its U sweep reads the AH of the block above, and its
// tasks before the step and its pressure terms overwrite the forcing of its
// rows that their pressure terms read. A
// block is thus at most one step ahead of its neighbours, and the velocities
// of a step, which the step after next overwrites, stay for them to read.
// U and UNEW (V and VNEW) exchange roles from step to step as the commit
// would exchange them, each block by the parity of its own step.
namespace surge {

struct SweepPlan;

// The work before a step's phases on the cell rows j0..j1, each row on its
// own: the run's tasks before the step at model time t with its ramp, the
// wind-stress pass when wind_pass (two points at a time with by_pairs,
// form_wind_stress_rows), and the pressure terms of the U sweep and the sea
// level of terms when given (refresh_u_and_sea_terms; those of the V sweep,
// which read the row below, go with its sweep). Returns whether the pass
// started from a uniform wind, true when there was none.
bool forcing_rows(const StepTasks& tasks, ModelState& s, double t, double ramp, bool wind_pass, bool by_pairs,
                  SweepPlan* terms, int j0, int j1);

// The views and kernels of one step, and the work around its phases. The
// eddy view and the tasks after the step read the new velocities from UNEW
// and VNEW: the commit comes after the team is done.
struct StepViews {
  SweepView sea, u, v, eddy;         // of a batch: those of its first step
  const SweepKernels* kernels;       // sea level, momentum
  const SweepKernels* eddy_kernels;  // vorticity, viscosity
  SweepPlan* plan;                   // its pressure terms formed anew when `terms`
  bool terms;
  bool wind_pass;  // the wind-stress pass is made
  const StepTasks* tasks;
};

// The work the plan lists in each of rows 2..NY-2 (rows 2 + k), in units
// of about a half chunk of a momentum sweep: a sea-level operation, or a
// run of the viscosity passes, costs about that.
std::vector<double> row_work(const SweepPlan& plan, int NX, int NY);

// The rows 2..NY-2 in `blocks` contiguous blocks of at least
// MIN_BLOCK_ROWS rows each (fewer blocks when there are not enough rows),
// balanced by row_work. Returns the first row of each block, then NY-1.
// Two rows: the incoming waves of rows 2 and NY-2 read rows 3 and NY-3 in
// place, and a block of more than one tile has more than two rows
// (dynamics/row_tiles.hpp).
inline constexpr int MIN_BLOCK_ROWS = 2;
std::vector<int> row_blocks(const SweepPlan& plan, int NX, int NY, int blocks);

// The blocks `first` (as row_blocks gives them) moved towards equal times,
// given each block's own seconds over a window of steps (its waits left
// out) and row_work. Nothing moves while the slowest block is within
// BALANCE_NOISE of the mean. Otherwise each block's seconds are shared out
// over its rows by their work, and each boundary whose place of equal
// times (a fraction of a row from the measured costs) is BALANCE_ROWS rows
// away or more moves towards it by whole rows, as many as leave it less
// than BALANCE_ROWS short of the place and no more than a quarter row past
// it (at most one in 16 of the shrinking block's rows, at least one),
// keeping every block at MIN_BLOCK_ROWS at least; and only when the window
// before asked the same of the boundary: lean holds per boundary what the
// last window asked (+1 up, -1 down, 0 nothing). A boundary within
// BALANCE_ROWS of its place stays, so that blocks of whole rows settle
// instead of trading a row to and fro. Returns whether any boundary moved.
inline constexpr double BALANCE_NOISE = 0.05;
inline constexpr double BALANCE_ROWS = 0.75;
bool rebalance_rows(std::vector<int>& first, const std::vector<double>& seconds,
                    const std::vector<double>& work, std::vector<signed char>& lean);

// For tests: called after every job of a team's blocks (a threaded step or
// batch, a flooding step) with each block's own seconds in it, as measured,
// and the blocks it ran on, before the seconds are added to the window; it
// may replace them. nullptr goes back to the times as measured.
using BlockTimesHook = void (*)(std::vector<double>& seconds, const std::vector<int>& first);
void hook_block_times(BlockTimesHook hook);

// Each block's own time in a job of a team, its waits for its neighbours
// left out, and the blocks moved towards equal times by them: once the mean
// block's time in the window reaches WINDOW_SECONDS, rebalance_rows moves
// the boundaries and the window starts again. Each block's clock is
// written by its own thread only, and read between jobs.
class BlockTimes {
 public:
  explicit BlockTimes(std::size_t blocks);
  // The job of block b starts (stops).
  void start(std::size_t b) {
    clock_[b].waited = {};
    clock_[b].start = Clock::now();
  }
  void stop(std::size_t b) { clock_[b].took = Clock::now() - clock_[b].start; }
  // Block b waits for p to reach value, the wait timed.
  void wait(std::size_t b, const Progress& p, std::uint32_t value);
  // After a job: each block's own time added to the window, and the blocks
  // `first` (as row_blocks gives them) rebalanced by `work` once it is full.
  void measured(std::vector<int>& first, const std::vector<double>& work);
  // The blocks were formed anew: the window and the leans emptied.
  void reset();

 private:
  static constexpr double WINDOW_SECONDS = 2e-3;
  using Clock = std::chrono::steady_clock;
  struct alignas(64) BlockClock {
    Clock::time_point start;
    Clock::duration took{}, waited{};
  };
  std::unique_ptr<BlockClock[]> clock_;
  std::vector<double> job_;        // per block: its own seconds in the last job
  std::vector<double> window_;     // per block: its own seconds in the window so far
  double window_seconds_ = 0.0;    // the mean block's
  std::vector<signed char> lean_;  // per boundary: what the last window asked (rebalance_rows)
};

class ThreadedStep {
 public:
  ThreadedStep(const SweepPlan& plan, int NX, int NY, int threads);

  int threads() const { return team_.size(); }

  // The plan has changed: balance the blocks anew.
  void balance(const SweepPlan& plan);
  // The first row of each block, then NY-1: row_blocks' blocks at first,
  // rebalanced between batches by their measured times (rebalance_rows).
  const std::vector<int>& blocks() const { return first_row_; }

  // The sea level, both momentum sweeps with their edge copies, and the
  // eddy viscosity from the new velocities. Friction alarms are kept for
  // report_alarms.
  void run(ModelState& s, const StepViews& views);
  // The steps s.NSTEP + 1 .. s.NSTEP + steps in one batch, each with the
  // ramp of its own time (forcing_ramp) and the tasks before it at that
  // time; the wind-stress pass and the pressure terms, when the views ask
  // for them, are made in every step. The velocities of the last step
  // are in UNEW and VNEW if steps is odd, else in U and V; s.NSTEP and
  // s.RAMP are left to the caller.
  void run_batch(ModelState& s, const StepViews& views, int steps, double ramp_seconds);

  // Raises the alarms of the last run or batch on alarm in the order of the
  // serial sweeps, step after step, row after row and I within a row; false
  // if there were none. Each is raised with the state it reports, that of
  // its step's U sweep: the step number, the step's ETA and the velocities
  // of its start at the point.
  bool report_alarms(ModelState& s, FrictionAlarm& alarm);

  // Whether the wind-stress pass of the last run started from the uniform
  // wind in every block (form_wind_stress).
  bool uniform_wind() const;

 private:
  // The alarms one block's U sweep raises, in its sweep order.
  struct AlarmLog final : FrictionAlarm {
    struct Raised {
      int step, I, J;
      double FRIC, ETA, U, V;
    };
    std::vector<Raised> raised;
    // The step being swept and the velocities of its start.
    int step = 0;
    const Field *U = nullptr, *V = nullptr;
    void raise(const ModelState& s, int I, int J, double FRIC) override;
  };

  // Block m waits for block `on` to reach stage, the wait timed.
  void wait(std::size_t m, std::size_t on, std::uint32_t stage) { times_.wait(m, stage_[on], stage); }

  void block(int b);
  // Step k of the job on the rows of block b.
  void block_step(int b, int k);

  int NX_, NY_;
  std::vector<int> first_row_;
  std::vector<double> work_;  // row_work
  ThreadTeam team_;
  // Per block, with n the steps run before: 3n + 1 sea level made, + 2 V
  // sweep made, + 3 done.
  std::unique_ptr<Progress[]> stage_;
  std::uint32_t steps_ = 0;
  std::vector<AlarmLog> alarms_;
  FieldShape shape_;
  std::vector<VorticityRows> vort_;  // per block: the vorticity of its rows and one either side
  std::vector<char> uniform_;        // per block: what its wind-stress pass returned
  BlockTimes times_;

  // The step or the batch being run.
  ModelState* s_ = nullptr;
  const StepViews* views_ = nullptr;
  int first_step_ = 0, job_steps_ = 1;
  bool own_ramp_ = false;  // each step's RAMP from ramp_seconds_, else that of the views
  double ramp_seconds_ = 0.0;
};

// Whether the threads pay on the machine as it is. It times whole steps,
// steady wind or not, with the run's tasks around their phases: steps on one
// thread (a millisecond of them, once the idle workers, which yield for a
// millisecond before they sleep, have gone to sleep, so that the one thread
// has a processor of its own), then the threaded steps in windows of at
// least WINDOW (a batch of a large grid's steps is one longer window), and
// times one thread again after
// every RETIME windows, as a step's cost drifts with the flow. A threaded
// window more than SLOWER times as slow as one thread means that the
// threads wait far longer than they work (with n threads, each works about
// 1/n of a step): another process has taken a processor the team needs.
// Three such windows in a row and the run goes on with a team of about half
// as many threads, timed against one thread in the same way (warm-up
// included: its workers are new), and so on down; a team of two that is too
// slow gives one thread for good. A team can also be slower than a smaller
// one while still faster than one thread (the moving storm on 13 processors
// with a few busy: 13 threads 0.6 to 0.8 of one thread's time, 8 threads
// 0.4), so after one thread was timed, the team's mean step over MEASURED
// windows, when above TRY_HALF_ABOVE of one thread's, is compared with that
// of a team of half as many (after its
// warm-up), once, and the faster goes on: the team shrinks while that pays,
// and comes back to the size before when the smaller one was not faster.
// Steps with friction alarms, whose time is the user's, are not timed.
class ThreadWatch {
 public:
  enum class Mode { timing_one_thread, threads, one_thread };

  ThreadWatch(bool watching, int threads)
      : mode_(watching ? Mode::timing_one_thread : Mode::threads), watching_(watching), threads_(threads) {}

  Mode mode() const { return mode_; }
  bool watching() const { return watching_; }
  // The threads the coming steps are to take: fewer than the team's once it
  // was too slow, 1 in Mode::one_thread.
  int threads() const { return threads_; }
  // A timed step, or batch of steps, made in the present mode.
  void add(double seconds, int steps = 1);

 private:
  static constexpr double SLOWER = 1.2;
  static constexpr int RETIME = 100;
  static constexpr double SETTLE = 3e-3;  // seconds of one thread left untimed
  static constexpr double WINDOW = 1e-2;  // seconds of threaded steps a window takes at least
  // The first WARMUP threaded windows after one thread was timed are slow
  // only beyond WARMUP_SLOWER: the workers, asleep meanwhile, and their idle
  // processors take up to that long to run at speed again (the example at
  // the start of a run on 8 to 13 idle processors: now and then 20 us a step
  // for five windows, 1.22 times the 16.5 us of one thread, and 7 us once
  // under way), where a processor taken by another process costs more (two
  // threads on two processors, one of them busy: 1.6 times one thread).
  static constexpr int WARMUP = 8;
  static constexpr double WARMUP_SLOWER = 1.5;
  static constexpr int MEASURED = 16;
  // Only a team slower than this share of one thread is tried against half
  // as many: the moving storm's 13 threads on processors partly busy (0.6 to
  // 0.8 of one thread) are, the example's 13 on idle ones (0.4) are not,
  // where trying 7 for as long as 13 was measured cost a tenth of the run.
  static constexpr double TRY_HALF_ABOVE = 0.5;

  // A team's mean seconds a step, once measured: once in every RETIME
  // windows a team of more than two is tried against one of half as many,
  // and the faster is kept.
  void compare_teams(double per_step);
  void new_team(int threads);
  // The team after one of threads_: about half as many (13, 7, 4, 2).
  int half_team() const { return (threads_ + 1) / 2; }

  Mode mode_;
  bool watching_;
  int threads_;
  int windows_ = 0;  // threaded windows since one thread was timed
  int units_ = 0;    // their length in WINDOWs
  // The present team: its windows, and the seconds a step of the MEASURED
  // after its warm-up.
  int team_windows_ = 0, team_measured_ = 0;
  double team_seconds_ = 0.0;
  bool tried_ = false;        // a half team tried since one thread was timed
  int larger_ = 0;            // while a half team is tried: the team before
  double larger_step_ = 0.0;  // and its seconds a step
  bool settled_ = false;
  int steps_ = 0;
  double seconds_ = 0.0;
  double one_thread_ = 0.0;  // seconds per step on one thread
  int slow_windows_ = 0;
};

// The thread count of a run unless SURGE_THREADS sets it: one below three
// usable processors (a second thread would share a processor with whatever
// else runs), otherwise one per processor up to one per CELLS_PER_THREAD
// wet cells of the sea-level sweep, so that every thread has work enough to
// pay for its waits: CELLS_PER_THREAD for steps in batches (the example's
// 2537 cells: 8 threads took 0.81 s, 13 threads 0.68 s, on 13 idle
// processors), CELLS_PER_THREAD_ONE_BY_ONE for steps made one by one (a
// nested run's, the flooding scheme's), which bring the team together twice
// a step (the moving storm with one-second steps, when its steps went one
// by one: 2.06 s on 8 threads, 2.33 s on 13).
inline constexpr int CELLS_PER_THREAD = 180;
inline constexpr int CELLS_PER_THREAD_ONE_BY_ONE = 300;
int default_threads(long wet_cells, int cpus = usable_cpus(), int cells_per_thread = CELLS_PER_THREAD);
long wet_cells(const SweepPlan& plan);

// The thread count from the text of SURGE_THREADS: AUTOMATIC_THREADS (the
// default, chosen by Dynamics from its plan) when it is unset (null) or
// empty, else a whole number from 1 to MAX_THREADS; anything else is a
// FatalError naming the variable.
inline constexpr int AUTOMATIC_THREADS = 0;
inline constexpr int MAX_THREADS = 1024;
int thread_setting(const char* text);

}  // namespace surge
