// The flooding scheme's sweeps, W points of a row at a time. Included
// inside a namespace of their own by flooding_scalar.cpp (W = 1, the
// points one by one) and, after sweep_kernels.ipp, by sweeps_sse2.cpp and
// sweeps_avx2.cpp, once they have defined for their number type:
//   W                  points per number (1, or the lanes of a vector)
//   Vec, Mask          the number and its lane mask (double and bool for W = 1)
//   VecOps             load, sqrt (the Ops of dynamics/point.hpp)
//   load, store        W doubles from or to memory
//   lanes(bits)        the mask of the lanes whose bits are set
//   any(Mask)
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

using FloodingPoint = Point<VecOps>;

// Calls body(at, fresh) for the runs of W points covering I = lo..hi of
// row J; fresh the bits of the lanes no earlier run covered.
template <class Body>
inline void each_run(int lo, int hi, int J, Body body) {
  constexpr unsigned all = (1u << W) - 1;
  for (int I = lo; I <= hi; I += W) {
    unsigned fresh = all;
    if (I + W - 1 > hi) {
      fresh = all & (all << (I - (hi - W + 1)));
      I = hi - W + 1;
    }
    body(FloodingPoint{Field::offset(I, J)}, fresh);
  }
}

// The mask of the lanes whose status bytes from p on have bit set, or
// equal value.
template <class M = Mask, int N = W>
inline auto status_bit(const std::uint8_t* p, unsigned bit) {
  if constexpr (N == 1) {
    return (*p & bit) != 0;
  } else {
    typedef std::uint8_t Bytes __attribute__((vector_size(N)));
    Bytes b;
    __builtin_memcpy(&b, p, sizeof b);
    return __builtin_convertvector((b & static_cast<std::uint8_t>(bit)) != 0, M);
  }
}
template <class M = Mask, int N = W>
inline auto status_is(const std::uint8_t* p, unsigned value) {
  if constexpr (N == 1) {
    return *p == value;
  } else {
    typedef std::uint8_t Bytes __attribute__((vector_size(N)));
    Bytes b;
    __builtin_memcpy(&b, p, sizeof b);
    return __builtin_convertvector(b == static_cast<std::uint8_t>(value), M);
  }
}
template <class M>
inline bool lane(M m, int k) {
  if constexpr (W == 1)
    return m;
  else
    return m[k] != 0;
}

// The sea level's passes (see dynamics/sea_level.hpp): each reads a local
// copy of the view, which the stores through its pointers cannot reach.
void fluxes(const FloodingView& view, int j0, int j1) {
  const FloodingView f = view;
  const SweepRange r = sea_level_sweep(f.NX, f.NY);
  for (int J = j0; J <= j1; ++J)
    each_run(r.i0, r.i1 + 1, J,
             [&](const FloodingPoint& at, unsigned) { store(f.QU + at.p, west_flux(at, f)); });
  // The north faces of the last row with the range that ends the sweep.
  for (int J = j0, last = j1 == r.j1 ? j1 + 1 : j1; J <= last; ++J)
    each_run(r.i0, r.i1, J,
             [&](const FloodingPoint& at, unsigned) { store(f.QV + at.p, south_flux(at, f)); });
}

void shares(const FloodingView& view, int j0, int j1) {
  const FloodingView f = view;
  const SweepRange r = sea_level_sweep(f.NX, f.NY);
  for (int J = j0; J <= j1; ++J)
    each_run(r.i0, r.i1, J, [&](const FloodingPoint& at, unsigned) {
      const Mask interior = status_bit(f.interior + at.p, 1);
      if (!any(interior)) return;
      store(f.SHARE + at.p, interior ? cell_share(at, f) : load(f.SHARE + at.p));
    });
}

void limits(const FloodingView& view, int j0, int j1) {
  const FloodingView f = view;
  const SweepRange r = sea_level_sweep(f.NX, f.NY);
  for (int J = j0; J <= j1; ++J)
    each_run(r.i0, r.i1 + 1, J, [&](const FloodingPoint& at, unsigned fresh) {
      const Vec Q = lanes(fresh) ? limited_west_flux(at, f) : load(f.QU + at.p);
      store(f.QU + at.p, Q);
      store(f.qU + at.p, Q / west_face_length(at, f));
    });
  for (int J = j0, last = j1 == r.j1 ? j1 + 1 : j1; J <= last; ++J)
    each_run(r.i0, r.i1, J, [&](const FloodingPoint& at, unsigned fresh) {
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
    each_run(r.i0, r.i1, J, [&](const FloodingPoint& at, unsigned fresh) {
      const Mask m = lanes(fresh) & status_bit(f.interior + at.p, 1);
      if (!any(m)) return;
      store(f.ETA + at.p, m ? eta_flooding(at, f) : load(f.ETA + at.p));
    });
    for (; k < end; ++k) f.open_cell(*f.state, f.open[k].I, J, f.open[k].side);
  }
}

// The new statuses of W points from at, those of wet lanes fresh.
template <class M>
inline void shift_in_lanes(std::uint8_t* status, M wet, unsigned fresh) {
  for (int k = 0; k < W; ++k)
    if (fresh >> k & 1u) shift_in(status[k], lane(wet, k));
}

void statuses(const FloodingView& view, int j0, int j1) {
  const FloodingView f = view;
  const int last = j1 == f.NY - 2 ? f.NY - 1 : j1;
  for (int J = j0 == 2 ? 1 : j0; J <= last; ++J)
    each_run(2, f.NX - 1, J, [&](const FloodingPoint& at, unsigned fresh) {
      shift_in_lanes(f.u_wet + at.p, u_face_wet(at, f), fresh);
    });
  for (int J = j0; J <= last; ++J)
    each_run(1, f.NX - 1, J, [&](const FloodingPoint& at, unsigned fresh) {
      shift_in_lanes(f.v_wet + at.p, v_face_wet(at, f), fresh);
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
  const auto wet_at = [&](int di, int dj) { return status_bit(status + shift(di, dj), WET_NOW); };
  Vec tau;
  const Vec value = velocity(at, f, wet_at, status_is(status, NEWLY_WET), tau);
  store(stress + at.p, wet ? tau : load(stress + at.p));
  store(out + at.p, wet ? value : Vec{});
}

void u_sweep_flooding(const FloodingView& view, int j0, int j1) {
  const FloodingView f = view;
  const SweepRange r = u_sweep(f.NX, f.NY);
  for (int J = j0; J <= j1; ++J)
    each_run(r.i0, r.i1, J, [&](const FloodingPoint& at, unsigned) {
      momentum(f, f.u_wet, f.UNEW, f.TAUXU, at, [](auto&&... a) { return u_new_flooding(a...); });
    });
}

void v_sweep_flooding(const FloodingView& view, int j0, int j1) {
  const FloodingView f = view;
  const SweepRange r = v_sweep(f.NX, f.NY);
  for (int J = j0 < r.j0 ? r.j0 : j0; J <= j1; ++J)
    each_run(r.i0, r.i1, J, [&](const FloodingPoint& at, unsigned) {
      momentum(f, f.v_wet, f.VNEW, f.TAUYV, at, [](auto&&... a) { return v_new_flooding(a...); });
    });
}

}  // namespace

extern const FloodingKernels FLOODING_KERNELS{KERNEL_NAME, fluxes,   shares,           limits,
                                              update,      statuses, u_sweep_flooding, v_sweep_flooding};
