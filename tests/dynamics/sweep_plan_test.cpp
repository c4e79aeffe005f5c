#include "dynamics/sweep_plan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "basin.hpp"
#include "core/field.hpp"

// The two forms of the sweep plan: which grids take which, and the bytes the
// memory estimate counts for them against what a plan holds.
namespace surge {
namespace {

TEST(SweepPlan, LargeGridsFormTheTermsAndTheEstimateBoundsEitherForm) {
  // The bundled examples' grids keep the terms; a 2000 x 2000 grid forms them.
  EXPECT_EQ(plan_form(grid_shape(62, 46)), PlanForm::kept);
  EXPECT_EQ(plan_form(grid_shape(500, 500)), PlanForm::kept);
  EXPECT_EQ(plan_form(grid_shape(2000, 2000)), PlanForm::formed);
  EXPECT_EQ(plan_form(grid_shape(2000, 2000), PlanForm::kept), PlanForm::kept);

  // Every point of a deep closed basin computed: the estimate is at least what
  // the plan holds, and the formed plan a third of the kept one at most.
  auto s = testing::flat_basin(10.0);
  std::size_t held[2] = {};
  for (const PlanForm form : {PlanForm::kept, PlanForm::formed}) {
    const SweepPlan plan = build_sweep_plan(*s, form);
    EXPECT_EQ(plan.form, form);
    EXPECT_EQ(plan.u.terms.empty(), form == PlanForm::formed);
    EXPECT_EQ(plan.ah_scale.empty(), form == PlanForm::formed);
    const auto bytes = [](const auto& items) { return items.size() * sizeof(items[0]); };
    const std::size_t h =
        bytes(plan.u.chunks) + bytes(plan.u.terms) + bytes(plan.v.chunks) + bytes(plan.v.terms) +
        (plan.u.chunks.size() + plan.v.chunks.size()) * LANES * sizeof(double) +  // kept wind
        bytes(plan.sea_ops) + bytes(plan.ah_scale) + bytes(plan.ah_floor);
    EXPECT_GE(sweep_plan_bytes(s->H.shape(), s->NX, s->NY, form), h);
    held[form == PlanForm::formed] = h;
  }
  EXPECT_LT(3 * held[1], held[0]);
}

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(SweepPlan, TheFormedPlanReadsTheCellSizesByRowOnlyWhereEveryRowHoldsOneValue) {
  auto s = testing::varied_case(true);
  const int NX = s->NX, NY = s->NY;
  for (int I = 1; I <= NX; ++I) s->FCOR(I, 5) = 0.0;  // a row on the equator
  const SweepPlan plan = build_sweep_plan(*s, PlanForm::formed);
  ASSERT_EQ(plan.DX_row.size(), static_cast<std::size_t>(NY));
  for (int J = 1; J <= NY - 2; ++J) {
    EXPECT_TRUE(same_bits(plan.DX_row[J - 1], s->DX(NX - 2, J)));
    EXPECT_TRUE(same_bits(plan.DY_row[J - 1], s->DY(NX - 2, J)));
    EXPECT_TRUE(same_bits(plan.FCOR_row[J - 1], s->FCOR(NX - 2, J)));
  }
  EXPECT_TRUE(build_sweep_plan(*s, PlanForm::kept).DX_row.empty());
  EXPECT_TRUE(build_sweep_plan(*s, PlanForm::formed_from_fields).DX_row.empty());

  // One cell the sweeps read not the same double as the rest of its row:
  // all three from the fields. The sweeps read columns 1..NX-2 of rows
  // 1..NY-2 (FCOR of column NX is 0.0 already).
  struct Case {
    const char* what;
    Field ModelState::*field;
    int I, J;
    double value;  // NaN: one ulp above the cell's own
    bool by_row;
  };
  const double up = std::nan("");
  const Case cases[] = {
      {"DX, the west column", &ModelState::DX, 1, 2, up, false},
      {"DY, the south row", &ModelState::DY, NX - 2, 1, up, false},
      {"DY, a cell inside", &ModelState::DY, 30, 20, up, false},
      {"FCOR, the last cell read", &ModelState::FCOR, NX - 2, NY - 2, up, false},
      {"FCOR, -0.0 in a row of 0.0", &ModelState::FCOR, 3, 5, -0.0, false},
      {"FCOR, column NX", &ModelState::FCOR, NX, 9, 1.0, true},
      {"DX, row NY - 1", &ModelState::DX, 7, NY - 1, up, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = testing::varied_case(true);
    for (int I = 1; I <= NX; ++I) t->FCOR(I, 5) = 0.0;
    double& cell = ((*t).*c.field)(c.I, c.J);
    cell = std::isnan(c.value) ? std::nextafter(cell, 1e300) : c.value;
    const SweepPlan p = build_sweep_plan(*t, PlanForm::formed);
    EXPECT_EQ(!p.DX_row.empty(), c.by_row);
    EXPECT_EQ(p.DX_row.empty(), p.DY_row.empty());
    EXPECT_EQ(p.DX_row.empty(), p.FCOR_row.empty());
  }
}

}  // namespace
}  // namespace surge
