#pragma once

#include <cstdint>
#include <vector>

#include "core/sweep_plan.hpp"

namespace surge {

// Data derived from fields that never change during a run (the depths, cell
// sizes, pressure, drag and the configuration): the wet/dry structure of each
// sweep as runs of four points, and the terms of the equations that are the
// same on every step. Built once at start-up by prepare_static_structure()
// (dynamics/static_structure.cpp), after the forcing is read; the phases build
// it themselves on first use if nobody has. It holds no prognostic data: every
// value here is what the direct scheme would compute at that point on every
// step.
struct StaticStructure {
  bool ready = false;

  // The wind is steady once a wind-stress pass has found the uniform wind
  // already in place: every later pass would write the same values, so
  // wind_stress does nothing more. The momentum steps then form the wind
  // stress at their points once more and keep it with its quotient by the
  // depth (the *_wind_kept flags), since TAUX and TAUY no longer change.
  bool wind_steady = false;
  bool u_wind_kept = false;
  bool v_wind_kept = false;

  std::vector<MomentumChunk> u_chunks, v_chunks;
  std::vector<std::int32_t> u_zeros, v_zeros;
  std::vector<SeaOp> sea_ops;

  // Per corner, at Field offsets: CVISC * DX * DY, and the largest sum of
  // squared vorticity differences whose viscosity is certainly below AHMIN.
  std::vector<double> ah_scale, ah_floor;
};

}  // namespace surge
