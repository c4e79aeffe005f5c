#pragma once

#include "core/field.hpp"
#include "core/thresholds.hpp"

// Which points of ETA, U and V the scheme computes, and which of those are
// wet, dry or open: the ranges of the sweeps, their depth tests and the
// zero-gradient copies onto the edges, stated once. The sweeps of every
// kernel path, the plan of the vector paths, the run checks, the NetCDF
// masks (core/point_statuses.hpp) and the tools call these; nothing else
// tests a depth against SEA_WET, MOMENTUM_WET or SOUTH_NEIGHBOUR.
//
// Each rule takes the depth field it tests as a callable depth(I, J). The
// scheme passes the still-water depth H, so every status is fixed for a run
// and whoever keeps them (the sweep plan, the masks) forms them once. A
// scheme that floods and dries would pass the total depth of the step
// instead and form them again whenever that depth changes.
//
// The comparisons are the scheme's own: the sea level is computed where
// H > 1 m, so a depth that does not compare (NaN) is dry there; a velocity
// point is dry where a depth is below 2 m, and an edge copy is made unless a
// depth is below its limit, so NaN counts as deep for both.
//
// Header only, and including nothing heavy, so that every kernel path may
// call the rules.
namespace surge {

// A depth stored as Field stores it: depth(I, J) reads element (I, J) of the
// field whose element (1,1) is at h and whose rows are `stride` apart.
struct FieldDepth {
  const double* h;
  std::ptrdiff_t stride;
  double operator()(int i, int j) const { return h[(i - 1) + stride * (j - 1)]; }
};

inline FieldDepth depth_of(const Field& H) {
  return {H.data(), H.stride()};
}

// The points a sweep covers: I = i0..i1 within each row J = j0..j1.
struct SweepRange {
  int i0, i1, j0, j1;
};

inline constexpr SweepRange sea_level_sweep(int NX, int NY) {
  return {2, NX - 2, 2, NY - 2};
}
// U point (I,J) is the west face of cell (I,J), V point (I,J) its south face.
inline constexpr SweepRange u_sweep(int NX, int NY) {
  return {3, NX - 2, 2, NY - 2};
}
inline constexpr SweepRange v_sweep(int NX, int NY) {
  return {2, NX - 2, 3, NY - 2};
}

// What the sea-level sweep does at a cell of its range: the open sides 0..3
// (south, north, west, east: the boundary forms), or one of these.
inline constexpr int SEA_DRY = -2;       // held at 0.0
inline constexpr int SEA_INTERIOR = -1;  // the continuity update

// A cell of the sea-level sweep is wet where it is deeper than SEA_WET.
template <class Depth>
inline bool sea_wet(const Depth& depth, int I, int J) {
  return depth(I, J) > SEA_WET;
}

// The status of cell (I,J) of the sea-level sweep: dry, open toward the
// first side (in the order south, north, west, east) whose outer cell is
// wet, else interior.
template <class Depth>
inline int sea_cell(const Depth& depth, int NX, int NY, int I, int J) {
  if (!sea_wet(depth, I, J)) return SEA_DRY;
  if (J == 2 && sea_wet(depth, I, 1)) return 0;
  if (J == NY - 2 && sea_wet(depth, I, NY - 1)) return 1;
  if (I == 2 && sea_wet(depth, 1, J)) return 2;
  if (I == NX - 2 && sea_wet(depth, NX - 1, J)) return 3;
  return SEA_INTERIOR;
}

// True where the sea level is computed, on any form: a wet cell of the range.
template <class Depth>
inline bool sea_level_computed(const Depth& depth, int NX, int NY, int I, int J) {
  const SweepRange r = sea_level_sweep(NX, NY);
  return I >= r.i0 && I <= r.i1 && J >= r.j0 && J <= r.j1 && sea_wet(depth, I, J);
}

// A point of a momentum sweep is wet unless a cell either side of its face
// is shallower than MOMENTUM_WET; a dry point is held at 0.0.
template <class Depth>
inline bool u_point_wet(const Depth& depth, int I, int J) {
  return !(depth(I, J) < MOMENTUM_WET || depth(I - 1, J) < MOMENTUM_WET);
}
template <class Depth>
inline bool v_point_wet(const Depth& depth, int I, int J) {
  return !(depth(I, J) < MOMENTUM_WET || depth(I, J - 1) < MOMENTUM_WET);
}

// The at-least test of the edge copies: the negation of a strict less-than,
// so a depth that does not compare (NaN) passes it.
inline bool at_least(double x, double limit) {
  return !(x < limit);
}

// The zero-gradient copies of a new velocity field onto the edges of its
// sweep, as copy(to_i, to_j, from_i, from_j), in the order the scheme makes
// them: later copies read what earlier ones wrote at the corners. They run
// for rows j0..j1 of the sea-level rows 2..NY-2 at a time, after the sweep
// of those rows: the copies of row 1 with the range that starts at row 2,
// those of row NY-1 with the one that ends at row NY-2.
//
// U: across the west and east edges (the depth of the edge column), then
// along the south edge (whose western neighbour needs only SOUTH_NEIGHBOUR)
// and the north edge.
template <class Depth, class Copy>
inline void for_u_edge_copies(const Depth& depth, int NX, int NY, int j0, int j1, Copy copy) {
  for (int J = j0; J <= j1; ++J) {
    if (at_least(depth(1, J), MOMENTUM_WET)) copy(2, J, 3, J);
    if (at_least(depth(NX - 1, J), MOMENTUM_WET)) copy(NX - 1, J, NX - 2, J);
  }
  // Each column's south and north copies are independent of every other
  // column's, so the two edges may come in loops of their own.
  if (j0 == 2)
    for (int I = 2; I <= NX - 1; ++I)
      if (at_least(depth(I, 1), MOMENTUM_WET) && at_least(depth(I - 1, 1), SOUTH_NEIGHBOUR)) copy(I, 1, I, 2);
  if (j1 == NY - 2)
    for (int I = 2; I <= NX - 1; ++I)
      if (at_least(depth(I, NY - 1), MOMENTUM_WET) && at_least(depth(I - 1, NY - 1), MOMENTUM_WET))
        copy(I, NY - 1, I, NY - 2);
}

// V: across the south and north edges (the depth of the edge row), then
// along the west and east edges (both cells beside the point), rows 2 and
// NY-1 included; the range that ends at row NY-2 makes the copies of row
// NY-1 too.
template <class Depth, class Copy>
inline void for_v_edge_copies(const Depth& depth, int NX, int NY, int j0, int j1, Copy copy) {
  if (j0 == 2)
    for (int I = 2; I <= NX - 2; ++I)
      if (at_least(depth(I, 1), MOMENTUM_WET)) copy(I, 2, I, 3);
  if (j1 == NY - 2)
    for (int I = 2; I <= NX - 2; ++I)
      if (at_least(depth(I, NY - 1), MOMENTUM_WET)) copy(I, NY - 1, I, NY - 2);
  for (int J = j0, last = j1 == NY - 2 ? NY - 1 : j1; J <= last; ++J) {
    if (at_least(depth(1, J), MOMENTUM_WET) && at_least(depth(1, J - 1), MOMENTUM_WET)) copy(1, J, 2, J);
    if (at_least(depth(NX - 1, J), MOMENTUM_WET) && at_least(depth(NX - 1, J - 1), MOMENTUM_WET))
      copy(NX - 1, J, NX - 2, J);
  }
}

// The flooding scheme: the total water depth of a cell, D = H + MSL + ETA
// (H the depth below the grid's datum, MSL the still-water level above it,
// ETA the level above the still water), and its status: wet while
// D >= DRYD. The sweeps, the masks, the outputs and the checks of a
// flooding run call these.
//
// The face rules are templates over the number type: double, or a vector
// of doubles whose lanes are neighbouring points (dynamics/point.hpp), for
// which a comparison gives a lane mask and c ? a : b picks lane by lane
// (static, so that no vector instantiation is shared between the objects
// of different instruction sets).
template <class Num>
static inline Num total_depth(Num H, double MSL, Num ETA) {
  return H + MSL + ETA;
}
template <class Num>
static inline auto flooding_wet(Num D, double DRYD) {
  return D >= DRYD;
}

// The faces of the flooding scheme. A face between cells a and b lies at
// the higher of their beds: its depth below the datum is the smaller
// depth, min(Ha, Hb).
template <class Num>
static inline Num face_bed_depth(Num Ha, Num Hb) {
  return Ha < Hb ? Ha : Hb;
}

// The depth of water a face passes from its upwind cell, whose level is
// ETA_from: that level over the face's bed, 0 where it does not stand above
// it. So a face carries water only from a cell whose surface stands above
// the other cell's bed.
template <class Num>
static inline Num upwind_face_depth(Num Ha, Num Hb, double MSL, Num ETA_from) {
  const Num h = total_depth(face_bed_depth(Ha, Hb), MSL, ETA_from);
  return h > 0.0 ? h : Num{};
}

// A velocity point of the flooding scheme is wet while the higher of the
// levels either side stands at least DRYD over the face's bed; a dry point
// is held at 0.0. At rest beside dry land the higher level is the land's
// bed, over the face's bed by 0, so the point stays dry and the lake at
// rest.
template <class Num>
static inline auto flooding_face_wet(Num Ha, Num Hb, Num ETAa, Num ETAb, double MSL, double DRYD) {
  return flooding_wet(total_depth(face_bed_depth(Ha, Hb), MSL, ETAa > ETAb ? ETAa : ETAb), DRYD);
}
// U point (I,J) between cells (I-1,J) and (I,J), V point between (I,J-1)
// and (I,J); depth and eta are callables (I, J) as for the rules above.
template <class Depth, class Level>
inline bool flooding_u_wet(const Depth& depth, const Level& eta, double MSL, double DRYD, int I, int J) {
  return flooding_face_wet(depth(I - 1, J), depth(I, J), eta(I - 1, J), eta(I, J), MSL, DRYD);
}
template <class Depth, class Level>
inline bool flooding_v_wet(const Depth& depth, const Level& eta, double MSL, double DRYD, int I, int J) {
  return flooding_face_wet(depth(I, J - 1), depth(I, J), eta(I, J - 1), eta(I, J), MSL, DRYD);
}

// What the flooding scheme's sea-level sweep does at a cell of its range:
// an open side takes its boundary form as in the fixed scheme (decided by
// the still-water depth H, so the open boundaries stay where they are);
// every other cell, wet or dry, the continuity update of the total depth.
template <class Depth>
inline int flooding_sea_cell(const Depth& depth, int NX, int NY, int I, int J) {
  const int cell = sea_cell(depth, NX, NY, I, J);
  return cell >= 0 ? cell : SEA_INTERIOR;
}

}  // namespace surge
