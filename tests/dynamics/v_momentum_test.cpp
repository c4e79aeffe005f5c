#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "basin.hpp"
#include "core/constants.hpp"
#include "dynamics/static_fields.hpp"

namespace surge {
namespace {

using testing::flat_basin;
using testing::RecordingAlarm;

// One V momentum step (with the commit, so V holds the new values) on a basin at rest with cells of
// 1000 m in x and 500 m in y, no drag, no rotation and no viscosity unless
// the case sets them.
std::unique_ptr<ModelState> v_step(const std::function<void(ModelState&)>& setup, double depth = 10.0) {
  auto s = flat_basin(depth, 1000.0, 500.0);
  setup(*s);
  testing::v_momentum(*s);
  return s;
}

TEST(VMomentum, EachForcePushesTheWayItShould) {
  const auto around = {std::pair{10, 10}, {11, 10}, {10, 9}, {11, 9}};  // U points around V(10,10)
  const auto bump = [](ModelState& s) {
    s.V(10, 10) = 1.0;
    s.AH.fill(1, 61, 1, 45, 5.0);
  };
  const testing::PointCase cases[] = {
      {"pressure", [](ModelState& s) { s.PA(10, 10) = PAMB + 102.5; }, 10, 10, -0.0002},
      {"pressure north", [](ModelState& s) { s.PA(10, 10) = PAMB + 102.5; }, 10, 11, 0.0002},
      {"slope", [](ModelState& s) { s.ETA(10, 10) = 0.01; }, 10, 10, -0.00019620000839233397},
      // Rotation turns V the other way from U: it takes FCOR * UBAR away.
      {"coriolis",
       [&](ModelState& s) {
         s.FCOR(10, 10) = 1e-4;
         for (auto [i, j] : around) s.U(i, j) = 1.0;
       },
       10, 10, -1e-4},
      {"wind", [](ModelState& s) { s.TAUY(10, 10) = 0.002; }, 10, 10, 1e-4},
      {"friction",
       [](ModelState& s) {
         s.V(10, 10) = 0.5;
         s.CDB(10, 10) = s.CDB(10, 9) = 0.01;
       },
       10, 10, 0.49975},
      {"viscosity centre", bump, 10, 10, 0.99996},
      {"viscosity east", bump, 11, 10, 1e-5},
      {"viscosity north", bump, 10, 11, 1e-5},
      {"advection x",
       [&](ModelState& s) {
         s.V(9, 10) = 0.1;
         s.V(11, 10) = 0.3;
         for (auto [i, j] : around) s.U(i, j) = 1.0;
       },
       10, 10, -9.999999999999999e-05},
      {"advection y",
       [](ModelState& s) {
         s.V(10, 9) = 0.1;
         s.V(10, 10) = 0.5;
         s.V(10, 11) = 0.3;
       },
       10, 10, 0.4999},
  };
  for (const auto& c : cases) EXPECT_EQ(v_step(c.setup)->V(c.I, c.J), c.value) << c.what;
}

TEST(VMomentum, UniformWindWorkedValueAndItsClampInDeeperWater) {
  for (auto [depth, vnew] : {std::pair{2.5, -1.4273561170052461e-06}, {4.0, 0.0}}) {
    auto s = v_step([](ModelState& s) { s.TAUY.fill(1, 61, 1, 45, -3.5683902925131156e-06); }, depth);
    for (int J = 3; J <= s->NY - 2; ++J)
      for (int I = 2; I <= s->NX - 2; ++I)
        ASSERT_EQ(s->V(I, J), vnew) << "HM=" << depth << " at " << I << "," << J;
  }
}

TEST(VMomentum, APointIsWetFromTwoMetresOnBothSides) {
  struct Case {
    int j;  // the cell whose depth is set: 10 north of the point, 9 south
    double H;
    double VNEW;
  };
  const Case cases[] = {{9, 2.0, -0.0002}, {10, 2.0, -0.0002}, {9, 1.99, 0.0}, {10, 1.99, 0.0}};
  for (const Case& c : cases) {
    auto s = v_step([&](ModelState& s) {
      s.PA(10, 10) = PAMB + 102.5;
      s.H(10, c.j) = c.H;
      s.VNEW(10, 10) = 7.0;
    });
    EXPECT_EQ(s->V(10, 10), c.VNEW) << "H(10," << c.j << ")=" << c.H;
  }
}

TEST(Momentum, VelocitiesBelowTheClampBecomeZero) {
  for (const double x : {5e-7, -5e-7, 2e-6, 9.999999974752427e-07, -9.999999974752427e-07}) {
    auto s = flat_basin(10.0);
    s->U(20, 10) = x;
    s->V(10, 20) = x;
    RecordingAlarm alarm;
    testing::u_momentum(*s, alarm);
    testing::v_momentum(*s);
    const double want = std::abs(x) < 9e-7 ? 0.0 : x;
    EXPECT_EQ(s->U(20, 10), want) << x;
    EXPECT_EQ(s->V(10, 20), want) << x;
  }
}

TEST(VMomentum, CommitGivesTheVelocitiesOfACopyOverTheCommitRange) {
  // The planned paths' commit exchanges the fields; the scalar path's copies
  // I = 1..NX-1, J = 1..NY-1. Points no step writes (here a marker outside
  // that range, equal in both levels as after start-up) keep their value.
  auto s = flat_basin(10.0);
  const int NX = s->NX, NY = s->NY;
  for (int J = 1; J <= NY; ++J)
    for (int I = 1; I <= NX; ++I) s->PA(I, J) = PAMB + 500.0 * std::sin(0.3 * I) * std::cos(0.4 * J);
  s->U(NX, 5) = s->UNEW(NX, 5) = 7.0;
  s->V(5, NY) = s->VNEW(5, NY) = 7.0;
  auto copy = std::make_unique<ModelState>(*s);
  Dynamics planned(*s), scalar(*copy, KernelPath::scalar);
  ASSERT_NE(planned.path(), KernelPath::scalar);
  RecordingAlarm alarm;
  for (int step = 0; step < 3; ++step) {
    planned.u_momentum(*s, alarm);
    planned.v_momentum(*s);
    scalar.u_momentum(*copy, alarm);
    scalar.v_momentum(*copy);
  }
  int moving = 0;
  for (int J = 1; J <= NY; ++J)
    for (int I = 1; I <= NX; ++I) {
      ASSERT_EQ(s->U(I, J), copy->U(I, J)) << I << "," << J;
      ASSERT_EQ(s->V(I, J), copy->V(I, J)) << I << "," << J;
      moving += s->U(I, J) != 0.0;
    }
  EXPECT_GT(moving, 1000);
  EXPECT_EQ(s->U(NX, 5), 7.0);
  EXPECT_EQ(s->V(5, NY), 7.0);
  for (int J = 1; J <= NY; ++J) EXPECT_EQ(s->U(1, J), 0.0) << J;
  for (int I = 1; I <= NX; ++I) EXPECT_EQ(s->V(I, 1), 0.0) << I;
}

TEST(Momentum, TheVEquationSeesTheStartOfStepU) {
  // A pressure step across column 20 drives U(20,J) in the first step; with
  // strong rotation the V points beside it only feel that in the second.
  auto s = flat_basin(10.0);
  const int NX = s->NX, NY = s->NY;
  s->FCOR.fill(1, NX - 1, 1, NY - 1, 0.01);
  s->PA.fill(20, NX, 1, NY, PAMB + 1025.0);
  RecordingAlarm alarm;
  testing::u_momentum(*s, alarm);
  testing::v_momentum(*s);
  EXPECT_EQ(s->U(20, 10), -0.001);
  for (int J = 1; J <= NY; ++J)
    for (int I = 1; I <= NX; ++I) ASSERT_EQ(s->V(I, J), 0.0) << I << "," << J;
  testing::u_momentum(*s, alarm);
  testing::v_momentum(*s);
  // UBAR = -0.0005 on both sides of column 20: rotation turns it northward.
  EXPECT_GT(s->V(19, 10), 0.0);
  EXPECT_GT(s->V(20, 10), 0.0);
}

}  // namespace
}  // namespace surge
