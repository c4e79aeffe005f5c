#pragma once

#include <cstddef>
#include <cstdint>

#include "core/field.hpp"
#include "dynamics/sweep_view.hpp"

// The raw view of the state and of the flooding scheme's work fields that
// its sweeps work on, on every kernel path (element (I,J) of each at
// the fields' offset(I,J)), and the sweeps of one path. A plain record, as
// SweepView is for the fixed scheme, whose fields it holds.
namespace surge {

enum class BottomFriction;

// An open cell of the flooding sea level (its boundary form), in sweep
// order; done by the scalar form on every path.
struct FloodingOpenCell {
  std::int32_t I, J, side;
};

// The fields and scalars of SweepView, and the flooding scheme's own.
struct FloodingView : SweepView {
  double MSL, DRYD, Z0;
  BottomFriction FRICTION;
  // The fluxes through the west (QU) and south (QV) faces, per width (qU,
  // qV), and the share of each cell's outgoing fluxes (FloodingWork).
  double *QU, *QV, *SHARE, *qU, *qV;
  // The status of each velocity point: bit 0 this step's, bit 1 the last's.
  std::uint8_t *u_wet, *v_wet;
  // 1 where the sea level takes the continuity update, 0 at an open cell.
  const std::uint8_t* interior;
  // The open cells, by row: those of row J are [open_row[J], open_row[J+1]).
  const FloodingOpenCell* open;
  const std::int32_t* open_row;
  void (*open_cell)(ModelState& s, int I, int J, int side);
};

// The offset of element (I+di, J+dj) from that of (I,J).
inline std::ptrdiff_t shift(std::ptrdiff_t stride, int di, int dj) {
  return di + stride * dj;
}

// The flooding scheme's sweeps of one kernel path, each over the cell rows
// j0..j1 of 2..NY-2 (dynamics/sea_level.hpp, u_momentum.hpp, v_momentum.hpp
// state which rows each writes and reads).
struct FloodingKernels {
  const char* name;
  void (*fluxes)(const FloodingView& v, int j0, int j1);
  void (*shares)(const FloodingView& v, int j0, int j1);
  void (*limits)(const FloodingView& v, int j0, int j1);
  void (*update)(const FloodingView& v, int j0, int j1);
  void (*statuses)(const FloodingView& v, int j0, int j1);
  void (*u_momentum)(const FloodingView& v, int j0, int j1);
  void (*v_momentum)(const FloodingView& v, int j0, int j1);
};

// The scalar path's sweeps (the vector paths' are FLOODING_KERNELS of
// their namespaces, beside KERNELS).
namespace flooding_scalar {
extern const FloodingKernels FLOODING_KERNELS;
}

}  // namespace surge
