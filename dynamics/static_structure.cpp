#include <cfloat>
#include <cmath>

#include "core/constants.hpp"
#include "dynamics/grid_points.hpp"
#include "dynamics/phases.hpp"

namespace surge {

namespace {

// Covers the points of row J from lo to hi that `compute` selects with
// chunks of LANES points, each starting at the first point not yet covered. Lanes of
// a chunk that lie in lo..hi but are not computed are dry points of the
// sweep; the dry points no chunk reaches are returned in zeros.
template <class Compute, class Chunk>
void cover_row(int lo, int hi, int J, Compute compute, Chunk add_chunk, std::vector<std::int32_t>* zeros) {
  for (int I = lo; I <= hi;) {
    if (!compute(I)) {
      if (zeros) zeros->push_back(static_cast<std::int32_t>(Field::offset(I, J)));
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

// A momentum chunk from (I, J) on. (di, dj) is the step from a point's cell
// to the other cell of its face, (1, 0) for U and (0, 1) for V; D is the
// cell size across the face.
MomentumChunk momentum_chunk(const ModelState& s, int I, int J, unsigned wet, unsigned dry, int di, int dj,
                             const Field& D) {
  MomentumChunk c{};
  c.offset = static_cast<std::int32_t>(Field::offset(I, J));
  c.I = I;
  c.J = J;
  c.wet = static_cast<std::uint8_t>(wet);
  c.zero = static_cast<std::uint8_t>(dry);
  for (int k = 0; k < LANES; ++k) {
    const int i = I + k;
    c.HM[k] = (s.H(i, J) + s.H(i - di, J - dj)) / 2;
    c.CDBM[k] = (s.CDB(i, J) + s.CDB(i - di, J - dj)) / 2;
    c.PG[k] = (s.PA(i, J) - s.PA(i - di, J - dj)) / (D(i, J) * RHOW);
    c.DXDY[k] = s.DX(i, J) * s.DY(i, J);
    c.WIND[k] = 0.0;
  }
  return c;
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

}  // namespace

void prepare_static_structure(ModelState& s) {
  StaticStructure& st = s.statics;
  const int NX = s.NX, NY = s.NY;
  const Field& H = s.H;

  st.u_chunks.clear();
  st.u_zeros.clear();
  for (int J = 2; J <= NY - 2; ++J)
    cover_row(
        3, NX - 2, J, [&](int I) { return !(H(I, J) < MOMENTUM_WET || H(I - 1, J) < MOMENTUM_WET); },
        [&](int I, unsigned wet, unsigned dry) {
          st.u_chunks.push_back(momentum_chunk(s, I, J, wet, dry, 1, 0, s.DX));
        },
        &st.u_zeros);

  st.v_chunks.clear();
  st.v_zeros.clear();
  for (int J = 3; J <= NY - 2; ++J)
    cover_row(
        2, NX - 2, J, [&](int I) { return !(H(I, J) < MOMENTUM_WET || H(I, J - 1) < MOMENTUM_WET); },
        [&](int I, unsigned wet, unsigned dry) {
          st.v_chunks.push_back(momentum_chunk(s, I, J, wet, dry, 0, 1, s.DY));
        },
        &st.v_zeros);

  // Sea level, row by row: the cell at I = 2 first (a west incoming wave
  // reads column 3 before the sweep updates it), then the interior and dry
  // cells in chunks, then the other open-boundary cells (an east wave reads
  // column NX-3 after it). Open cells read no other cell of their row
  // otherwise, and interior and dry cells read none at all.
  st.sea_ops.clear();
  const double amp[4] = {s.AMPS, s.AMPN, s.AMPW, s.AMPE};
  const double sign[4] = {-1.0, +1.0, -1.0, +1.0};
  for (int J = 2; J <= NY - 2; ++J) {
    // -2 dry, -1 interior, 0..3 the open side (south, north, west, east).
    auto kind = [&](int I) {
      if (!(H(I, J) > SEA_WET)) return -2;
      if (J == 2 && H(I, 1) > SEA_WET) return 0;
      if (J == NY - 2 && H(I, NY - 1) > SEA_WET) return 1;
      if (I == 2 && H(1, J) > SEA_WET) return 2;
      if (I == NX - 2 && H(NX - 1, J) > SEA_WET) return 3;
      return -1;
    };
    auto open_op = [&](int I) {
      const int side = kind(I);
      SeaOp op{};
      op.offset = static_cast<std::int32_t>(Field::offset(I, J));
      op.I = I;
      op.J = J;
      op.side = static_cast<std::uint8_t>(side);
      if (!(amp[side] < AMP_MIN)) {
        op.kind = SeaOpKind::wave;
      } else {
        op.kind = SeaOpKind::radiation;
        op.a = (PAMB - s.PA(I, J)) / RHOG;
        op.b = sign[side] * std::sqrt(H(I, J) / GRAV);
        op.w_is_u = side >= 2;
        op.w_offset = static_cast<std::int32_t>(side == 0 ? Field::offset(I, J + 1) : Field::offset(I, J));
      }
      st.sea_ops.push_back(op);
    };
    if (NX - 2 >= 2 && kind(2) >= 0) open_op(2);
    cover_row(
        2, NX - 2, J, [&](int I) { return kind(I) < 0; },
        [&](int I, unsigned chunk, unsigned) {
          SeaOp op{};
          op.kind = SeaOpKind::chunk;
          op.offset = static_cast<std::int32_t>(Field::offset(I, J));
          op.I = I;
          op.J = J;
          for (int k = 0; k < LANES; ++k)
            if (chunk & (1u << k))
              (kind(I + k) == -1 ? op.interior : op.dry) |= static_cast<std::uint8_t>(1u << k);
          st.sea_ops.push_back(op);
        },
        nullptr);
    for (int I = 3; I <= NX - 2; ++I)
      if (kind(I) >= 0) open_op(I);
  }

  st.ah_scale.assign(static_cast<std::size_t>(NMAX) * static_cast<std::size_t>(NY + 1), 0.0);
  st.ah_floor.assign(st.ah_scale.size(), -1.0);
  for (int J = 2; J <= NY - 2; ++J)
    for (int I = 2; I <= NX - 2; ++I) {
      const auto p = static_cast<std::size_t>(Field::offset(I, J));
      st.ah_scale[p] = s.CVISC * s.DX(I, J) * s.DY(I, J);
      st.ah_floor[p] = viscosity_floor(st.ah_scale[p], s.AHMIN);
    }

  st.wind_steady = false;
  st.u_wind_kept = false;
  st.v_wind_kept = false;
  st.ready = true;
}

}  // namespace surge
