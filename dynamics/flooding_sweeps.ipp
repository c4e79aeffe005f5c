// The flooding scheme's sweeps, W points of a row at a time. Included
// inside a namespace of their own by flooding_scalar.cpp (W = 1, the
// points one by one) and, after sweep_kernels.ipp, by sweeps_sse2.cpp and
// sweeps_avx2.cpp, once they have defined for their number type:
//   W                  points per number (1, or the lanes of a vector)
//   Vec, Mask          the number and its lane mask (double and bool for W = 1)
//   vsqrt(Vec)         lane-wise square root
//   load, store        W doubles from or to memory
//   lanes(bits)        the mask of the lanes whose bits are set
//   any(Mask), movemask(Mask)  whether any lane is set, the bits of those set
// and KERNEL_NAME. The arithmetic is the point-wise formulas of the
// phases (dynamics/sea_level.hpp, u_momentum.hpp, v_momentum.hpp); here are
// only the loops over the rows, the lane masks of the statuses and the
// blends that keep the points a pass must not change.
//
// A row is covered by runs of W points, the last moved back to end at the
// row's end (so each row must hold at least W points); the lanes it shares
// with the run before are not fresh, and a pass that changes a value it
// reads (a limit, an update, a status) leaves them as they are.

namespace {

// The Ops of dynamics/point.hpp on these numbers.
inline Vec load_number(const double* p) {
  return load(p);
}
struct FloodingOps {
  using Num = Vec;
  static Vec load(const double* p) { return load_number(p); }
  static Vec sqrt(Vec x) { return vsqrt(x); }
};
using FloodingPoint = Point<FloodingOps>;

// Calls body(at, fresh) for the runs of W points covering I = lo..hi of
// row J; fresh the bits of the lanes no earlier run covered.
template <class Body>
inline void each_run(std::ptrdiff_t stride, int lo, int hi, int J, Body body) {
  constexpr unsigned all = (1u << W) - 1;
  for (int I = lo; I <= hi; I += W) {
    unsigned fresh = all;
    if (I + W - 1 > hi) {
      fresh = all & (all << (I - (hi - W + 1)));
      I = hi - W + 1;
    }
    body(FloodingPoint{(I - 1) + stride * (J - 1), stride, J - 1}, fresh);
  }
}

// The status bytes of the W points from p on, lane k's in byte k.
inline std::uint32_t status_bytes(const std::uint8_t* p) {
  std::uint32_t v = 0;
  __builtin_memcpy(&v, p, W);
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  return v;
}
// The bits of the lanes whose byte of v has bit 0 set: each such bit
// brought to bit 24 + k of the product, without carries.
inline unsigned low_bits(std::uint32_t v) {
  return ((v & 0x01010101u) * 0x01020408u) >> 24 & ((1u << W) - 1);
}

// The mask of the lanes whose status bytes from p on have bit set, or
// equal value: a mask of the lane table, so that it is one load. On the
// vector paths the bytes are tested at once, as the lanes of an integer.
inline Mask status_bit(const std::uint8_t* p, unsigned bit) {
  if constexpr (W == 1) return lanes((*p & bit) != 0);
  return lanes(low_bits(status_bytes(p) >> __builtin_ctz(bit)));
}
inline Mask status_is(const std::uint8_t* p, unsigned value) {
  if constexpr (W == 1) return lanes(*p == value);
  const std::uint32_t x = status_bytes(p) ^ value * 0x01010101u;
  // 0x80 in each byte of x that is 0, exactly (no borrow between bytes).
  const std::uint32_t zero = ~(((x & 0x7f7f7f7fu) + 0x7f7f7f7fu) | x | 0x7f7f7f7fu);
  return lanes(low_bits(zero >> 7));
}

// The sea level's passes (see dynamics/sea_level.hpp): each reads a local
// copy of the view, which the stores through its pointers cannot reach.
void fluxes(const FloodingView& view, int j0, int j1) {
  const FloodingView f = view;
  const SweepRange r = sea_level_sweep(f.NX, f.NY);
  for (int J = j0; J <= j1; ++J)
    each_run(f.stride, r.i0, r.i1 + 1, J,
             [&](const FloodingPoint& at, unsigned) { store(f.QU + at.p, west_flux(at, f)); });
  // The north faces of the last row with the range that ends the sweep.
  for (int J = j0, last = j1 == r.j1 ? j1 + 1 : j1; J <= last; ++J)
    each_run(f.stride, r.i0, r.i1, J,
             [&](const FloodingPoint& at, unsigned) { store(f.QV + at.p, south_flux(at, f)); });
}

void shares(const FloodingView& view, int j0, int j1) {
  const FloodingView f = view;
  const SweepRange r = sea_level_sweep(f.NX, f.NY);
  for (int J = j0; J <= j1; ++J)
    each_run(f.stride, r.i0, r.i1, J, [&](const FloodingPoint& at, unsigned) {
      const Mask interior = status_bit(f.interior + at.p, 1);
      if (!any(interior)) return;
      store(f.SHARE + at.p, interior ? cell_share(at, f) : load(f.SHARE + at.p));
    });
}

void limits(const FloodingView& view, int j0, int j1) {
  const FloodingView f = view;
  const SweepRange r = sea_level_sweep(f.NX, f.NY);
  for (int J = j0; J <= j1; ++J)
    each_run(f.stride, r.i0, r.i1 + 1, J, [&](const FloodingPoint& at, unsigned fresh) {
      const Vec Q = lanes(fresh) ? limited_west_flux(at, f) : load(f.QU + at.p);
      store(f.QU + at.p, Q);
      store(f.qU + at.p, Q / west_face_length(at, f));
    });
  for (int J = j0, last = j1 == r.j1 ? j1 + 1 : j1; J <= last; ++J)
    each_run(f.stride, r.i0, r.i1, J, [&](const FloodingPoint& at, unsigned fresh) {
      const Vec Q = lanes(fresh) ? limited_south_flux(at, f) : load(f.QV + at.p);
      store(f.QV + at.p, Q);
      store(f.qV + at.p, Q / south_face_length(at, f));
    });
}

// Row by row: a west open cell first (its incoming wave reads the cell east
// of it before the update), then the interior cells, then the other open
// cells in sweep order (an east wave reads the cell west of it after the
// update; the others read no cell of their row).
void update(const FloodingView& view, int j0, int j1) {
  const FloodingView f = view;
  const SweepRange r = sea_level_sweep(f.NX, f.NY);
  for (int J = j0; J <= j1; ++J) {
    int k = f.open_row[J];
    const int end = f.open_row[J + 1];
    if (k < end && f.open[k].I == r.i0) f.open_cell(*f.state, f.open[k].I, J, f.open[k].side), ++k;
    each_run(f.stride, r.i0, r.i1, J, [&](const FloodingPoint& at, unsigned fresh) {
      const Mask m = lanes(fresh) & status_bit(f.interior + at.p, 1);
      if (!any(m)) return;
      store(f.ETA + at.p, m ? eta_flooding(at, f) : load(f.ETA + at.p));
    });
    for (; k < end; ++k) f.open_cell(*f.state, f.open[k].I, J, f.open[k].side);
  }
}

// The bits of the lanes of m that are set.
template <class M>
inline unsigned bits_of(M m) {
  return static_cast<unsigned>(movemask((Mask)m));
}

// The new statuses of W points from status on, those of the lanes fresh,
// from the bits of the lanes that are wet.
// The four bytes as lanes of a vector, lane k byte k.
typedef std::uint8_t StatusBytes __attribute__((vector_size(4)));
// The integer with bit 0 of byte k set where bit k of bits is: bit k of
// the product lands on bit 8k, without carries.
inline std::uint32_t lane_bytes(unsigned bits) {
  return (bits * 0x00204081u) & 0x01010101u;
}
inline void shift_in(std::uint8_t* status, unsigned wet, unsigned fresh) {
  if constexpr (W == 1) {
    if (fresh) *status = shifted_in(*status, static_cast<std::uint8_t>(wet));
    return;
  }
  const std::uint32_t old = status_bytes(status), now = lane_bytes(wet);
  StatusBytes o, w;
  __builtin_memcpy(&o, &old, 4);
  __builtin_memcpy(&w, &now, 4);
  const StatusBytes shifted = shifted_in(o, w);
  std::uint32_t next;
  __builtin_memcpy(&next, &shifted, 4);
  const std::uint32_t keep = lane_bytes(fresh) * 0xffu;
  next = (next & keep) | (old & ~keep);
  __builtin_memcpy(status, &next, W);
}

void statuses(const FloodingView& view, int j0, int j1) {
  const FloodingView f = view;
  const int last = j1 == f.NY - 2 ? f.NY - 1 : j1;
  for (int J = j0 == 2 ? 1 : j0; J <= last; ++J)
    each_run(f.stride, 2, f.NX - 1, J, [&](const FloodingPoint& at, unsigned fresh) {
      shift_in(f.u_wet + at.p, bits_of(u_face_wet(at, f)), fresh);
    });
  for (int J = j0; J <= last; ++J)
    each_run(f.stride, 1, f.NX - 1, J, [&](const FloodingPoint& at, unsigned fresh) {
      shift_in(f.v_wet + at.p, bits_of(v_face_wet(at, f)), fresh);
    });
}

// A momentum sweep: the points where no lane is wet are set to 0 without
// their formula.
template <class New>
inline void momentum(const FloodingView& f, const std::uint8_t* statuses, double* out, double* stress,
                     const FloodingPoint& at, New velocity) {
  const std::uint8_t* status = statuses + at.p;
  const Mask wet = status_bit(status, WET_NOW);
  if (!any(wet)) return store(out + at.p, Vec{});
  const auto wet_at = [&](int di, int dj) { return status_bit(status + shift(f.stride, di, dj), WET_NOW); };
  Vec tau;
  const Vec value = velocity(at, f, wet_at, status_is(status, NEWLY_WET), tau);
  store(stress + at.p, wet ? tau : load(stress + at.p));
  store(out + at.p, wet ? value : Vec{});
}

void u_sweep_flooding(const FloodingView& view, int j0, int j1) {
  const FloodingView f = view;
  const SweepRange r = u_sweep(f.NX, f.NY);
  for (int J = j0; J <= j1; ++J)
    each_run(f.stride, r.i0, r.i1, J, [&](const FloodingPoint& at, unsigned) {
      momentum(f, f.u_wet, f.UNEW, f.TAUXU, at, [](auto&&... a) { return u_new_flooding(a...); });
    });
}

void v_sweep_flooding(const FloodingView& view, int j0, int j1) {
  const FloodingView f = view;
  const SweepRange r = v_sweep(f.NX, f.NY);
  for (int J = j0 < r.j0 ? r.j0 : j0; J <= j1; ++J)
    each_run(f.stride, r.i0, r.i1, J, [&](const FloodingPoint& at, unsigned) {
      momentum(f, f.v_wet, f.VNEW, f.TAUYV, at, [](auto&&... a) { return v_new_flooding(a...); });
    });
}

}  // namespace

extern const FloodingKernels FLOODING_KERNELS{KERNEL_NAME, fluxes,   shares,           limits,
                                              update,      statuses, u_sweep_flooding, v_sweep_flooding};
