// Linked with app/main.cpp into surge-formed: the program whose sweep plans
// form their terms in the sweeps whatever the grid's size, as large grids
// do, so that the regression test can check that form against the stored
// sums on the bundled example.
#include "dynamics/sweep_plan.hpp"

namespace {
const bool chosen = [] {
  surge::force_plan_form(surge::PlanForm::formed);
  return true;
}();
}  // namespace
