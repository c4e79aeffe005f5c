#pragma once

#include <cstdint>
#include <vector>

#include "core/field.hpp"
#include "dynamics/sweep_view.hpp"

// What the planned paths derive from the static fields and the forcing:
// which points of each sweep are wet, dry or open (the rules of
// core/computed_points.hpp), as runs of LANES points, and the terms of their
// equations that follow from those fields alone. Lists by row (see
// SweepView).
namespace surge {

// Whether a plan keeps the terms of its momentum chunks and the viscosity's
// scale and floor, or leaves the sweeps to form them from the fields at the
// points with the same point-wise functions (the same bits either way).
// Kept, a step reads 80 bytes per cell of them besides the fields, and the
// plan takes half the fields' size; formed, the plan is 0.3 of that and the
// sweeps read the fields the terms come from (H, CDB, PA; DX and DY they
// read anyway).
//
// Formed, where every row of DX, DY and FCOR holds one double the plan keeps
// it per row (NY doubles each) and the sweeps read that instead of the
// fields: 24 bytes less per cell update. formed_from_fields reads the fields
// even then, to compare the two.
enum class PlanForm { automatic, kept, formed, formed_from_fields };

// The form a plan of fields of this shape takes when asked for `form`
// (automatic: by the size of the fields, see sweep_plan.cpp).
PlanForm plan_form(const FieldShape& shape, PlanForm form = PlanForm::automatic);
// The form automatic gives from now on, whatever the size (automatic: by
// the size again), for tests that run the whole program in one form.
void force_plan_form(PlanForm form);

struct MomentumPlan {
  std::vector<MomentumChunk> chunks;
  std::vector<ChunkTerms> terms;  // of each chunk; empty where the sweeps form them
  std::vector<std::int32_t> chunk_row;
  std::vector<std::int32_t> zeros, zero_row;  // offsets of the dry points no chunk covers
};
struct SweepPlan {
  PlanForm form;  // kept or formed
  MomentumPlan u, v;
  std::vector<SeaOp> sea_ops;
  std::vector<std::int32_t> sea_row;
  // Per corner, at Field offsets: CVISC * DX * DY, and the largest sum of
  // squared vorticity differences whose viscosity is certainly below AHMIN.
  // Empty where the sweeps form the scale (and take no floor).
  std::vector<double> ah_scale, ah_floor;
  // DX, DY and FCOR of each row J at J - 1, where every cell of the row
  // holds the same double in all three (see PlanForm); empty otherwise.
  std::vector<double> DX_row, DY_row, FCOR_row;
  // The shape of the fields whose offsets the plan holds.
  FieldShape shape;
};
SweepPlan build_sweep_plan(const ModelState& s, PlanForm form = PlanForm::automatic);
// The bytes the plan of an NX by NY grid of fields of the given shape takes
// at most (every point computed), with the kept wind terms of its chunks,
// in the form plan_form gives for `form`.
std::size_t sweep_plan_bytes(const FieldShape& shape, int NX, int NY, PlanForm form = PlanForm::automatic);
// Points v at the momentum terms (the viscosity terms) of plan: null where
// the sweeps form them.
void view_momentum_terms(SweepView& v, const MomentumPlan& plan);
void view_viscosity_terms(SweepView& v, const SweepPlan& plan);
// Points v at the rows of DX, DY and FCOR of plan: null where the sweeps read
// the fields.
void view_field_rows(SweepView& v, const SweepPlan& plan);
// The terms of a plan that follow from the pressure (the pressure gradients
// of the momentum chunks where it keeps them, the inverse barometer of the
// radiation cells), formed again from the pressure of s in place, as
// build_sweep_plan forms them; the plan's structure depends on the static
// fields alone.
void refresh_pressure_terms(SweepPlan& plan, const ModelState& s);
// The same by rows, for the items of rows j0..j1: those of the U sweep and
// the sea level, which read the pressure of their own row, and those of the
// V sweep, which read the row below too.
void refresh_u_and_sea_terms(SweepPlan& plan, const ModelState& s, int j0, int j1);
void refresh_v_terms(SweepPlan& plan, const ModelState& s, int j0, int j1);

// The view the plan is built from: the scalars of s and the fields no sweep
// writes. The fields the sweeps write, the plan and the scalar callbacks
// are left null, so nothing can write through it into s.
SweepView read_only_view(const ModelState& s);

}  // namespace surge
