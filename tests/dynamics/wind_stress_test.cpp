#include <gtest/gtest.h>

#include "basin.hpp"
#include "dynamics/static_fields.hpp"

namespace surge {
namespace {

TEST(WindStress, FirstStepDragFollowsTheFileWindThenTheUniformWindTakesOver) {
  auto s = testing::flat_basin(10.0);
  const int NX = s->NX, NY = s->NY;
  s->UW(5, 7) = 3.0;
  s->VW(5, 7) = 4.0;
  s->UW(NX, 3) = 9.0;
  s->VW(3, NY) = 9.0;

  testing::wind_stress(*s);
  EXPECT_EQ(s->WSPD(5, 7), 5.0);
  EXPECT_EQ(s->CDA(5, 7), 1.1239024547469325e-06);
  EXPECT_EQ(s->TAUX(5, 7), 0.0);
  EXPECT_EQ(s->TAUY(5, 7), -4.49560981898773e-06);
  EXPECT_EQ(s->UW(5, 7), 0.0);
  EXPECT_EQ(s->VW(5, 7), -2.0);
  // Calm file wind: the intercept alone.
  EXPECT_EQ(s->WSPD(6, 7), 0.0);
  EXPECT_EQ(s->CDA(6, 7), 7.375609853825099e-07);
  EXPECT_EQ(s->TAUY(6, 7), -2.9502439415300395e-06);

  testing::wind_stress(*s);
  for (int J = 1; J <= NY - 1; ++J)
    for (int I = 1; I <= NX - 1; ++I) {
      ASSERT_EQ(s->WSPD(I, J), 2.0) << I << "," << J;
      ASSERT_EQ(s->CDA(I, J), 8.920975731282789e-07);
      ASSERT_EQ(s->TAUX(I, J), 0.0);
      ASSERT_EQ(s->TAUY(I, J), -3.5683902925131156e-06);
    }
  // The last column and row are neither read nor written.
  EXPECT_EQ(s->UW(NX, 3), 9.0);
  EXPECT_EQ(s->VW(3, NY), 9.0);
  for (const Field* f : {&s->WSPD, &s->CDA, &s->TAUY}) {
    EXPECT_EQ((*f)(NX, 3), 0.0);
    EXPECT_EQ((*f)(3, NY), 0.0);
  }
}

}  // namespace
}  // namespace surge
