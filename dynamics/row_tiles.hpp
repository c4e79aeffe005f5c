#pragma once

#include <algorithm>
#include <vector>

#include "core/field.hpp"
#include "dynamics/sweep_view.hpp"

// The phases of a step over the rows of a block in tiles of a few rows, each
// phase lagging the one before by what it reads across rows, so that a
// tile's fields are still in cache when the next phase reads them. Rows
// r0..r1 of the sea-level rows 2..NY-2; a block below or above is run by
// another thread. Per tile a..b in turn:
//
//   forcing    rows a..b: the work a step does on the forcing before its
//              phases (the run's tasks before the step, the wind-stress
//              pass, the pressure terms of the U sweep and the sea level),
//              where the step makes it; each row reads and writes its own
//              row only, and the phases below read the forcing of their own
//              row, the V sweep's pressure terms that of row J-1 as well
//   sea level  rows a..b (the block's last row made before the first tile,
//              its forcing first, when a block above waits for it, see
//              below)
//   U sweep    rows a..b: reads the new ETA of its own row only, and the
//              old AH of the row above, which no phase has yet overwritten
//   V sweep    rows a..b: the new ETA of rows J and J-1, made
//   vorticity  rows up to b: the new U and V of rows J and J-1, made; the
//              rows it writes and the viscosity reads are held first
//              (hold_vorticity, see VorticityRows)
//   viscosity  rows up to b-1: AH of row J reads VORT of rows J-1..J+1, and
//              overwrites the AH that the U sweeps of rows J-1 and J and the
//              V sweep of row J have read
//
// The rows at the edges of a block read or are read by a neighbour's rows:
//
//   the V sweep of the block's first row reads the new ETA of the row below,
//   the last of the block below: each block with a block above makes the
//   sea level of its last row first and says so (sea_made), and waits for
//   the block below to have said so before its first V sweep
//   (wait_below_sea). The incoming wave of row 2 reads row 3 in place,
//   before the sweep reaches it: a block of more than one tile has more
//   than 2 rows, so its last row is never row 3
//
//   the vorticity of the rows r0-1 and r0 reads the velocities of the block
//   below, and that of row r1+1 those of the block above; the AH of row r0
//   is read old by the U sweep of the row below. So AH of rows r0, r0+1
//   (VORT of r0) and r1 (VORT of r1+1) are made last: the block says it has
//   made its velocities (momentum_made), waits for both neighbours to have
//   made theirs (wait_momentum), then makes those rows. Balanced blocks
//   finish their velocities about together, so no block waits for a whole
//   pass of its neighbour.
//
// A block of at most `tile` rows runs each phase over all its rows in turn,
// in the order above: one tile, the schedule of a grid that fits in cache.
//
// The vorticity is read by nothing but the viscosity of its own step, so a
// block keeps it in a few rows of scratch (VorticityRows) that stay in the
// core's cache, and copies its own rows into the state's VORT only in a
// step whose state is seen after it: the last of a batch.
namespace surge {

// The bytes of state and plan a point of a row brings into cache in a step
// whose phases are fused, and the cache a tile of rows may fill: half the
// 1 MiB L2 of a core of the machine the figures in bench/README.md come
// from: 2 rows of 2000 points (tiles of 2 and 4 rows ran alike there, 8
// rows and whole blocks slower).
inline constexpr long BYTES_PER_POINT = 218;
inline constexpr long TILE_BYTES = 512L * 1024L;

// The rows of a tile of a block of `rows` rows of NX points: all of them
// when they fit in the whole L2 (the no-argument run's 43 rows of 62
// points), else as many as fit in TILE_BYTES, at least 2.
int tile_rows(int NX, int rows);
// Tiles of `rows` rows (at least 2) from now on, for tests; 0 goes back to
// the budget.
void force_tile_rows(int rows);

// The vorticity of a block's rows r0..r1 in a step, and the rows either side
// that its viscosity reads, in scratch of a few rows. Its first four rows
// are rows r0-1..r0+2 throughout: the viscosity of rows r0 and r0+1, made
// last, reads them. Above, the rows the tiles hold (hold) go on upwards;
// when the next tile's rows do not fit, the rows held that a viscosity
// still reads move down to just above those four, and the rows of later
// passes are addressed from there. The VORT of a pass's view (view) is
// offset so that the kernels address the rows as in a whole field. Row 1
// and row NY-1 read 0.0 when held, as the corners outside the grid's
// corners do in a whole field; so do columns 1 and NX-1, which no pass
// writes. Nothing in it outlives the step but what it copies into VORT.
// Its own cache line, as each block's thread writes its own every step.
class alignas(64) VorticityRows {
 public:
  // For a step of the rows r0..r1 of an NX by NY grid in tiles of `tile`
  // rows: nothing held yet.
  void start(const FieldShape& shape, int NX, int NY, int r0, int r1, int tile);
  // Rows from..to from now on, those of them made before keeping their
  // values: from never below the lowest row held before.
  void hold(int from, int to);
  // The VORT of the view of a pass whose first row is j0.
  double* view(int j0) const { return j0 < upper_from_ ? lower_ : upper_; }
  // The vorticity and the viscosity of rows j0..j1 with the eddy view; the
  // rows r0..r1 of the vorticity are also copied into seen when given.
  void vorticity(const SweepKernels& k, SweepView& eddy, int j0, int j1, Field* seen);
  void viscosity(const SweepKernels& k, SweepView& eddy, int j0, int j1);

 private:
  double* row_at(double* origin, int J) const { return origin + stride_ * (J - 1); }

  // Made by the block's own thread (no Field: those count their shifts in
  // a counter of all threads), its first row at a cache line.
  std::vector<double> storage_;
  double* first_ = nullptr;
  std::ptrdiff_t stride_ = 0;
  int NX_ = 0, NY_ = 0, r0_ = 0, r1_ = 0;
  int capacity_ = 0;               // rows of the scratch used in this step
  int base_ = 0;                   // the row at the first row of the upper rows' origin
  int upper_from_ = 0, held_ = 0;  // the lowest and highest row held above
  double *lower_ = nullptr, *upper_ = nullptr;
};

struct BlockRows {
  int r0, r1;
  bool below, above;  // a block below r0, above r1
  int NY;
};

// Runs the phases of P (forcing, sea_level, u_sweep, v_sweep, vorticity and
// viscosity over rows j0..j1, hold_vorticity(from, to), and the signals and
// waits named above) over b's rows in tiles of `tile`.
template <class P>
void run_row_tiles(P& p, const BlockRows& b, int tile) {
  const int r0 = b.r0, r1 = b.r1;
  if (r1 - r0 + 1 <= tile) {
    p.forcing(r0, r1);
    p.sea_level(r0, r1);
    p.sea_made();
    p.u_sweep(r0, r1);
    p.wait_below_sea();
    p.v_sweep(r0, r1);
    p.momentum_made();
    p.wait_momentum();
    p.hold_vorticity(r0 - 1, r1 + 1);
    p.vorticity(std::max(r0 - 1, 2), std::min(r1 + 1, b.NY - 2));
    p.viscosity(r0, r1);
    return;
  }
  const bool early = b.above;
  if (early) {
    p.forcing(r1, r1);
    p.sea_level(r1, r1);
    p.sea_made();
  }
  // Rows of the vorticity and the viscosity made in the tiles.
  const int vort0 = b.below ? r0 + 1 : std::max(r0 - 1, 2), vort1 = b.above ? r1 : std::min(r1 + 1, b.NY - 2);
  const int visc0 = b.below ? r0 + 2 : r0, visc1 = b.above ? r1 - 1 : r1;
  int vort = vort0 - 1, visc = visc0 - 1;  // the last made
  for (int a = r0; a <= r1; a += tile) {
    const int z = std::min(a + tile - 1, r1);
    const bool last = z == r1;
    if (const int sz = early ? std::min(z, r1 - 1) : z; a <= sz) {
      p.forcing(a, sz);
      p.sea_level(a, sz);
    }
    if (last && !early) p.sea_made();
    p.u_sweep(a, z);
    if (a == r0) p.wait_below_sea();
    p.v_sweep(a, z);
    if (const int to = last ? vort1 : z; to > vort) {
      // Row visc is read by the next viscosity; r1 + 1 by that of row r1.
      p.hold_vorticity(visc, last ? r1 + 1 : to);
      p.vorticity(vort + 1, to);
      vort = to;
    }
    if (const int to = last ? visc1 : std::min(visc1, vort - 1); to > visc) {
      p.viscosity(visc + 1, to);
      visc = to;
    }
  }
  p.momentum_made();
  if (!b.below && !b.above) return;
  p.wait_momentum();
  if (b.below) p.vorticity(r0 - 1, r0);
  if (b.above) p.vorticity(r1 + 1, r1 + 1);
  if (visc0 > visc1) return p.viscosity(r0, r1);
  if (visc0 > r0) p.viscosity(r0, visc0 - 1);
  if (visc1 < r1) p.viscosity(visc1 + 1, r1);
}

}  // namespace surge
