#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

#include "basin.hpp"
#include "core/constants.hpp"
#include "dynamics/static_fields.hpp"

namespace surge {
namespace {

using testing::flat_basin;
using testing::RecordingAlarm;

// One U momentum step on a 10 m basin at rest with cells of 1000 m in x and
// 500 m in y, no drag, no rotation and no viscosity unless the case sets them.
std::unique_ptr<ModelState> u_step(const std::function<void(ModelState&)>& setup,
                                   RecordingAlarm* alarm = nullptr) {
  auto s = flat_basin(10.0, 1000.0, 500.0);
  setup(*s);
  RecordingAlarm none;
  testing::u_momentum(*s, alarm ? *alarm : none);
  return s;
}

TEST(UMomentum, EachForcePushesTheWayItShould) {
  const auto bump = [](ModelState& s) {
    s.U(20, 10) = 1.0;
    s.AH.fill(1, 61, 1, 45, 5.0);
  };
  const testing::PointCase cases[] = {
      // 102.5 Pa over 1000 m of water of 1025 kg/m3, toward low pressure.
      {"pressure", [](ModelState& s) { s.PA(20, 10) = PAMB + 102.5; }, 20, 10, -0.0001},
      {"pressure east", [](ModelState& s) { s.PA(20, 10) = PAMB + 102.5; }, 21, 10, 0.0001},
      {"slope", [](ModelState& s) { s.ETA(20, 10) = 0.01; }, 20, 10, -9.810000419616699e-05},
      {"coriolis",
       [](ModelState& s) {
         s.FCOR(20, 10) = 1e-4;
         for (auto [i, j] : {std::pair{20, 10}, {19, 10}, {20, 11}, {19, 11}}) s.V(i, j) = 1.0;
       },
       20, 10, 1e-4},
      {"wind",
       [](ModelState& s) {
         s.TAUX(20, 10) = 0.002;
         s.TAUX(19, 10) = 0.0;
       },
       20, 10, 1e-4},
      {"friction",
       [](ModelState& s) {
         s.U(20, 10) = 0.5;
         s.CDB(20, 10) = s.CDB(19, 10) = 0.01;
       },
       20, 10, 0.49975},
      {"viscosity centre", bump, 20, 10, 0.99996},
      {"viscosity east", bump, 21, 10, 1e-5},
      {"viscosity north", bump, 20, 11, 1e-5},
      {"advection x",
       [](ModelState& s) {
         s.U(19, 10) = 0.1;
         s.U(20, 10) = 0.5;
         s.U(21, 10) = 0.3;
       },
       20, 10, 0.49995},
      {"advection y",
       [](ModelState& s) {
         s.U(20, 9) = 0.1;
         s.U(20, 11) = 0.3;
         for (auto [i, j] : {std::pair{20, 10}, {19, 10}, {20, 11}, {19, 11}}) s.V(i, j) = 1.0;
       },
       20, 10, -0.00019999999999999998},
  };
  for (const auto& c : cases) EXPECT_EQ(u_step(c.setup)->UNEW(c.I, c.J), c.value) << c.what;
}

TEST(UMomentum, APointIsWetFromTwoMetresOnBothSides) {
  struct Case {
    int i;  // the cell whose depth is set: 20 east of the point, 19 west
    double H;
    double UNEW;
  };
  const Case cases[] = {{19, 2.0, -0.0001}, {20, 2.0, -0.0001}, {19, 1.99, 0.0}, {20, 1.99, 0.0}};
  for (const Case& c : cases) {
    auto s = u_step([&](ModelState& s) {
      s.PA(20, 10) = PAMB + 102.5;
      s.H(c.i, 10) = c.H;
      s.UNEW(20, 10) = 7.0;
    });
    EXPECT_EQ(s->UNEW(20, 10), c.UNEW) << "H(" << c.i << ",10)=" << c.H;
  }
}

TEST(UMomentum, BasinAtRestGivesZeroEverywhere) {
  auto s = u_step([](ModelState& s) { s.UNEW.fill(1, 61, 1, 45, 7.0); });
  for (int J = 1; J <= s->NY - 1; ++J)
    for (int I = 2; I <= s->NX - 1; ++I) ASSERT_EQ(s->UNEW(I, J), 0.0) << I << "," << J;
}

TEST(UMomentum, FrictionAlarmIsOneSidedAndStrictAndTheStepFinishesWithTheSameFric) {
  struct Case {
    double CDB, U;  // FRIC = CDB * U * |U| with no V
    bool raised;
  };
  const Case cases[] = {{100000.0, 1.0, false}, {100000.5, 1.0, true}, {500000.0, -1.0, false}};
  for (const Case& c : cases) {
    RecordingAlarm alarm;
    auto s = u_step(
        [&](ModelState& s) {
          s.NSTEP = 3601;
          s.U(20, 10) = c.U;
          s.CDB(20, 10) = s.CDB(19, 10) = c.CDB;
          s.ETA(20, 10) = s.ETA(19, 10) = 0.05;
          s.V(20, 10) = 0.3;  // with V(19,10) = -0.3 the mean V at the point is 0
          s.V(19, 10) = -0.3;
          s.UNEW(20, 10) = 7.0;
        },
        &alarm);
    const double fric = c.CDB * c.U;
    ASSERT_EQ(alarm.calls.size(), c.raised ? 1u : 0u) << "FRIC=" << fric;
    EXPECT_EQ(s->UNEW(20, 10), c.U - fric / 10.0) << "FRIC=" << fric;
    if (!c.raised) continue;
    const auto& a = alarm.calls[0];
    EXPECT_EQ(std::tuple(a.NSTEP, a.I, a.J, a.FRIC), std::tuple(3601, 20, 10, 100000.5));
    EXPECT_EQ(std::tuple(a.ETA, a.U, a.V), std::tuple(0.05, 1.0, 0.3));
    EXPECT_EQ(a.UNEW, 7.0);  // raised before the new velocity is stored
  }
}

TEST(UMomentum, SeveralAlarmsComeInSweepOrder) {
  RecordingAlarm alarm;
  u_step(
      [](ModelState& s) {
        for (auto [i, j] : {std::pair{30, 5}, {10, 6}, {20, 5}}) {
          s.U(i, j) = 1.0;
          s.CDB(i, j) = s.CDB(i - 1, j) = 200000.0;
        }
      },
      &alarm);
  std::vector<std::pair<int, int>> points;
  for (const auto& a : alarm.calls) points.emplace_back(a.I, a.J);
  EXPECT_EQ(points, (std::vector<std::pair<int, int>>{{20, 5}, {30, 5}, {10, 6}}));
}

TEST(UMomentum, VelocityBelowTheClampBecomesZero) {
  for (const double u : {5e-7, -5e-7, 2e-6, 9.999999974752427e-07, -9.999999974752427e-07}) {
    auto s = u_step([&](ModelState& s) { s.U(20, 10) = u; });
    EXPECT_EQ(s->UNEW(20, 10), std::abs(u) < 9e-7 ? 0.0 : u) << u;
  }
}

}  // namespace
}  // namespace surge
