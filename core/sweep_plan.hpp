#pragma once

#include <cstdint>

// Plain records of the precomputed sweep plans and the raw view of the state
// that the vector kernels work on. This header includes nothing but
// <cstdint>, so the kernels can be compiled for several instruction sets
// without pulling in any shared inline code.
namespace surge {

class FrictionAlarm;
struct ModelState;

// Points per chunk of a sweep plan: neighbours in a row, I..I+LANES-1.
inline constexpr int LANES = 4;

// A chunk of neighbouring velocity points of a momentum sweep with the terms
// of their equations that never change during a run. Lanes in `wet` are
// computed, lanes in `zero` are dry points of the sweep (set to 0.0), other
// lanes lie outside the sweep and keep their value.
struct MomentumChunk {
  std::int32_t offset;  // Field::offset(I, J)
  std::int32_t I, J;
  std::uint8_t wet, zero;
  double HM[LANES];    // depth at the point, (H + H) / 2
  double CDBM[LANES];  // drag coefficient at the point, (CDB + CDB) / 2
  double PG[LANES];    // pressure gradient term, (PA - PA) / (D * RHOW)
  double DXDY[LANES];  // DX * DY of the cell
  double WIND[LANES];  // wind stress term TAUXU / HM (TAUYV / HM), kept while the wind is steady
};
static_assert(LANES <= 8, "lane masks are 8 bits");

// One operation of the sea-level sweep, in sweep order.
enum class SeaOpKind : std::uint8_t {
  chunk,      // LANES cells from I on: interior update or dry, the rest kept
  radiation,  // ETA = a + b * w, w a face velocity
  wave,       // an incoming-wave cell, done by the scalar form
};
struct SeaOp {
  SeaOpKind kind;
  std::uint8_t interior, dry;  // lane masks of a chunk
  std::uint8_t side;           // wave: 0 south, 1 north, 2 west, 3 east
  std::int32_t offset;         // Field::offset(I, J)
  std::int32_t I, J;
  std::int32_t w_offset;  // radiation: offset of w in U or V
  bool w_is_u;
  double a, b;  // radiation: (PAMB - PA) / RHOG and sign * sqrt(H / GRAV)
};

// Raw pointers into the fields (element (I,J) at offset (I-1) + 500 (J-1))
// and the plans, handed to a kernel for one phase.
struct SweepView {
  int NX, NY;
  double DT;
  const double *H, *DX, *DY, *FCOR, *PA, *TAUX, *TAUY;
  double *U, *V, *ETA, *UNEW, *VNEW, *TAUXU, *TAUYV, *AH, *VORT;

  MomentumChunk* chunks;
  int n_chunks;
  const std::int32_t* zeros;  // offsets of dry points no chunk covers
  int n_zeros;
  bool refresh_wind;  // form the wind stress at the points and WIND anew, else use WIND as stored

  const SeaOp* sea_ops;
  int n_sea_ops;

  const double* ah_scale;  // CVISC * DX * DY per corner
  const double* ah_floor;  // sums of squares below this give AHMIN
  double AHMIN;

  // Callbacks into scalar code: an incoming-wave cell, a friction alarm.
  ModelState* state;
  FrictionAlarm* alarm;
  void (*wave_cell)(ModelState& s, int I, int J, int side);
  void (*raise_alarm)(FrictionAlarm& alarm, const ModelState& s, int I, int J, double FRIC);
};

// The vector kernels of one instruction set.
struct SweepKernels {
  const char* name;
  void (*sea_level)(const SweepView& v);
  void (*u_momentum)(const SweepView& v);
  void (*v_momentum)(const SweepView& v);
  void (*eddy_viscosity)(const SweepView& v);
};

}  // namespace surge
