#include "dynamics/sweep_plan.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace surge
