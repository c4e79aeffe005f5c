#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

#include "basin.hpp"
#include "core/constants.hpp"
#include "dynamics/dynamics.hpp"
#include "dynamics/row_tiles.hpp"
#include "dynamics/static_fields.hpp"
#include "dynamics/sweep_plan.hpp"

// The planned paths, with their plan in either form (its terms kept or
// formed in the sweeps), their shortcuts (the steady wind, the kept wind
// terms, the viscosity floor, the exchange of U and UNEW) and either
// instruction set, against the scalar path, the loops as the scheme writes
// them: the whole state must agree bit for bit after many steps of a varied
// case.
namespace surge {
namespace {

using testing::RecordingAlarm;
using testing::varied_case;

// The first difference between the state a of the scalar path and b of a
// planned one, or "" when they are identical. The scalar path commits by
// copying, so after its step UNEW and VNEW are U and V again, element for
// element (checked here); the planned paths exchange the fields and their
// UNEW and VNEW hold the velocities of the step before, which the next step
// overwrites before reading. The state is therefore every field but those
// two.
std::string first_difference(const ModelState& a, const ModelState& b) {
  for (const auto& [name, now, next] : {std::tuple{"U", &ModelState::U, &ModelState::UNEW},
                                        std::tuple{"V", &ModelState::V, &ModelState::VNEW}})
    if (std::memcmp((a.*now).data(), (a.*next).data(), sizeof(double) * (a.*now).shape().slots()) != 0)
      return std::string("scalar path: ") + name + " is not its new time level";
  return testing::first_difference(a, b, false);
}

class Equivalence : public ::testing::TestWithParam<std::tuple<KernelPath, PlanForm>> {
 protected:
  void SetUp() override {
    if (!kernel_path_available(path())) GTEST_SKIP() << "no " << kernel_path_name(path());
  }
  static KernelPath path() { return std::get<0>(GetParam()); }
  // The planned path's dynamics of s, in the plan's form at hand.
  static Dynamics planned(const ModelState& s) { return Dynamics(s, path(), {}, std::get<1>(GetParam())); }
};

TEST_P(Equivalence, WholeStateMatchesTheScalarPathStepAfterStep) {
  auto scalar = varied_case();
  auto planned = varied_case();
  Dynamics scalar_dynamics(*scalar, KernelPath::scalar), planned_dynamics = Equivalence::planned(*planned);
  RecordingAlarm scalar_alarm, planned_alarm;
  int done = 0;
  for (const int until : {1, 2, 3, 4, 50, 1500}) {
    testing::run_steps(*scalar, scalar_dynamics, scalar_alarm, until - done);
    testing::run_steps(*planned, planned_dynamics, planned_alarm, until - done);
    done = until;
    ASSERT_EQ(first_difference(*scalar, *planned), "") << "after step " << done;
  }
  // The case is lively: water moves, the waves enter, the viscosity is above
  // its floor somewhere and at the floor elsewhere.
  EXPECT_NE(planned->U(30, 20), 0.0);
  EXPECT_NE(planned->ETA(30, 2), 0.0);
  bool above = false, at_floor = false;
  for (int J = 2; J <= planned->NY - 2; ++J)
    for (int I = 2; I <= planned->NX - 2; ++I) (planned->AH(I, J) > 5.0 ? above : at_floor) = true;
  EXPECT_TRUE(above && at_floor);
}

TEST_P(Equivalence, ConfiguredSchemeMatchesTooWithFileWindsAndARamp) {
  // What a configured run changes: a longer step, another reference
  // pressure, the file winds kept for the whole run and a share of the
  // forcing that grows every step.
  const auto make = [] {
    auto s = varied_case();
    s->DT = 5.0;
    s->PAMB = 100500.0;
    s->WIND = WindChoice::files;
    return s;
  };
  auto scalar = make();
  auto planned = make();
  Dynamics scalar_dynamics(*scalar, KernelPath::scalar), planned_dynamics = Equivalence::planned(*planned);
  RecordingAlarm alarm;
  for (int n = 1; n <= 400; ++n) {
    for (auto [s, d] :
         {std::pair{scalar.get(), &scalar_dynamics}, std::pair{planned.get(), &planned_dynamics}}) {
      s->RAMP = std::tanh(2.0 * n * s->DT / 1800.0);
      testing::run_steps(*s, *d, alarm, 1);
    }
    if (n == 1 || n == 2 || n % 100 == 0) {
      ASSERT_EQ(first_difference(*scalar, *planned), "") << "after step " << n;
    }
  }
  EXPECT_EQ(planned->UW(30, 20), scalar->UW(30, 20));
  EXPECT_NE(planned->UW(30, 20), 0.0);  // the file wind, still there
}

TEST_P(Equivalence, NewForcingReachesThePlanThroughForcingChanged) {
  // Once the wind is steady and its terms kept, a new pressure and new file
  // winds must enter the planned path as they enter the scalar one.
  auto scalar = varied_case();
  auto planned = varied_case();
  Dynamics scalar_dynamics(*scalar, KernelPath::scalar), planned_dynamics = Equivalence::planned(*planned);
  RecordingAlarm alarm;
  testing::run_steps(*scalar, scalar_dynamics, alarm, 20);
  testing::run_steps(*planned, planned_dynamics, alarm, 20);
  for (ModelState* s : {scalar.get(), planned.get()})
    for (int J = 1; J <= s->NY; ++J)
      for (int I = 1; I <= s->NX; ++I) {
        s->PA(I, J) += 800.0 * std::sin(0.1 * I + 0.2 * J);
        s->UW(I, J) = 5.0;
      }
  planned_dynamics.forcing_changed(*planned);
  testing::run_steps(*scalar, scalar_dynamics, alarm, 20);
  testing::run_steps(*planned, planned_dynamics, alarm, 20);
  ASSERT_EQ(first_difference(*scalar, *planned), "");
}

TEST_P(Equivalence, FrictionAlarmsComeInTheSameOrderWithTheSameState) {
  // Neighbouring points of one row raise the alarm together, so the vector
  // sweep must stop and raise them one by one.
  auto make = [] {
    auto s = varied_case();
    for (int I = 10; I <= 40; ++I)
      for (int J : {15, 16}) s->CDB(I, J) = 3.0e7 + 1.0e6 * (I % 3);
    return s;
  };
  auto scalar = make();
  auto planned = make();
  Dynamics scalar_dynamics(*scalar, KernelPath::scalar), planned_dynamics = Equivalence::planned(*planned);
  RecordingAlarm scalar_alarm, planned_alarm;
  testing::run_steps(*scalar, scalar_dynamics, scalar_alarm, 40);
  testing::run_steps(*planned, planned_dynamics, planned_alarm, 40);
  ASSERT_EQ(first_difference(*scalar, *planned), "");
  ASSERT_FALSE(scalar_alarm.calls.empty());
  ASSERT_EQ(planned_alarm.calls.size(), scalar_alarm.calls.size());
  for (std::size_t k = 0; k < scalar_alarm.calls.size(); ++k) {
    const auto& a = scalar_alarm.calls[k];
    const auto& b = planned_alarm.calls[k];
    const auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    ASSERT_TRUE(a.NSTEP == b.NSTEP && a.I == b.I && a.J == b.J && same(a.FRIC, b.FRIC) &&
                same(a.ETA, b.ETA) && same(a.U, b.U) && same(a.V, b.V))
        << "alarm " << k << " at " << a.I << "," << a.J << " step " << a.NSTEP;
  }
}

INSTANTIATE_TEST_SUITE_P(PlannedPaths, Equivalence,
                         ::testing::Combine(::testing::Values(KernelPath::sse2, KernelPath::avx2),
                                            ::testing::Values(PlanForm::kept, PlanForm::formed)),
                         [](const auto& info) {
                           return std::string(kernel_path_name(std::get<0>(info.param))) +
                                  (std::get<1>(info.param) == PlanForm::kept ? "_kept" : "_formed");
                         });

// The formed plan on a grid whose cell sizes and latitude vary from row to
// row only reads DX, DY and FCOR by row: the state must be that of the
// scalar path and of the same plan reading the fields, bit for bit, on one
// thread (whole rows or tiles of rows) or many.
class ByRow : public ::testing::TestWithParam<KernelPath> {
 protected:
  void SetUp() override {
    if (!kernel_path_available(GetParam())) GTEST_SKIP() << "no " << kernel_path_name(GetParam());
  }
};

TEST_P(ByRow, FieldsReadByRowMatchTheFieldsAndTheScalarPath) {
  ASSERT_FALSE(build_sweep_plan(*varied_case(true), PlanForm::formed).DX_row.empty());
  struct Run {
    const char* what;
    PlanForm form;
    int threads, tile;  // tile: rows a tile, 0 as the step chooses
    std::unique_ptr<ModelState> s = varied_case(true);
    std::unique_ptr<Dynamics> d = nullptr;
    RecordingAlarm alarm{};
  };
  Run scalar{"scalar", PlanForm::kept, 1, 0};
  scalar.d = std::make_unique<Dynamics>(*scalar.s, KernelPath::scalar);
  Run runs[] = {{"by row", PlanForm::formed, 1, 0},
                {"by row, tiles of 3 rows", PlanForm::formed, 1, 3},
                {"by row, 3 threads", PlanForm::formed, 3, 0},
                {"from the fields", PlanForm::formed_from_fields, 1, 0}};
  for (Run& r : runs) r.d = std::make_unique<Dynamics>(*r.s, GetParam(), Threading{r.threads, false}, r.form);
  int done = 0;
  for (const int until : {1, 2, 50, 1000}) {
    testing::run_steps(*scalar.s, *scalar.d, scalar.alarm, until - done);
    for (Run& r : runs) {
      force_tile_rows(r.tile);
      testing::run_steps(*r.s, *r.d, r.alarm, until - done);
      force_tile_rows(0);
      ASSERT_EQ(first_difference(*scalar.s, *r.s), "") << r.what << ", after step " << until;
    }
    done = until;
  }
  EXPECT_NE(scalar.s->U(30, 20), 0.0);
}

INSTANTIATE_TEST_SUITE_P(PlannedPaths, ByRow, ::testing::Values(KernelPath::sse2, KernelPath::avx2),
                         [](const auto& info) { return std::string(kernel_path_name(info.param)); });

}  // namespace
}  // namespace surge
