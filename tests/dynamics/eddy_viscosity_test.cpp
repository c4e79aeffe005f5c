#include <gtest/gtest.h>

#include "basin.hpp"

namespace surge {
namespace {

using testing::flat_basin;

// The cells that the step never writes keep AH = 0.0 however strong the flow.
void expect_edges_untouched(const ModelState& s) {
  for (int J = 1; J <= s.NY - 1; ++J) {
    EXPECT_EQ(s.AH(1, J), 0.0);
    EXPECT_EQ(s.AH(s.NX - 1, J), 0.0);
  }
  for (int I = 1; I <= s.NX - 1; ++I) {
    EXPECT_EQ(s.AH(I, 1), 0.0);
    EXPECT_EQ(s.AH(I, s.NY - 1), 0.0);
  }
}

TEST(EddyViscosity, UniformFlowGivesTheLowerLimitEverywhere) {
  auto s = flat_basin(10.0);
  const int NX = s->NX, NY = s->NY;
  s->U.fill(1, NX, 1, NY, 0.3);
  s->V.fill(1, NX, 1, NY, -0.2);
  testing::eddy_viscosity(*s);
  for (int J = 2; J <= NY - 2; ++J)
    for (int I = 2; I <= NX - 2; ++I) {
      ASSERT_EQ(s->VORT(I, J), 0.0) << I << "," << J;
      ASSERT_EQ(s->AH(I, J), 5.0) << I << "," << J;
    }
  expect_edges_untouched(*s);
}

TEST(EddyViscosity, ShearFlowRaisesTheViscosityOnlyAtTheEdgesOfTheRange) {
  // U = alpha * J * DY with alpha = 0.001: VORT is alpha over the range and
  // 0.0 outside it, so only the outermost ring of cells sees a difference.
  auto s = flat_basin(10.0);
  const int NX = s->NX, NY = s->NY;
  for (int J = 1; J <= NY; ++J)
    for (int I = 1; I <= NX; ++I) s->U(I, J) = J;
  testing::eddy_viscosity(*s);
  const double edge = 100.00000149011612;    // 0.1 single * 1000 * 1000 * 0.001
  const double corner = 141.42135834465194;  // the same with both differences
  for (int J = 2; J <= NY - 2; ++J)
    for (int I = 2; I <= NX - 2; ++I) {
      ASSERT_EQ(s->VORT(I, J), 0.001);
      const int sides = (I == 2 || I == NX - 2) + (J == 2 || J == NY - 2);
      ASSERT_EQ(s->AH(I, J), sides == 0 ? 5.0 : sides == 1 ? edge : corner) << I << "," << J;
    }
  expect_edges_untouched(*s);
}

TEST(EddyViscosity, VorticityDividesByTheSizeOfTheNeighbourCellItSpansToward) {
  auto s = flat_basin(10.0);
  s->DY(10, 9) = 500.0;  // south of corner (10,10)
  s->DX(9, 11) = 250.0;  // west of corner (10,11)
  s->U(10, 10) = 1.0;
  s->V(10, 11) = 1.0;
  testing::eddy_viscosity(*s);
  EXPECT_EQ(s->VORT(10, 10), 1.0 / 500.0);
  EXPECT_EQ(s->VORT(10, 11), -1.0 / 1000.0 - 1.0 / 250.0);
}

}  // namespace
}  // namespace surge
