#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <utility>

#include "basin.hpp"
#include "core/clock.hpp"
#include "dynamics/dynamics.hpp"
#include "dynamics/row_tiles.hpp"
#include "forcing/forcing.hpp"
#include "forcing/tide_boundary.hpp"
#include "forcing/tide_potential.hpp"
#include "support/fatal.hpp"

// The step across threads against the same path on one thread: the whole
// state, new time levels included, bit for bit after many steps, and the
// friction alarms in the serial order with what they report.
namespace surge {
namespace {

using testing::RecordingAlarm;
using testing::varied_case;

// Incoming waves on two sides and radiation on the other two, each way
// round: the south wave reads row 3 before the sweep reaches it, the north
// wave row NY-3 after.
struct Sides {
  const char* name;
  double AMPS, AMPN, AMPW, AMPE;
};
const Sides SIDES[] = {{"waves south and east", 0.05, 0.0, 0.0, 0.02},
                       {"waves north and west", 0.0, 0.04, 0.03, 0.0}};

std::unique_ptr<ModelState> open_case(const Sides& sides) {
  auto s = varied_case();
  s->AMPS = sides.AMPS;
  s->AMPN = sides.AMPN;
  s->AMPW = sides.AMPW;
  s->AMPE = sides.AMPE;
  s->PERN = 700.0;
  s->PERW = 800.0;
  return s;
}

// Points of several rows, far apart and side by side, whose bottom drag
// makes them raise the friction alarm, many in one step.
void add_alarms(ModelState& s) {
  for (int J : {3, 15, 16, 30, 43})
    for (int I = 10; I <= 40; I += (J == 15 ? 1 : 7)) s.CDB(I, J) = 3.0e7 + 1.0e6 * (I % 3);
}

bool same_bits(double x, double y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

void expect_same_alarms(const RecordingAlarm& serial, const RecordingAlarm& threaded) {
  ASSERT_EQ(threaded.calls.size(), serial.calls.size());
  for (std::size_t k = 0; k < serial.calls.size(); ++k) {
    const auto& a = serial.calls[k];
    const auto& b = threaded.calls[k];
    ASSERT_TRUE(a.NSTEP == b.NSTEP && a.I == b.I && a.J == b.J && same_bits(a.FRIC, b.FRIC) &&
                same_bits(a.ETA, b.ETA) && same_bits(a.U, b.U) && same_bits(a.V, b.V))
        << "alarm " << k << " at " << a.I << "," << a.J << " step " << a.NSTEP;
  }
}

TEST(Threads, WholeStateAndAlarmsMatchOneThreadAtEveryCount) {
  for (const Sides& sides : SIDES) {
    auto serial = open_case(sides);
    add_alarms(*serial);
    Dynamics serial_dynamics(*serial, default_kernel_path());
    RecordingAlarm serial_alarm;
    testing::run_steps(*serial, serial_dynamics, serial_alarm, 300);
    ASSERT_GT(serial_alarm.calls.size(), 100u);
    // Waves on the first or the last row of the sweep, radiation on the other.
    int waves[2] = {0, 0}, radiations[2] = {0, 0};
    for (const SeaOp& op : build_sweep_plan(*serial).sea_ops)
      if (op.kind != SeaOpKind::chunk && (op.J == 2 || op.J == serial->NY - 2))
        ++(op.kind == SeaOpKind::wave ? waves : radiations)[op.J == 2 ? 0 : 1];
    const bool south = sides.AMPS > 0.0;
    EXPECT_TRUE(waves[south ? 0 : 1] > 10 && radiations[south ? 1 : 0] > 10);

    for (int threads : {2, 3, 4, 8, 21, 64}) {
      SCOPED_TRACE(std::string(sides.name) + ", " + std::to_string(threads) + " threads");
      auto s = open_case(sides);
      add_alarms(*s);
      Dynamics dynamics(*s, default_kernel_path(), {threads, false});
      EXPECT_EQ(dynamics.threads(), std::min(threads, 21));  // two of the 43 rows each at least
      RecordingAlarm alarm;
      testing::run_steps(*s, dynamics, alarm, 300);
      ASSERT_EQ(testing::first_difference(*serial, *s, true), "");
      expect_same_alarms(serial_alarm, alarm);
    }
  }
}

TEST(Threads, OneThreadTakesOverAtAnyStep) {
  auto serial = open_case(SIDES[0]);
  auto s = open_case(SIDES[0]);
  Dynamics serial_dynamics(*serial, default_kernel_path());
  Dynamics dynamics(*s, default_kernel_path(), {4, false});
  RecordingAlarm alarm;
  testing::run_steps(*serial, serial_dynamics, alarm, 57);
  testing::run_steps(*s, dynamics, alarm, 31);
  dynamics.one_thread();
  EXPECT_EQ(dynamics.threads(), 1);
  testing::run_steps(*s, dynamics, alarm, 26);
  EXPECT_EQ(testing::first_difference(*serial, *s, true), "");
}

// The work a run gives the step by rows: forcing that changes every step,
// set before the phases, and a record of the new state after them, which
// reads the row above as well (as the maxima of the current speed do).
struct StepWork {
  int n = 0;
  Field record;
  StepTasks tasks() {
    const auto forcing = [](void* c, ModelState& m, double, double, int j0, int j1) {
      const int n = static_cast<StepWork*>(c)->n;
      for (int J = j0; J <= j1; ++J)
        for (int I = 1; I <= m.NX; ++I) {
          m.PA(I, J) += 2.0 * J - 1.5 * I;
          m.UW(I, J) = -4.0 + 0.1 * n;
          m.VW(I, J) = 0.05 * (I - J);
        }
    };
    const auto record = [](void* c, const ModelState& m, const Field& U, const Field& V, double, int j0,
                           int j1) {
      Field& r = static_cast<StepWork*>(c)->record;
      for (int J = j0; J <= j1; ++J)
        for (int I = 1; I < m.NX; ++I)
          r(I, J) = 0.5 * r(I, J) + m.ETA(I, J) + U(I + 1, J) - (J < m.NY ? V(I, J + 1) : 0.0);
    };
    return {{{forcing, this}}, {{record, this}}};
  }
};

// A configured run with time-varying forcing: the stress follows the file
// winds under the fixed drag law and under a capped one, a ramp scales the
// forcing, and the pressure and winds change every step, set by a task
// before the step (in the blocks when threaded); the record after the step
// sees the state after its commit in every block.
TEST(Threads, ForcingThatChangesEveryStepWithFileWindsAndARamp) {
  // The threads' plan in either form against the serial step's kept one.
  for (const DragLaw law : {DragLaw::fixed, DragLaw::garratt})
    for (const int threads : {2, 5})
      for (const PlanForm form : {PlanForm::kept, PlanForm::formed}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(law)) + ", " + std::to_string(threads) + " threads" +
                     (form == PlanForm::kept ? ", kept" : ", formed"));
        auto serial = varied_case();
        auto s = varied_case();
        Dynamics serial_dynamics(*serial, default_kernel_path(), {}, PlanForm::kept);
        Dynamics dynamics(*s, default_kernel_path(), {threads, false}, form);
        StepWork serial_work, work;
        serial_dynamics.set_tasks(serial_work.tasks());
        dynamics.set_tasks(work.tasks());
        RecordingAlarm alarm;
        for (int n = 1; n <= 60; ++n) {
          for (auto [m, d] : {std::pair{serial.get(), &serial_dynamics}, std::pair{s.get(), &dynamics}}) {
            m->WIND = WindChoice::files;
            m->DRAG = law;
            m->CDMAX = 0.0015;  // held in the stronger winds
            advance_clock(*m);
            m->RAMP = std::tanh(2.0 * n / 40.0);
            serial_work.n = work.n = n;
            d->forcing_changed(*m);
            d->step(*m, alarm);
          }
        }
        EXPECT_EQ(testing::first_difference(*serial, *s, true), "");
        int differ = 0;
        for (int J = 1; J <= s->NY; ++J)
          for (int I = 1; I <= s->NX; ++I) differ += !same_bits(work.record(I, J), serial_work.record(I, J));
        EXPECT_EQ(differ, 0);
      }
}

// Steps in batches, each block at its own step between the team's meetings,
// against single serial steps: incoming waves of each step's number, a ramp
// of each step's time, the file winds' pass in every step, a record after
// each step at its own time reading the rows either side, batches of odd
// and even lengths (which leave the new velocities in U or in UNEW), and the
// alarms in the serial order with the state of their step.
TEST(Threads, BatchesOfStepsMatchSingleSerialSteps) {
  constexpr double RAMP_SECONDS = 90.0;
  const auto recorded = [](const ModelState& m, const Field& U, const Field& V, double t, Field& r, int j0,
                           int j1) {
    for (int J = j0; J <= j1; ++J)
      for (int I = 1; I < m.NX; ++I)
        r(I, J) = 0.5 * r(I, J) + m.ETA(I, J) + U(I + 1, J) - (J < m.NY ? V(I, J + 1) : 0.0) + 1e-3 * t +
                  (J > 1 ? m.ETA(I, J - 1) : 0.0);
  };
  struct Record {
    Field r;
    decltype(recorded)* f;
  };
  const auto record_task = [](Record& rec) {
    return StepTasks{
        {},
        {{[](void* c, const ModelState& m, const Field& U, const Field& V, double t, int j0, int j1) {
            auto& rec = *static_cast<Record*>(c);
            (*rec.f)(m, U, V, t, rec.r, j0, j1);
          },
          &rec}}};
  };
  for (const Sides& sides : SIDES) {
    auto serial = open_case(sides);
    add_alarms(*serial);
    Dynamics serial_dynamics(*serial, default_kernel_path());
    Record serial_record{Field(), &recorded};
    serial_dynamics.set_tasks(record_task(serial_record));
    RecordingAlarm serial_alarm;
    for (int n = 1; n <= 300; ++n) {
      advance_clock(*serial);
      serial->RAMP = forcing_ramp(model_seconds(*serial), RAMP_SECONDS);
      serial_dynamics.step(*serial, serial_alarm);
    }
    ASSERT_GT(serial_alarm.calls.size(), 100u);
    for (const Threading threading :
         {Threading{2, false}, Threading{3, false}, Threading{8, true}, Threading{21, false}}) {
      SCOPED_TRACE(std::string(sides.name) + ", " + std::to_string(threading.threads) + " threads");
      auto s = open_case(sides);
      add_alarms(*s);
      Dynamics dynamics(*s, default_kernel_path(), threading);
      Record record{Field(), &recorded};
      dynamics.set_tasks(record_task(record));
      RecordingAlarm alarm;
      for (const int steps : {1, 130, 169}) dynamics.run_steps(*s, steps, RAMP_SECONDS, alarm);
      ASSERT_EQ(testing::first_difference(*serial, *s, true), "");
      EXPECT_TRUE(same_bits(s->RAMP, serial->RAMP));
      expect_same_alarms(serial_alarm, alarm);
      int differ = 0;
      for (int J = 1; J <= s->NY; ++J)
        for (int I = 1; I <= s->NX; ++I) differ += !same_bits(record.r(I, J), serial_record.r(I, J));
      EXPECT_EQ(differ, 0);
    }
  }
}

// A storm that moves and deepens: new fields at every update.
struct MovingLow final : ForcingSource {
  void evaluate(double t, const ModelState& s, Field& pa, Field& uw, Field& vw) const override {
    const double x = 10.0 + 0.05 * t, y = 12.0 + 0.03 * t;
    for (int J = 1; J <= s.NY; ++J)
      for (int I = 1; I <= s.NX; ++I) {
        const double r2 = (I - x) * (I - x) + (J - y) * (J - y);
        pa(I, J) = PAMB - (3000.0 + 2.0 * t) * std::exp(-r2 / 120.0);
        uw(I, J) = -(J - y) * std::exp(-r2 / 300.0) * 3.0 + 0.01 * t;
        vw(I, J) = (I - x) * std::exp(-r2 / 300.0) * 3.0;
      }
  }
  bool steady() const override { return false; }
};

// The changing forcing of a configured run, set by the tasks before each
// step: the blend of the source's levels, the boundary tide and the
// equilibrium tide.
struct ChangingForcing {
  static constexpr double UPDATE = 23.0, RAMP_SECONDS = 60.0;
  MovingLow low;
  ForcingLevels levels;
  BoundaryTide tide;
  TidePotential potential{9.5e8, true};
  explicit ChangingForcing(const ModelState& s)
      : levels(low, UPDATE, 400.0, s.H.shape()),
        tide("side,constituent,amplitude_m,phase_deg\nwest,M2,0.3,30\nsouth,K1,0.2,60\n", "test", s, 9.5e8,
             true) {}
  StepTasks tasks() {
    StepTasks t;
    t.before = {{[](void* c, ModelState& m, double t, double, int j0, int j1) {
                   static_cast<ChangingForcing*>(c)->levels.blend_rows(m, t, j0, j1);
                 },
                 this},
                {[](void* c, ModelState& m, double t, double ramp, int j0, int j1) {
                   static_cast<ChangingForcing*>(c)->tide.set_rows(m, t, ramp, j0, j1);
                 },
                 this},
                {[](void* c, ModelState& m, double t, double, int j0, int j1) {
                   static_cast<ChangingForcing*>(c)->potential.set_rows(m, t, j0, j1);
                 },
                 this}};
    t.forcing = t.potential = true;
    return t;
  }
  // One step alone, its levels prepared first; with around, the tasks of
  // around made here over the whole grid before and after it.
  void step(ModelState& m, Dynamics& d, FrictionAlarm& alarm, const StepTasks* around = nullptr) {
    advance_clock(m);
    const double t = model_seconds(m);
    m.RAMP = forcing_ramp(t, RAMP_SECONDS);
    levels.prepare(t, m);
    d.forcing_changed(m);
    if (around)
      for (const RowTask& task : around->before) task(m, t, m.RAMP, 1, m.NY);
    d.step(m, alarm);
    if (around)
      for (const AfterStepTask& task : around->after) task(m, m.U, m.V, t, 1, m.NY);
  }
};

std::unique_ptr<ModelState> changing_case() {
  auto s = open_case(SIDES[0]);
  add_alarms(*s);
  s->OPEN_LEVEL = true;
  s->POTENTIAL = true;
  s->WIND = WindChoice::files;
  return s;
}

// Steps in batches between the updates of the forcing and stops every 50
// steps (batches of odd and even lengths), the blend's weight, the boundary
// tide, the equilibrium tide and the ramp of each step's own time, against
// single serial steps; the first step of each update interval alone, as
// the run's loop makes it. In blocks of one tile, and in tiles of 3 rows,
// each made after the forcing of its own rows, as on large grids.
struct ForcedTiles {
  explicit ForcedTiles(int rows) { force_tile_rows(rows); }
  ~ForcedTiles() { force_tile_rows(0); }
};

TEST(Threads, BatchesWithForcingThatChangesMatchSingleSerialSteps) {
  constexpr int STEPS = 300, STOP = 50;
  auto serial = changing_case();
  Dynamics serial_dynamics(*serial, default_kernel_path());
  ChangingForcing serial_forcing(*serial);
  serial_dynamics.set_tasks(serial_forcing.tasks());
  RecordingAlarm serial_alarm;
  for (int n = 1; n <= STEPS; ++n) serial_forcing.step(*serial, serial_dynamics, serial_alarm);
  ASSERT_GT(serial_alarm.calls.size(), 100u);
  for (const auto& [threading, tile] : {std::pair{Threading{3, false}, 0},
                                        {Threading{8, true}, 0},
                                        {Threading{21, false}, 0},
                                        {Threading{3, false}, 3}}) {
    SCOPED_TRACE(std::to_string(threading.threads) + " threads, tiles " + std::to_string(tile));
    const ForcedTiles forced(tile);
    auto s = changing_case();
    Dynamics dynamics(*s, default_kernel_path(), threading);
    ChangingForcing forcing(*s);
    dynamics.set_tasks(forcing.tasks());
    RecordingAlarm alarm;
    int batches = 0;
    while (s->NSTEP < STEPS) {
      int n = 0;
      while (s->NSTEP > 0 && n < STOP - s->NSTEP % STOP &&
             forcing.levels.prepared_for(model_seconds(*s, s->NSTEP + n + 1)))
        ++n;
      if (n == 0) {
        forcing.step(*s, dynamics, alarm);
        continue;
      }
      dynamics.run_steps(*s, n, ChangingForcing::RAMP_SECONDS, alarm);
      batches += n > 1;
    }
    EXPECT_GT(batches, 10);
    ASSERT_EQ(testing::first_difference(*serial, *s, true), "");
    for (Field ModelState::*f : {&ModelState::ETAB, &ModelState::ETQ})
      EXPECT_EQ(std::memcmp((*s.*f).data(), (*serial.*f).data(), (*s.*f).shape().slots() * sizeof(double)),
                0);
    EXPECT_TRUE(same_bits(s->RAMP, serial->RAMP));
    expect_same_alarms(serial_alarm, alarm);
  }
}

// The flooding scheme under forcing that changes every step (the blend of
// a moving low's levels, the boundary tide and the equilibrium tide before
// each step, a record after it that reads the rows either side), with a
// shore that floods and dries, on one thread and more: the bytes of the
// tasks made over the whole grid before and after each step.
TEST(Threads, FloodingWithForcingThatChangesMatchesTasksOverTheWholeGrid) {
  constexpr int STEPS = 120;
  struct Run {
    std::unique_ptr<ModelState> s = testing::varied_flooding(true);
    ChangingForcing forcing{*s};
    StepWork work;
    Dynamics dynamics;
    RecordingAlarm alarm;
    // threads 0: one thread, the tasks made here around each step.
    explicit Run(int threads) : dynamics(*s, default_kernel_path(), Threading{std::max(threads, 1), false}) {
      StepTasks t = forcing.tasks();
      t.after = work.tasks().after;
      if (threads > 0) dynamics.set_tasks(t);
      for (int n = 1; n <= STEPS; ++n) forcing.step(*s, dynamics, alarm, threads > 0 ? nullptr : &t);
    }
  };
  const Run whole(0);
  for (const int threads : {1, 3, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const Run run(threads);
    EXPECT_EQ(run.dynamics.threads(), threads);
    ASSERT_EQ(testing::first_difference(*whole.s, *run.s, true), "");
    EXPECT_EQ(std::memcmp(run.work.record.data(), whole.work.record.data(),
                          whole.work.record.shape().slots() * sizeof(double)),
              0);
  }
}

// Tiles of a few rows in the serial step and in every block against whole
// rows at once, on every kernel path: blocks of one tile and of many, a
// last tile shorter than the others, the edge rows of a block made early
// (sea level) and late (viscosity). First steps whose forcing changes, set
// by a task before the step, then batches of steady steps, with a record
// after every step that reads the rows either side. With the friction
// alarms, in the serial order; without them, the state stays finite, so
// that the state and the record are compared on numbers (those of a run
// with the alarms end in NaN, which compare equal).
TEST(Threads, TilesOfRowsMatchWholeRows) {
  struct Run {
    std::unique_ptr<ModelState> s = open_case(SIDES[1]);
    StepWork work;
    RecordingAlarm alarm;
    Run(KernelPath path, Threading threading, bool alarms, PlanForm form = PlanForm::kept)
        : dynamics(init(*s, alarms), path, threading, form) {}
    static ModelState& init(ModelState& m, bool alarms) {
      if (alarms) add_alarms(m);
      m.WIND = WindChoice::files;
      return m;
    }
    Dynamics dynamics;
    void go() {
      dynamics.set_tasks(work.tasks());
      for (int n = 1; n <= 40; ++n) {
        advance_clock(*s);
        s->RAMP = std::tanh(n / 20.0);
        work.n = n;
        dynamics.forcing_changed(*s);
        dynamics.step(*s, alarm);
      }
      dynamics.set_tasks({{}, work.tasks().after});
      for (const int steps : {1, 61, 64}) dynamics.run_steps(*s, steps, 0.0, alarm);
    }
  };
  for (const KernelPath path : {KernelPath::scalar, KernelPath::sse2, KernelPath::avx2})
    for (const bool alarms : {true, false}) {
      if (!kernel_path_available(path)) continue;
      Run whole(path, Threading{1, false}, alarms);
      whole.go();
      if (alarms) {
        ASSERT_GT(whole.alarm.calls.size(), 50u);
      } else {
        ASSERT_TRUE(whole.alarm.calls.empty());
        for (int J = 1; J <= whole.s->NY; ++J)
          for (int I = 1; I < whole.s->NX; ++I)
            ASSERT_TRUE(std::isfinite(whole.work.record(I, J)) && std::isfinite(whole.s->ETA(I, J)))
                << I << "," << J;
      }
      for (const int tile : {2, 3, 5}) {
        const ForcedTiles forced(tile);
        for (const int threads : {1, 3, 8}) {
          if (path == KernelPath::scalar && threads > 1) continue;  // the scalar path runs on one thread
          // The plan's terms formed in the sweeps, as on large grids, with tiles of 3 rows.
          const PlanForm form = tile == 3 ? PlanForm::formed : PlanForm::kept;
          SCOPED_TRACE(std::string(kernel_path_name(path)) + ", " + std::to_string(tile) + " rows a tile, " +
                       std::to_string(threads) + " threads" + (alarms ? ", alarms" : ""));
          Run tiled(path, Threading{threads, false}, alarms, form);
          tiled.go();
          ASSERT_EQ(testing::first_difference(*whole.s, *tiled.s, true), "");
          expect_same_alarms(whole.alarm, tiled.alarm);
          int differ = 0;
          for (int J = 1; J <= whole.s->NY; ++J)
            for (int I = 1; I <= whole.s->NX; ++I)
              differ += !same_bits(whole.work.record(I, J), tiled.work.record(I, J));
          EXPECT_EQ(differ, 0);
        }
      }
    }
}

// In tiles of few rows the vorticity lives in scratch that moves along
// with the tiles, and VORT is written only by the steps seen after them:
// after every step and batch it is that of the last step, here in a run
// that stays finite (the alarms' runs end in NaN, which would hide it).
TEST(Threads, VorticityOfTheLastStepAfterStepsAndBatchesInSmallTiles) {
  constexpr double RAMP_SECONDS = 60.0;
  for (const int tile : {2, 3}) {
    for (const int threads : {1, 3, 8}) {
      SCOPED_TRACE(std::to_string(tile) + " rows a tile, " + std::to_string(threads) + " threads");
      auto whole = open_case(SIDES[1]);
      auto tiled = open_case(SIDES[1]);
      Dynamics whole_dynamics(*whole, default_kernel_path(), {1, false});
      Dynamics tiled_dynamics(*tiled, default_kernel_path(), {threads, false});
      RecordingAlarm alarm;
      for (const int steps : {1, 2, 9, 64, 1, 5}) {
        whole_dynamics.run_steps(*whole, steps, RAMP_SECONDS, alarm);
        {
          const ForcedTiles forced(tile);
          tiled_dynamics.run_steps(*tiled, steps, RAMP_SECONDS, alarm);
        }
        ASSERT_EQ(testing::first_difference(*whole, *tiled, true), "") << "after " << steps << " steps";
      }
      ASSERT_TRUE(std::isfinite(whole->VORT(20, 20)) && whole->VORT(20, 20) != 0.0);
      EXPECT_TRUE(alarm.calls.empty());
    }
  }
}

TEST(Threads, RowBlocksCoverTheSweepInBalancedBlocksOfTwoRowsAtLeast) {
  auto s = varied_case();
  const SweepPlan plan = build_sweep_plan(*s);
  const int NX = s->NX, NY = s->NY;
  for (int blocks = 1; blocks <= 30; ++blocks) {
    SCOPED_TRACE(blocks);
    const std::vector<int> first = row_blocks(plan, NX, NY, blocks);
    ASSERT_EQ(static_cast<int>(first.size()) - 1, std::min(blocks, (NY - 3) / 2));
    EXPECT_EQ(first.front(), 2);
    EXPECT_EQ(first.back(), NY - 1);
    for (std::size_t b = 0; b + 1 < first.size(); ++b) EXPECT_GE(first[b + 1] - first[b], 2);
  }
  // Balanced by the plan: a half-dry grid puts fewer wet rows in a block.
  for (int J = 25; J <= NY; ++J)
    for (int I = 1; I <= NX; ++I) s->H(I, J) = -3.0;
  const std::vector<int> half = row_blocks(build_sweep_plan(*s), NX, NY, 2);
  EXPECT_LT(half[1] - 2, NY - 1 - half[1]);  // the dry block has more rows
  EXPECT_GT(half[1], 12);
}

// Blocks moved by their times, each block's seconds a window given by the
// rows' costs (and a cost of the block's own): the blocks even out as far as
// whole rows go and then stay, noise moves nothing, and no block falls
// below two rows.
TEST(Threads, BlocksMoveTowardsEqualTimesAndSettle) {
  constexpr int NY = 46;  // rows 2..44
  constexpr int ROWS = NY - 3;
  struct Case {
    const char* what;
    int blocks;
    std::vector<double> cost;  // seconds of each row
    double block_cost;         // seconds of each block, whatever its rows
    double jitter;             // of a block's seconds, alternating by window
    std::vector<double> work;  // row_work as the plan lists it
  };
  const auto rows_of = [](double inner, int from, int to, double outer) {
    std::vector<double> v(ROWS, outer);
    for (int k = from; k <= to; ++k) v[static_cast<std::size_t>(k)] = inner;
    return v;
  };
  const std::vector<double> even(ROWS, 1.0);
  const std::vector<Case> cases{
      {"rows alike, 13 blocks of 3 and 4", 13, even, 0.0, 0.0, even},
      {"rows alike, blocks cost alike", 13, even, 2.0, 0.0, even},
      {"the first ten rows three times dearer", 4, rows_of(3.0, 0, 9, 1.0), 0.0, 0.0, even},
      {"dearer rows the plan did not see, blocks cost alike", 8, rows_of(2.5, 20, 30, 1.0), 1.0, 0.0, even},
      {"the plan's land rows cost as much as the sea", 5, even, 0.0, 0.0, rows_of(0.2, 0, 20, 1.0)},
      {"a noisy block: two windows alike before a move", 6, rows_of(1.3, 0, 6, 1.0), 0.0, 0.2, even},
      {"the dearest rows in blocks of two", 8, rows_of(40.0, 0, 5, 1.0), 0.0, 0.0, even},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Blocks of equal work as row_blocks makes them.
    std::vector<int> first{2};
    double total_work = 0.0;
    for (double w : c.work) total_work += w;
    for (int k = 0, b = 1; k < ROWS && b < c.blocks; ++k) {
      double before = 0.0;
      for (int j = 0; j < k; ++j) before += c.work[static_cast<std::size_t>(j)];
      if (before >= total_work * b / c.blocks && k - (first.back() - 2) >= 2 &&
          ROWS - k >= 2 * (c.blocks - b)) {
        first.push_back(2 + k);
        ++b;
      }
    }
    first.push_back(NY - 1);
    ASSERT_EQ(static_cast<int>(first.size()) - 1, c.blocks);
    const auto times = [&](const std::vector<int>& f, int window) {
      std::vector<double> t(static_cast<std::size_t>(c.blocks), c.block_cost);
      for (std::size_t b = 0; b + 1 < f.size(); ++b) {
        for (int J = f[b]; J < f[b + 1]; ++J) t[b] += c.cost[static_cast<std::size_t>(J - 2)];
        if ((b + static_cast<std::size_t>(window)) % 2 == 0) t[b] *= 1.0 + c.jitter;
      }
      return t;
    };
    const auto slowest = [&](const std::vector<int>& f) {
      const std::vector<double> t = times(f, 1);
      return *std::max_element(t.begin(), t.end());
    };
    const double at_start = slowest(first);
    std::vector<signed char> lean(first.size() - 2, 0);
    int last_move = -1;
    for (int window = 0; window < 200; ++window) {
      const std::vector<int> before = first;
      if (rebalance_rows(first, times(first, window), c.work, lean)) last_move = window;
      if (window == 0) {
        EXPECT_EQ(first, before);  // one window asks, the next moves
      }
      for (std::size_t b = 0; b + 1 < first.size(); ++b) ASSERT_GE(first[b + 1] - first[b], 2) << window;
    }
    EXPECT_EQ(first.front(), 2);
    EXPECT_EQ(first.back(), NY - 1);
    EXPECT_LT(last_move, 60) << "still moving";
    // As even as whole rows allow: the slowest block no slower than the
    // mean and a row's cost (or two of the dearest rows), or than at the start.
    double total = 0.0, dearest = 0.0;
    for (const double t : times(first, 1)) total += t;
    for (int J = 2; J < NY - 1; ++J) dearest = std::max(dearest, c.cost[static_cast<std::size_t>(J - 2)]);
    EXPECT_LE(slowest(first),
              std::min(at_start, std::max(total / c.blocks * (1.0 + c.jitter) + dearest, 2 * dearest)));
  }

  // Times within the noise move nothing, however long.
  const std::vector<double> even_rows(40, 1.0);
  std::vector<int> first{2, 12, 22, 32, 42};
  std::vector<signed char> lean(3, 0);
  const std::vector<int> start = first;
  for (int window = 0; window < 50; ++window) {
    const double d = (window % 2 == 0 ? 0.9 : -0.8) * BALANCE_NOISE;
    EXPECT_FALSE(rebalance_rows(first, {10.0 * (1 + d), 10.0, 10.0 * (1 - d), 10.0}, even_rows, lean));
  }
  EXPECT_EQ(first, start);
}

// Blocks that move between batches and steps, a block's seconds said to be
// those of its rows with the first rows far dearer: the whole state, the
// alarms in the serial order and a record after every step as on one
// thread, on tiles of two rows and whole blocks.
std::vector<std::vector<int>> seen_blocks;
void dear_first_rows(std::vector<double>& seconds, const std::vector<int>& first) {
  if (seen_blocks.empty() || seen_blocks.back() != first) seen_blocks.push_back(first);
  for (std::size_t b = 0; b < seconds.size(); ++b) {
    seconds[b] = 0.0;
    for (int J = first[b]; J < first[b + 1]; ++J) seconds[b] += (J < 14 ? 4e-4 : 1e-4);
  }
}

TEST(Threads, BlocksMovedByTheirTimesMatchOneThread) {
  struct Hooked {
    Hooked() { hook_block_times(dear_first_rows); }
    ~Hooked() {
      hook_block_times(nullptr);
      force_tile_rows(0);
    }
  } hooked;
  auto serial = open_case(SIDES[0]);
  add_alarms(*serial);
  Dynamics serial_dynamics(*serial, default_kernel_path());
  StepWork serial_work;
  serial_dynamics.set_tasks({{}, serial_work.tasks().after});
  RecordingAlarm serial_alarm;
  serial_dynamics.run_steps(*serial, 700, 0.0, serial_alarm);
  for (const int tile : {0, 2}) {
    force_tile_rows(tile);
    for (const int threads : {3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, tiles of " + std::to_string(tile));
      seen_blocks.clear();
      auto s = open_case(SIDES[0]);
      add_alarms(*s);
      Dynamics dynamics(*s, default_kernel_path(), {threads, false});
      StepWork work;
      dynamics.set_tasks({{}, work.tasks().after});
      RecordingAlarm alarm;
      for (const int steps : {1, 1, 1, 130, 1, 1, 169, 1, 395}) dynamics.run_steps(*s, steps, 0.0, alarm);
      ASSERT_EQ(testing::first_difference(*serial, *s, true), "");
      expect_same_alarms(serial_alarm, alarm);
      int differ = 0;
      for (int J = 1; J <= s->NY; ++J)
        for (int I = 1; I <= s->NX; ++I) differ += !same_bits(work.record(I, J), serial_work.record(I, J));
      EXPECT_EQ(differ, 0);
      // The first block gave rows up, to about the even share of its dear
      // rows (6.6 rows on 3 threads, 2.5 on 8).
      ASSERT_GE(seen_blocks.size(), 3u);
      EXPECT_GT(seen_blocks.front()[1], seen_blocks.back()[1]);
      EXPECT_LE(seen_blocks.back()[1] - 2, threads == 3 ? 7 : 3);
    }
  }
}

// The flooding scheme's blocks move by their times too: its varied case,
// the first rows dear, on 3 and 8 threads against one.
TEST(Threads, FloodingBlocksMovedByTheirTimesMatchOneThread) {
  constexpr int STEPS = 300;
  struct Hooked {
    Hooked() { hook_block_times(dear_first_rows); }
    ~Hooked() { hook_block_times(nullptr); }
  } hooked;
  auto serial = testing::varied_flooding(true);
  Dynamics serial_dynamics(*serial, default_kernel_path());
  RecordingAlarm alarm;
  testing::run_steps(*serial, serial_dynamics, alarm, STEPS);
  for (const int threads : {3, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    seen_blocks.clear();
    auto s = testing::varied_flooding(true);
    Dynamics dynamics(*s, default_kernel_path(), {threads, false});
    testing::run_steps(*s, dynamics, alarm, STEPS);
    ASSERT_EQ(testing::first_difference(*serial, *s, true), "");
    ASSERT_GE(seen_blocks.size(), 3u);
    EXPECT_GT(seen_blocks.front()[1], seen_blocks.back()[1]);
  }
}

TEST(Threads, CountFromSettingAndDefault) {
  EXPECT_EQ(thread_setting("1"), 1);
  EXPECT_EQ(thread_setting("12"), 12);
  EXPECT_EQ(thread_setting("1024"), 1024);
  EXPECT_EQ(thread_setting(nullptr), AUTOMATIC_THREADS);
  EXPECT_EQ(thread_setting(""), AUTOMATIC_THREADS);
  for (const char* bad : {"0", "-2", "1025", "4x", " 4", "four", "99999999999"})
    EXPECT_EQ(
        testing::fatal_text([&] { thread_setting(bad); }),
        std::string("SURGE_THREADS: expected a whole number of threads from 1 to 1024, got \"") + bad + "\"")
        << bad;

  struct Case {
    long wet_cells;
    int cpus, threads;
  };
  const Case cases[] = {
      {2400, 1, 1},     {2400, 2, 1},    // below three processors, one
      {2400, 3, 3},     {2400, 15, 13},  // about the example
      {250000, 64, 64}, {300, 15, 1},    // a large grid, a small one
      {0, 8, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(default_threads(c.wet_cells, c.cpus), c.threads) << c.wet_cells << " cells on " << c.cpus;
  EXPECT_EQ(default_threads(2400, 15, CELLS_PER_THREAD_ONE_BY_ONE), 8);  // steps one by one: larger blocks

  // The automatic count of a Dynamics follows its plan: the varied case has
  // wet cells for several threads where processors allow; a basin of land
  // has none.
  auto varied = varied_case();
  const long cells = wet_cells(build_sweep_plan(*varied));
  EXPECT_GT(cells, 1500);
  EXPECT_EQ(Dynamics(*varied, default_kernel_path(), {AUTOMATIC_THREADS}).threads(), default_threads(cells));
  auto land = testing::flat_basin(-3.0);
  EXPECT_EQ(Dynamics(*land, default_kernel_path(), {AUTOMATIC_THREADS}).threads(), 1);

  // A count asked for takes no more threads than processors while the watch
  // is on; without it (the tests of the blocks), the count asked for.
  const int cpus = usable_cpus();
  const auto threads = [&](Threading t) { return Dynamics(*varied, default_kernel_path(), t).threads(); };
  EXPECT_EQ(threads({cpus + 5, true}), threads({cpus, false}));
  EXPECT_GT(threads({cpus + 5, false}), threads({cpus, false}));
}

TEST(Threads, WatchStepsTheTeamDownWhenThreadsLoseFarBehindOneThread) {
  using Mode = ThreadWatch::Mode;
  // Steps of 20 us on one thread; windows of 10 ms of threaded steps.
  const auto time_one_thread = [](ThreadWatch& w) {
    for (int k = 0; k < 1000 && w.mode() == Mode::timing_one_thread; ++k) w.add(20e-6);
  };
  const auto window = [](ThreadWatch& w, double step) {
    for (int k = 0, n = static_cast<int>(1e-2 / step) + 1; k < n && w.mode() == Mode::threads; ++k)
      w.add(step);
  };
  // The threads after the windows (timed in order, one thread timed first).
  struct Case {
    const char* what;
    int threads;
    std::vector<double> windows;  // us a step
    int after;
    Mode mode;
  };
  const auto windows = [](std::initializer_list<std::pair<int, double>> runs) {
    std::vector<double> us;
    for (auto [n, step] : runs) us.insert(us.end(), static_cast<std::size_t>(n), step);
    return us;
  };
  std::vector<double> noisy;  // never three slow in a row
  for (int k = 0; k < 99; ++k) noisy.push_back(k % 3 == 2 ? 15.0 : 60.0);
  // 1.3 times one thread: slow once warmed up (eight windows); 1.6 times: a
  // processor taken, slow beyond the warm-up's margin.
  const std::vector<Case> cases{
      {"slow after the warm-up: half the team", 13, windows({{11, 26.0}}), 7, Mode::threads},
      {"two slow windows are not enough", 13, windows({{10, 26.0}}), 13, Mode::threads},
      {"a processor taken: half at once", 8, windows({{3, 32.0}}), 4, Mode::threads},
      {"the smaller team too slow as well", 8, windows({{6, 32.0}}), 2, Mode::threads},
      {"a team of three goes to two", 3, windows({{3, 32.0}}), 2, Mode::threads},
      {"a team of two goes to one thread", 2, windows({{3, 32.0}}), 1, Mode::one_thread},
      {"the smaller team warms up again", 8, windows({{3, 32.0}, {8, 26.0}}), 4, Mode::threads},
      {"noisy windows keep the team", 2, noisy, 2, Mode::threads},
      // Faster than one thread but above half its time: after 8 + 16
      // windows the half team is tried for as many, once.
      {"a faster half team is kept", 8, windows({{24, 12.0}, {24, 11.0}, {40, 5.0}}), 4, Mode::threads},
      {"a half team no faster: back", 8, windows({{24, 12.0}, {24, 12.0}}), 8, Mode::threads},
      {"a half team too slow: back", 8, windows({{24, 12.0}, {3, 32.0}}), 8, Mode::threads},
      {"a team under half of one thread is not tried", 8, windows({{48, 9.0}}), 8, Mode::threads},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ThreadWatch w(true, c.threads);
    time_one_thread(w);
    ASSERT_EQ(w.mode(), Mode::threads);
    for (double us : c.windows) window(w, us * 1e-6);
    EXPECT_EQ(w.threads(), c.after);
    EXPECT_EQ(w.mode(), c.mode);
  }

  // A large grid's steps (80 ms on one thread, batches of 64 steps of 50
  // ms): one thread is timed in two steps, and a half team is tried after a
  // batch of warm-up and one measured, not after 8 + 16 batches.
  ThreadWatch large(true, 13);
  large.add(0.08);
  large.add(0.08);
  ASSERT_EQ(large.mode(), Mode::threads);
  large.add(64 * 50e-3, 64);
  EXPECT_EQ(large.threads(), 13);
  large.add(64 * 50e-3, 64);
  EXPECT_EQ(large.threads(), 7);
  large.add(64 * 60e-3, 64);
  large.add(64 * 60e-3, 64);
  EXPECT_EQ(large.threads(), 13);  // the half team was slower: back

  // One thread timed again after the hundredth window.
  ThreadWatch retimed(true, 2);
  time_one_thread(retimed);
  for (double us : noisy) window(retimed, us * 1e-6);
  window(retimed, 15e-6);
  EXPECT_EQ(retimed.mode(), Mode::timing_one_thread);
  EXPECT_EQ(retimed.threads(), 2);

  ThreadWatch off(false, 13);
  EXPECT_EQ(off.mode(), Mode::threads);
  EXPECT_FALSE(off.watching());
}

}  // namespace
}  // namespace surge
