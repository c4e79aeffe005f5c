#include "dynamics/sweep_plan.hpp"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/computed_points.hpp"
#include "core/model_state.hpp"
#include "dynamics/eddy_viscosity.hpp"
#include "dynamics/sea_level.hpp"
#include "dynamics/u_momentum.hpp"
#include "dynamics/v_momentum.hpp"

namespace surge {

namespace {

// Fields larger than this take the formed plan: four times the 32 MiB
// last-level cache of the machine measured. Measured there (bench/README.md,
// "The sweep plan's two forms"): with fields of 53 MiB (500 x 500) the kept
// form was the faster on 1 and 13 threads; with 214 MiB (1000 x 1000) the
// formed one was 1.3 to 1.5 times as fast on 13 threads (the sweeps bound by
// the memory) and 0.64 to 0.98 times on one (bound by the divisions it adds),
// and its run took 1.05 of the fields' size against 1.45.
constexpr double FORMED_ABOVE_BYTES = 128.0 * 1024 * 1024;

std::atomic<PlanForm> forced_form{PlanForm::automatic};

// Covers the points of row J from lo to hi that `compute` selects with
// chunks of LANES points, each starting at the first point not yet covered.
// Lanes of a chunk that lie in lo..hi but are not computed are dry points of
// the sweep; the dry points no chunk reaches are returned in zeros.
template <class Compute, class Chunk>
void cover_row(const SweepView& f, int lo, int hi, int J, Compute compute, Chunk add_chunk,
               std::vector<std::int32_t>* zeros) {
  for (int I = lo; I <= hi;) {
    if (!compute(I)) {
      if (zeros) zeros->push_back(static_cast<std::int32_t>(point(f, I, J).p));
      ++I;
      continue;
    }
    unsigned computed = 0, dry = 0;
    for (int k = 0; k < LANES; ++k) {
      if (I + k > hi) break;
      (compute(I + k) ? computed : dry) |= 1u << k;
    }
    add_chunk(I, computed, dry);
    I += LANES;
  }
}

// Marks the start of row J in a list by row.
template <class T>
void start_row(std::vector<std::int32_t>& row, const std::vector<T>& items) {
  row.push_back(static_cast<std::int32_t>(items.size()));
}

// A momentum chunk from (I, J) on.
MomentumChunk momentum_chunk(const SweepView& f, int I, int J, unsigned wet, unsigned dry) {
  MomentumChunk c{};
  c.offset = static_cast<std::int32_t>(point(f, I, J).p);
  c.I = I;
  c.J = J;
  c.wet = static_cast<std::uint8_t>(wet);
  c.zero = static_cast<std::uint8_t>(dry);
  return c;
}

// The static terms of the lanes of chunk c.
template <class Terms>
ChunkTerms chunk_terms(const SweepView& f, const MomentumChunk& c, Terms terms) {
  ChunkTerms out{};
  for (int k = 0; k < LANES; ++k) {
    const MomentumTerms<double> t = terms(point(f, c.I + k, c.J), f);
    out.HM[k] = t.HM;
    out.CDBM[k] = t.CDBM;
    out.PG[k] = t.PG;
    out.DXDY[k] = t.DXDY;
  }
  return out;
}

// The momentum plan of one velocity component over its sweep range, with
// the terms of its chunks when `kept`.
template <class Wet, class Terms>
MomentumPlan plan_momentum(const SweepView& f, SweepRange range, Wet wet, Terms terms, bool kept) {
  MomentumPlan plan;
  for (int J = 0; J <= f.NY + 1; ++J) {
    start_row(plan.chunk_row, plan.chunks);
    start_row(plan.zero_row, plan.zeros);
    if (J < range.j0 || J > range.j1) continue;
    cover_row(
        f, range.i0, range.i1, J, [&](int I) { return wet(I, J); },
        [&](int I, unsigned w, unsigned d) {
          plan.chunks.push_back(momentum_chunk(f, I, J, w, d));
          if (kept) plan.terms.push_back(chunk_terms(f, plan.chunks.back(), terms));
        },
        &plan.zeros);
  }
  return plan;
}

// The sum of squared vorticity differences below which the viscosity
// scale * sqrt(sum) is certainly under AHMIN: the largest value tried for
// which the very operations give less than AHMIN. The square root and the
// product with a positive scale are monotonic, so every smaller sum does too.
// No such sum for a scale that is not positive and finite.
double viscosity_floor(double scale, double AHMIN) {
  if (!(scale > 0.0) || !(scale <= DBL_MAX) || !(AHMIN > 0.0)) return -1.0;
  const double t = AHMIN / scale;
  double T = t * t;
  if (!(T <= DBL_MAX)) T = DBL_MAX;
  for (int k = 0; k < 1000; ++k, T *= 0.999999)
    if (scale * std::sqrt(T) < AHMIN) return T;
  return -1.0;
}

// The value of each row J of f at J - 1, where in every row the sweeps read
// the cells they read hold the same double (the same bits: 0.0 and -0.0
// differ); empty where they do not. The sweeps read DX, DY and FCOR within
// the sea level's range, which holds those of the momentum equations and of
// the viscosity, and one column west and one row south of it (the
// vorticity's DX(I-1,J) and DY(I,J-1)). The rows they never read take the
// value of their first cell read.
std::vector<double> uniform_rows(const Field& f, int NX, int NY) {
  const SweepRange r = sea_level_sweep(NX, NY);
  std::vector<double> rows;
  for (int J = 1; J <= NY; ++J) {
    const double* row = f.data() + f.shape().offset(r.i0 - 1, J);
    if (J >= r.j0 - 1 && J <= r.j1)
      for (int I = r.i0; I <= r.i1; ++I)
        if (std::memcmp(row + (I - (r.i0 - 1)), row, sizeof(double)) != 0) return {};
    rows.push_back(row[0]);
  }
  return rows;
}

}  // namespace

SweepView read_only_view(const ModelState& s) {
  SweepView v{};
  v.NX = s.NX;
  v.NY = s.NY;
  v.stride = s.H.stride();
  v.DT = s.DT;
  v.PAMB = s.PAMB;
  v.RAMP = s.RAMP;
  v.NSTEP = s.NSTEP;
  v.BFORM = s.BFORM;
  v.ETAB = s.ETAB.data();
  v.WEXT = s.WEXT.data();
  v.ETQ = s.POTENTIAL ? s.ETQ.data() : nullptr;
  v.CVISC = s.CVISC;
  v.AHMIN = s.AHMIN;
  v.H = s.H.data();
  v.DX = {s.DX.data(), nullptr};
  v.DY = {s.DY.data(), nullptr};
  v.FCOR = {s.FCOR.data(), nullptr};
  v.CDB = s.CDB.data();
  v.PA = s.PA.data();
  v.TAUX = s.TAUX.data();
  v.TAUY = s.TAUY.data();
  return v;
}

PlanForm plan_form(const FieldShape& shape, PlanForm form) {
  if (form != PlanForm::automatic) return form;
  if (const PlanForm forced = forced_form.load(std::memory_order_relaxed); forced != PlanForm::automatic)
    return forced;
  const double fields =
      static_cast<double>(ModelState::FIELD_COUNT) * static_cast<double>(Field::bytes(shape));
  return fields > FORMED_ABOVE_BYTES ? PlanForm::formed : PlanForm::kept;
}

void force_plan_form(PlanForm form) {
  forced_form.store(form, std::memory_order_relaxed);
}

SweepPlan build_sweep_plan(const ModelState& s, PlanForm form) {
  SweepPlan plan;
  plan.shape = s.H.shape();
  plan.form = plan_form(plan.shape, form);
  const bool kept = plan.form == PlanForm::kept;
  const int NX = s.NX, NY = s.NY;
  const SweepView f = read_only_view(s);
  const FieldDepth depth = depth_of(s.H);
  plan.u = plan_momentum(
      f, u_sweep(NX, NY), [&](int I, int J) { return u_point_wet(depth, I, J); }, u_terms<ScalarOps>, kept);
  plan.v = plan_momentum(
      f, v_sweep(NX, NY), [&](int I, int J) { return v_point_wet(depth, I, J); }, v_terms<ScalarOps>, kept);

  // Sea level, row by row: the cell at I = 2 first (a west incoming wave
  // reads column 3 before the sweep updates it), then the interior and dry
  // cells in chunks, then the other open-boundary cells (an east wave reads
  // column NX-3 after it). Open cells read no other cell of their row
  // otherwise, and interior and dry cells read none at all.
  const double amplitude[4] = {s.AMPS, s.AMPN, s.AMPW, s.AMPE};
  const SweepRange sea = sea_level_sweep(NX, NY);
  for (int J = 0; J <= NY + 1; ++J) {
    start_row(plan.sea_row, plan.sea_ops);
    if (J < sea.j0 || J > sea.j1) continue;
    const auto cell = [&](int I) { return sea_cell(depth, NX, NY, I, J); };
    const auto open_op = [&](int I) {
      const int side = cell(I);
      SeaOp op{};
      op.offset = static_cast<std::int32_t>(point(f, I, J).p);
      op.I = I;
      op.J = J;
      op.side = static_cast<std::uint8_t>(side);
      if (incoming_wave_side(amplitude[side])) {
        op.kind = SeaOpKind::wave;
      } else {
        op.kind = s.OPEN_LEVEL ? SeaOpKind::level : SeaOpKind::radiation;
        const RadiationTerms r = radiation_terms(s.PAMB, s.PA(I, J), s.H(I, J), side);
        op.a = r.a;
        op.b = r.b;
        op.w_is_u = radiation_w_is_u(side);
        op.w_offset = static_cast<std::int32_t>(op.offset + radiation_w_shift(side, f.stride));
      }
      plan.sea_ops.push_back(op);
    };
    if (sea.i1 >= sea.i0 && cell(sea.i0) >= 0) open_op(sea.i0);
    cover_row(
        f, sea.i0, sea.i1, J, [&](int I) { return cell(I) < 0; },
        [&](int I, unsigned chunk, unsigned) {
          SeaOp op{};
          op.kind = SeaOpKind::chunk;
          op.offset = static_cast<std::int32_t>(point(f, I, J).p);
          op.I = I;
          op.J = J;
          for (int k = 0; k < LANES; ++k)
            if (chunk & (1u << k))
              (cell(I + k) == SEA_INTERIOR ? op.interior : op.dry) |= static_cast<std::uint8_t>(1u << k);
          plan.sea_ops.push_back(op);
        },
        nullptr);
    for (int I = sea.i0 + 1; I <= sea.i1; ++I)
      if (cell(I) >= 0) open_op(I);
  }

  if (plan.form == PlanForm::formed) {
    std::vector<double> dx = uniform_rows(s.DX, NX, NY), dy = uniform_rows(s.DY, NX, NY),
                        fcor = uniform_rows(s.FCOR, NX, NY);
    if (!dx.empty() && !dy.empty() && !fcor.empty()) {
      plan.DX_row = std::move(dx);
      plan.DY_row = std::move(dy);
      plan.FCOR_row = std::move(fcor);
    }
  }
  if (!kept) return plan;
  plan.ah_scale.assign(static_cast<std::size_t>(f.stride) * static_cast<std::size_t>(NY + 1), 0.0);
  plan.ah_floor.assign(plan.ah_scale.size(), -1.0);
  for (int J = 2; J <= NY - 2; ++J)
    for (int I = 2; I <= NX - 2; ++I) {
      const ScalarPoint at = point(f, I, J);
      const auto p = static_cast<std::size_t>(at.p);
      plan.ah_scale[p] = viscosity_scale(at, f);
      plan.ah_floor[p] = viscosity_floor(plan.ah_scale[p], s.AHMIN);
    }
  return plan;
}

std::size_t sweep_plan_bytes(const FieldShape& shape, int NX, int NY, PlanForm form) {
  const bool kept = plan_form(shape, form) == PlanForm::kept;
  const auto points = static_cast<std::size_t>(NX) * static_cast<std::size_t>(NY);
  const std::size_t chunks = points / LANES + static_cast<std::size_t>(NY);  // a part chunk per row
  const std::size_t momentum =
      chunks * (sizeof(MomentumChunk) + (kept ? sizeof(ChunkTerms) : 0) + LANES * sizeof(double));
  const std::size_t corners =
      kept ? 2 * static_cast<std::size_t>(shape.stride) * static_cast<std::size_t>(NY + 1) : 0;
  return 2 * momentum + chunks * sizeof(SeaOp) + corners * sizeof(double);
}

void view_momentum_terms(SweepView& v, const MomentumPlan& plan) {
  v.terms = plan.terms.empty() ? nullptr : plan.terms.data();
}

void view_viscosity_terms(SweepView& v, const SweepPlan& plan) {
  const bool kept = !plan.ah_scale.empty();
  v.ah_scale = kept ? plan.ah_scale.data() : nullptr;
  v.ah_floor = kept ? plan.ah_floor.data() : nullptr;
}

void view_field_rows(SweepView& v, const SweepPlan& plan) {
  const bool rows = !plan.DX_row.empty();
  v.DX.by_row = rows ? plan.DX_row.data() : nullptr;
  v.DY.by_row = rows ? plan.DY_row.data() : nullptr;
  v.FCOR.by_row = rows ? plan.FCOR_row.data() : nullptr;
}

namespace {

// The items of rows j0..j1 of a list by row: [first, last).
template <class T>
std::pair<T*, T*> rows_of(std::vector<T>& items, const std::vector<std::int32_t>& row, int j0, int j1) {
  const int top = static_cast<int>(row.size()) - 2;
  j0 = std::max(j0, 0);
  j1 = std::min(j1, top);
  if (j0 > j1) return {items.data(), items.data()};
  return {items.data() + row[static_cast<std::size_t>(j0)],
          items.data() + row[static_cast<std::size_t>(j1) + 1]};
}

// The pressure gradients of the kept terms of the chunks of rows j0..j1,
// gradient(at, f) at each point; nothing where the sweeps form them.
template <class Gradient>
void refresh_gradients(MomentumPlan& plan, const SweepView& f, int j0, int j1, Gradient gradient) {
  if (plan.terms.empty()) return;
  const auto [c0, c1] = rows_of(plan.chunks, plan.chunk_row, j0, j1);
  for (MomentumChunk* c = c0; c != c1; ++c) {
    ChunkTerms& t = plan.terms[static_cast<std::size_t>(c - plan.chunks.data())];
    for (int k = 0; k < LANES; ++k) t.PG[k] = gradient(point(f, c->I + k, c->J), f);
  }
}

}  // namespace

void refresh_u_and_sea_terms(SweepPlan& plan, const ModelState& s, int j0, int j1) {
  const SweepView f = read_only_view(s);
  refresh_gradients(plan.u, f, j0, j1,
                    [](const ScalarPoint& at, const SweepView& v) { return u_terms(at, v).PG; });
  const auto [o0, o1] = rows_of(plan.sea_ops, plan.sea_row, j0, j1);
  for (SeaOp* op = o0; op != o1; ++op)
    if (op->kind == SeaOpKind::radiation || op->kind == SeaOpKind::level)
      op->a = radiation_terms(s.PAMB, s.PA(op->I, op->J), s.H(op->I, op->J), op->side).a;
}

void refresh_v_terms(SweepPlan& plan, const ModelState& s, int j0, int j1) {
  refresh_gradients(plan.v, read_only_view(s), j0, j1,
                    [](const ScalarPoint& at, const SweepView& v) { return v_terms(at, v).PG; });
}

void refresh_pressure_terms(SweepPlan& plan, const ModelState& s) {
  refresh_u_and_sea_terms(plan, s, 0, s.NY + 1);
  refresh_v_terms(plan, s, 0, s.NY + 1);
}

}  // namespace surge
