// The planned sweeps of the sea level, the two momentum equations and the
// eddy viscosity, W points at a time. Included by sweeps_sse2.cpp and
// sweeps_avx2.cpp inside a namespace of their own, after they have defined
// for their instruction set:
//   W                  lanes per vector, a divisor of LANES
//   Vec, Mask          W doubles, W lane masks (all bits set or clear)
//   vsqrt(Vec)         lane-wise square root
//   any(Mask), all(Mask)
// A chunk of a plan (LANES points) is done as LANES / W vectors in turn.
//
// The arithmetic is the point-wise formulas of the phases, instantiated on
// the vectors; here are only the loads of the plan, the lane masks and the
// blends that keep the points a sweep must not change.

namespace {

struct VecOps {
  using Num = Vec;
  static Vec load(const double* p) {
    Vec v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
  }
  static Vec sqrt(Vec x) { return vsqrt(x); }
  // W copies of x: x - 0.0 is x exactly (even for -0.0), so it folds away.
  static Vec splat(double x) { return x - Vec{}; }
  static Vec zero_below(Vec x, double limit) {
    const Vec magnitude = (Vec)((Mask)x & 0x7fffffffffffffffLL);
    return magnitude < splat(limit) ? splat(0.0) : x;
  }
  static Vec raise_below(Vec x, double floor) { return x < splat(floor) ? splat(floor) : x; }
};
// The same, with the fields the plan holds by row read from their rows.
struct RowOps : VecOps {
  static constexpr bool ROWS = true;
};

inline Vec load(const double* p) {
  return VecOps::load(p);
}
inline void store(double* p, Vec v) {
  __builtin_memcpy(p, &v, sizeof v);
}

// The terms of W lanes of chunk n from lane h on, at, of a momentum
// equation (HM alone, or all): as the plan keeps them, or formed from the
// fields at the points by the equation's own `formed` (u_terms, v_terms).
struct KeptTerms {
  template <class P, class Formed>
  static Vec depth(const SweepView& v, int n, int h, const P&, Formed) {
    return load(v.terms[n].HM + h);
  }
  template <class P, class Formed>
  static MomentumTerms<Vec> all(const SweepView& v, int n, int h, const P&, Formed) {
    const ChunkTerms& c = v.terms[n];
    return {load(c.HM + h), load(c.CDBM + h), load(c.PG + h), load(c.DXDY + h)};
  }
};
struct FormedTerms {
  template <class P, class Formed>
  static Vec depth(const SweepView& v, int, int, const P& at, Formed formed) {
    return formed(at, v).HM;
  }
  template <class P, class Formed>
  static MomentumTerms<Vec> all(const SweepView& v, int, int, const P& at, Formed formed) {
    return formed(at, v);
  }
};

// The lanes of a W-lane part of a chunk whose bits are set in bits, from a
// table of every W-bit pattern, so that a mask is one load.
constexpr struct LaneMasks {
  alignas(64) long long m[1 << W][W];
  constexpr LaneMasks() : m{} {
    for (unsigned bits = 0; bits < (1u << W); ++bits)
      for (unsigned k = 0; k < W; ++k) m[bits][k] = (bits >> k) & 1u ? -1 : 0;
  }
} LANE_MASKS;
inline Mask lanes(unsigned bits) {
  Mask m;
  __builtin_memcpy(&m, LANE_MASKS.m[bits & ((1u << W) - 1)], sizeof m);
  return m;
}

template <class Ops>
void sea_ops(const SweepView& view, int j0, int j1) {
  const SweepView v = view;  // see u_momentum
  for (int k = v.sea_row[j0], end = v.sea_row[j1 + 1]; k < end; ++k) {
    const SeaOp& op = v.sea_ops[k];
    switch (op.kind) {
      case SeaOpKind::chunk:
        for (int h = 0; h < LANES; h += W) {
          const Point<Ops> at{op.offset + h, v.stride, op.J - 1};
          const Vec eta = load(v.ETA + at.p);
          const Vec e = eta_interior(at, v);
          store(v.ETA + at.p, lanes(op.interior >> h) ? e : (lanes(op.dry >> h) ? VecOps::splat(0.0) : eta));
        }
        break;
      case SeaOpKind::radiation:
        v.ETA[op.offset] = radiation(v.RAMP, op.a, op.b, (op.w_is_u ? v.U : v.V)[op.w_offset]);
        break;
      case SeaOpKind::wave:
        v.wave_cell(*v.state, op.I, op.J, op.side, v.NSTEP);
        break;
      case SeaOpKind::level:
        v.ETA[op.offset] = open_level(v.BFORM, v.RAMP, op.a, op.b, (op.w_is_u ? v.U : v.V)[op.w_offset],
                                      v.ETAB[op.offset], v.WEXT[op.offset]);
        break;
    }
  }
}

void sea_level(const SweepView& v, int j0, int j1) {
  if (v.DX.by_row) return sea_ops<RowOps>(v, j0, j1);
  sea_ops<VecOps>(v, j0, j1);
}

// Stores W new velocities from offset p on, lane h on of chunk c. Where a
// lane raises the friction alarm the lanes are stored one by one, each alarm
// raised before its point's new value is stored, in sweep order; that rare
// path is a function of its own, so that the common one keeps its values in
// registers.
__attribute__((noinline, cold)) void store_with_alarms(const SweepView& v, const MomentumChunk& c, int h,
                                                       double* out, Vec value, Vec FRIC, Mask alarm) {
  const int p = c.offset + h;
  for (int k = 0; k < W; ++k) {
    if (alarm[k]) v.raise_alarm(*v.alarm, *v.state, c.I + h + k, c.J, FRIC[k]);
    out[p + k] = value[k];
  }
}
inline void store_velocity(const SweepView& v, const MomentumChunk& c, int h, double* out, Vec value,
                           Vec FRIC, Mask wet) {
  const Mask alarm = wet & (FRIC > VecOps::splat(FRIC_ALARM));
  if (!any(alarm)) return store(out + c.offset + h, value);
  store_with_alarms(v, c, h, out, value, FRIC, alarm);
}

// The wind term of W lanes of chunk n: while the wind is kept, as kept;
// otherwise the stress at the points (stored at the wet ones) over HM.
template <class P, class Stress>
inline Vec wind_term(const SweepView& v, int n, int h, const P& at, double* field, Mask wet, Vec HM,
                     Stress stress) {
  double* kept = v.wind + n * LANES + h;
  if (!v.refresh_wind) return load(kept);
  const Vec tau = stress(at, v);
  store(field + at.p, wet ? tau : load(field + at.p));
  const Vec term = tau / HM;
  store(kept, term);
  return term;
}

// The sweeps work on a local copy of the view: stores through the field
// pointers cannot reach it, so its pointers need not be read anew after each
// store. Each form's sweep has the equation inlined (flatten): with two
// forms of each the compiler would otherwise call it, its vectors passed
// through memory, at 1.6 times the time on the SSE2 path.
template <class Terms, class Ops>
[[gnu::flatten]] void u_chunks(const SweepView& view, int j0, int j1) {
  const SweepView v = view;
  for (int k = v.zero_row[j0], end = v.zero_row[j1 + 1]; k < end; ++k) v.UNEW[v.zeros[k]] = 0.0;
  for (int n = v.chunk_row[j0], end = v.chunk_row[j1 + 1]; n < end; ++n) {
    const MomentumChunk& c = v.chunks[n];
    for (int h = 0; h < LANES; h += W) {
      const Point<Ops> at{c.offset + h, v.stride, c.J - 1};
      const Mask wet = lanes(c.wet >> h);
      const auto formed = [](const Point<Ops>& a, const SweepView& f) { return u_terms<Ops>(a, f); };
      // The terms are taken after the wind term's stores, which might reach
      // them (or the fields they are formed from) as far as the compiler
      // knows.
      const Vec wind = wind_term(v, n, h, at, v.TAUXU, wet, Terms::depth(v, n, h, at, formed),
                                 [](const Point<Ops>& a, const SweepView& f) { return u_wind_stress(a, f); });
      const MomentumTerms<Vec> t = Terms::all(v, n, h, at, formed);
      Vec FRIC;
      const Vec un = u_new(at, v, t, wind, FRIC);
      store_velocity(v, c, h, v.UNEW,
                     wet ? un : (lanes(c.zero >> h) ? VecOps::splat(0.0) : load(v.UNEW + at.p)), FRIC, wet);
    }
  }
}

template <class Terms, class Ops>
[[gnu::flatten]] void v_chunks(const SweepView& view, int j0, int j1) {
  const SweepView v = view;
  for (int k = v.zero_row[j0], end = v.zero_row[j1 + 1]; k < end; ++k) v.VNEW[v.zeros[k]] = 0.0;
  for (int n = v.chunk_row[j0], end = v.chunk_row[j1 + 1]; n < end; ++n) {
    const MomentumChunk& c = v.chunks[n];
    for (int h = 0; h < LANES; h += W) {
      const Point<Ops> at{c.offset + h, v.stride, c.J - 1};
      const Mask wet = lanes(c.wet >> h);
      const auto formed = [](const Point<Ops>& a, const SweepView& f) { return v_terms<Ops>(a, f); };
      // The terms are taken after the wind term's stores, which might reach
      // them (or the fields they are formed from) as far as the compiler
      // knows.
      const Vec wind = wind_term(v, n, h, at, v.TAUYV, wet, Terms::depth(v, n, h, at, formed),
                                 [](const Point<Ops>& a, const SweepView& f) { return v_wind_stress(a, f); });
      const MomentumTerms<Vec> t = Terms::all(v, n, h, at, formed);
      const Vec vn = v_new(at, v, t, wind);
      store(v.VNEW + at.p, wet ? vn : (lanes(c.zero >> h) ? VecOps::splat(0.0) : load(v.VNEW + at.p)));
    }
  }
}

void u_momentum(const SweepView& v, int j0, int j1) {
  if (v.terms) return u_chunks<KeptTerms, VecOps>(v, j0, j1);
  if (v.DX.by_row) return u_chunks<FormedTerms, RowOps>(v, j0, j1);
  u_chunks<FormedTerms, VecOps>(v, j0, j1);
}

void v_momentum(const SweepView& v, int j0, int j1) {
  if (v.terms) return v_chunks<KeptTerms, VecOps>(v, j0, j1);
  if (v.DX.by_row) return v_chunks<FormedTerms, RowOps>(v, j0, j1);
  v_chunks<FormedTerms, VecOps>(v, j0, j1);
}

// Calls body(at) for runs of W cells covering I = lo..hi of row J (hi - lo
// >= W - 1); the last run is moved back to end at hi and overlaps the one
// before it, which is harmless where a run only writes what it does not read.
template <class Ops, class Body>
inline void over_row(std::ptrdiff_t stride, int lo, int hi, int J, Body body) {
  for (int I = lo;; I += W) {
    if (I + W - 1 > hi) I = hi - (W - 1);
    body(Point<Ops>{(I - 1) + stride * (J - 1), stride, J - 1});
    if (I + W - 1 >= hi) break;
  }
}

template <class Ops>
void vorticity_rows(const SweepView& view, int j0, int j1) {
  const SweepView v = view;  // see u_momentum
  for (int J = j0; J <= j1; ++J)
    over_row<Ops>(v.stride, 2, v.NX - 2, J,
                  [&](const Point<Ops>& at) { store(v.VORT + at.p, vorticity(at, v)); });
}

void vorticity_pass(const SweepView& v, int j0, int j1) {
  if (v.DX.by_row) return vorticity_rows<RowOps>(v, j0, j1);
  vorticity_rows<VecOps>(v, j0, j1);
}

// The viscosity with the plan's scale and floor. Below ah_floor the
// viscosity is certainly under AHMIN: the square root and the product are
// monotonic, so the clamp decides it.
__attribute__((noinline)) void viscosity_kept(const SweepView& view, int j0, int j1) {
  const SweepView v = view;  // see u_momentum
  for (int J = j0; J <= j1; ++J)
    over_row<VecOps>(v.stride, 2, v.NX - 2, J, [&](const Point<VecOps>& at) {
      const Vec S = vorticity_gradient(at, v);
      if (all(S < load(v.ah_floor + at.p))) return store(v.AH + at.p, VecOps::splat(v.AHMIN));
      store(v.AH + at.p, viscosity<VecOps>(load(v.ah_scale + at.p), S, v.AHMIN));
    });
}

// The viscosity with the scale formed at the corners, the clamp deciding
// every one.
template <class Ops>
__attribute__((noinline)) void viscosity_formed(const SweepView& view, int j0, int j1) {
  const SweepView v = view;  // see u_momentum
  for (int J = j0; J <= j1; ++J)
    over_row<Ops>(v.stride, 2, v.NX - 2, J, [&](const Point<Ops>& at) {
      store(v.AH + at.p, viscosity<VecOps>(viscosity_scale(at, v), vorticity_gradient(at, v), v.AHMIN));
    });
}

void viscosity_pass(const SweepView& v, int j0, int j1) {
  if (v.ah_scale) return viscosity_kept(v, j0, j1);
  if (v.DX.by_row) return viscosity_formed<RowOps>(v, j0, j1);
  viscosity_formed<VecOps>(v, j0, j1);
}

}  // namespace

extern const SweepKernels KERNELS{KERNEL_NAME, sea_level,      u_momentum,
                                  v_momentum,  vorticity_pass, viscosity_pass};
