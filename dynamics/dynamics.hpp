#pragma once

#include <cstdint>
#include <vector>

#include "core/friction_alarm.hpp"
#include "core/model_state.hpp"
#include "dynamics/sweep_plan.hpp"

// The time step of the scheme: wind stress, sea level, U momentum, V
// momentum with the commit, eddy viscosity, on one of three kernel paths
// that give the same bytes:
//   scalar  the loops as the scheme writes them, full ranges, nothing kept
//   sse2    the planned sweeps, four points at a time, on any x86-64
//   avx2    the same with AVX2 instructions
namespace surge {

enum class KernelPath { scalar, sse2, avx2 };

const char* kernel_path_name(KernelPath path);
bool kernel_path_available(KernelPath path);
// The path a Dynamics takes unless told otherwise: the fastest the processor
// has, unless set_default_kernel_path chose another (as the test programs of
// each path do).
KernelPath default_kernel_path();
void set_default_kernel_path(KernelPath path);

// What the planned paths derive from the static fields and the forcing:
// which points of each sweep are wet, dry or open, as runs of LANES points,
// and the terms of their equations that follow from those fields alone.
// Lists by row (see SweepView).
struct MomentumPlan {
  std::vector<MomentumChunk> chunks;
  std::vector<std::int32_t> chunk_row;
  std::vector<std::int32_t> zeros, zero_row;  // offsets of the dry points no chunk covers
};
struct SweepPlan {
  MomentumPlan u, v;
  std::vector<SeaOp> sea_ops;
  std::vector<std::int32_t> sea_row;
  // Per corner, at Field offsets: CVISC * DX * DY, and the largest sum of
  // squared vorticity differences whose viscosity is certainly below AHMIN.
  std::vector<double> ah_scale, ah_floor;
};
SweepPlan build_sweep_plan(const ModelState& s);
// The terms of a plan that follow from the pressure (the pressure gradients
// of the momentum chunks, the inverse barometer of the radiation cells),
// formed again from the pressure of s in place, as build_sweep_plan forms
// them; the plan's structure depends on the static fields alone.
void refresh_pressure_terms(SweepPlan& plan, const ModelState& s);

// The view of the fields and scalars of s, without a plan. The plan's
// builder reads through it only.
SweepView state_view(const ModelState& s);

// The wind terms the planned paths keep from one step to the next. Once a
// wind-stress pass has started from the uniform wind, every later pass
// would write the same values, so the wind is steady and the pass is not
// made again; the momentum sweeps then form the stress at their points once
// more and keep its quotient by the depth.
struct KeptWind {
  bool steady = false;
  bool u_kept = false, v_kept = false;   // u_terms (v_terms) hold the terms of the present stress
  std::vector<double> u_terms, v_terms;  // TAUXU / HM (TAUYV / HM), LANES per chunk
};

class Dynamics {
 public:
  // Built once the grid, the static fields and the forcing are in s.
  explicit Dynamics(const ModelState& s, KernelPath path = default_kernel_path());

  // The pressure or the winds of s have changed: derive their terms anew,
  // in place, and make the next wind-stress pass. Allocates nothing, so a
  // run whose forcing changes every step may call it every step.
  void forcing_changed(const ModelState& s);

  // One step of the scheme, after the clock.
  void step(ModelState& s, FrictionAlarm& alarm);

  // The phases of step, in its order.
  void wind_stress(ModelState& s);
  void sea_level(ModelState& s);
  void u_momentum(ModelState& s, FrictionAlarm& alarm);
  void v_momentum(ModelState& s);  // with the commit
  void eddy_viscosity(ModelState& s);

  KernelPath path() const { return path_; }

 private:
  bool planned() const { return path_ != KernelPath::scalar; }

  KernelPath path_;
  const SweepKernels* kernels_;
  SweepPlan plan_;
  KeptWind kept_;
};

}  // namespace surge
