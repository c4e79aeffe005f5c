#pragma once

#include <cstddef>
#include <cstdint>

// The raw view of the state that every kernel path works on, and the items
// of a sweep plan it points to (runs of LANES points that are wet, dry or
// open, and, where the plan keeps them, the terms of their equations that
// depend on the static fields and the forcing only; dynamics/sweep_plan.hpp
// builds them). Plain records:
// the kernels are compiled for several instruction sets and share no code
// through here.
namespace surge {

class FrictionAlarm;
struct ModelState;
enum class BoundaryForm;  // core/model_state.hpp

// Points per chunk of a sweep plan: neighbours in a row, I..I+LANES-1.
inline constexpr int LANES = 4;
static_assert(LANES <= 8, "lane masks are 8 bits");

// A chunk of neighbouring velocity points of a momentum sweep. Lanes in
// `wet` are computed, lanes in `zero` are dry points of the sweep (set to
// 0.0), other lanes lie outside the sweep and keep their value.
struct MomentumChunk {
  std::int32_t offset;  // the offset of (I, J)
  std::int32_t I, J;
  std::uint8_t wet, zero;
};
// The static terms of the equation (MomentumTerms) of each lane of a chunk,
// where the plan keeps them.
struct ChunkTerms {
  double HM[LANES], CDBM[LANES], PG[LANES], DXDY[LANES];
};

// One operation of the sea-level sweep, in sweep order.
enum class SeaOpKind : std::uint8_t {
  chunk,      // LANES cells from I on: interior update or dry, the rest kept
  radiation,  // ETA = a + b * w, w a face velocity
  wave,       // an incoming-wave cell, done by the scalar form
  level,      // an open cell with a prescribed level: open_level with a, b, w and ETAB
};
struct SeaOp {
  SeaOpKind kind;
  std::uint8_t interior, dry;  // lane masks of a chunk
  std::uint8_t side;           // open cell: 0 south, 1 north, 2 west, 3 east
  std::int32_t offset;         // the offset of (I, J)
  std::int32_t I, J;
  std::int32_t w_offset;  // radiation: offset of w in U or V
  bool w_is_u;
  double a, b;  // radiation: the terms of RadiationTerms
};

// A static field the sweeps may read by row: where the plan finds every cell
// of each row J holding the same double, by_row[J - 1] is that double (a
// table of NY rows), else null and the sweeps read the field.
struct RowField {
  const double* field;
  const double* by_row;
};

// Raw pointers into the fields of the state (element (I,J) at offset
// (I-1) + stride * (J-1), the shape of every field of the state), its
// scalars, and the plan, handed to a kernel. The plan's lists are by row:
// the items of row J are [row[J], row[J+1]).
struct SweepView {
  int NX, NY;
  std::ptrdiff_t stride;
  double DT, PAMB, CVISC, AHMIN;
  double RAMP;         // the share of the forcing in this step
  int NSTEP;           // the number of this step
  BoundaryForm BFORM;  // the form of the open cells with a level
  const double* H;
  RowField DX, DY, FCOR;  // by row all three, or none
  const double *CDB, *PA, *TAUX, *TAUY;
  double *U, *V, *ETA, *UNEW, *VNEW, *TAUXU, *TAUYV, *AH, *VORT;
  const double* ETAB;  // the prescribed level of the open cells
  const double* WEXT;  // the external velocity of the Flather form at the open cells
  const double* ETQ;   // the equilibrium tide, null without the potential

  // Momentum plan of the phase at hand (U or V).
  const MomentumChunk* chunks;
  const ChunkTerms* terms;  // those of each chunk; null: formed from the fields at the points
  const std::int32_t* chunk_row;
  const std::int32_t* zeros;  // offsets of dry points no chunk covers
  const std::int32_t* zero_row;
  // Kept wind term TAUXU / HM (TAUYV / HM) of each chunk lane, LANES per
  // chunk; formed anew from TAUX (TAUY) when refresh_wind, else used as kept.
  double* wind;
  bool refresh_wind;

  const SeaOp* sea_ops;
  const std::int32_t* sea_row;

  // Null where the plan forms the viscosity from the fields at the points.
  const double* ah_scale;  // CVISC * DX * DY per corner
  const double* ah_floor;  // sums of squares below this give AHMIN

  // Scalar code the vector kernels call: an incoming-wave cell, a friction
  // alarm.
  ModelState* state;
  FrictionAlarm* alarm;
  void (*wave_cell)(ModelState& s, int I, int J, int side, int n);
  void (*raise_alarm)(FrictionAlarm& alarm, const ModelState& s, int I, int J, double FRIC);
};

// The sweeps of one kernel path, each over the rows j0..j1 of its range.
struct SweepKernels {
  const char* name;
  void (*sea_level)(const SweepView& v, int j0, int j1);
  void (*u_momentum)(const SweepView& v, int j0, int j1);
  void (*v_momentum)(const SweepView& v, int j0, int j1);
  void (*vorticity)(const SweepView& v, int j0, int j1);
  void (*viscosity)(const SweepView& v, int j0, int j1);
};

}  // namespace surge
