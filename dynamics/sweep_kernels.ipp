// The vector sweeps of the sea level, the two momentum equations and the
// eddy viscosity, W points at a time. Included by sweeps_portable.cpp and
// sweeps_avx2.cpp inside a namespace of their own, after they have defined
// for their instruction set:
//   W                  lanes per vector, a divisor of LANES
//   Vec, Mask          W doubles, W lane masks (all bits set or clear)
//   vsqrt(Vec)         lane-wise square root
//   any(Mask), all(Mask)
// A chunk of a plan (LANES points) is done as LANES / W vectors in turn.
//
// Every lane computes exactly the operations of the scalar scheme in the same
// order: the vector instructions are the IEEE operations of one lane each, no
// operation is contracted (-ffp-contract=off) and nothing is reassociated.
// x / 2 is written x * 0.5 and x / 4 is x * 0.25, which give the same double
// always. Points that must not be computed are blended away afterwards.

namespace {

constexpr int ROW = 500;  // distance of (I,J+1) from (I,J) in a Field

inline Vec load(const double* p) {
  Vec v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
inline void store(double* p, Vec v) {
  __builtin_memcpy(p, &v, sizeof v);
}
inline Vec splat(double x) {
  return Vec{} + x;
}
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
inline Vec vabs(Vec x) {
  return (Vec)((Mask)x & 0x7fffffffffffffffLL);
}
// Values of magnitude strictly below limit become 0.0; NaN stays.
inline Vec zero_below(Vec x, double limit) {
  return vabs(x) < splat(limit) ? splat(0.0) : x;
}

// Continuity update of the interior cells (lanes in `interior`) and the dry
// cells (lanes in `dry`) of W cells from offset p on; the other lanes keep
// their value.
inline void sea_part(const SweepView& v, int p, unsigned interior, unsigned dry) {
  const Vec eta = load(v.ETA + p);
  const Vec h = load(v.H + p);
  const Vec flux_y =
      (load(v.H + p + ROW) + h) * load(v.V + p + ROW) - (h + load(v.H + p - ROW)) * load(v.V + p);
  const Vec flux_x = (load(v.H + p + 1) + h) * load(v.U + p + 1) - (h + load(v.H + p - 1)) * load(v.U + p);
  const Vec e =
      zero_below(eta - splat(0.5 * v.DT) * (flux_y / load(v.DY + p) + flux_x / load(v.DX + p)), ETA_CLAMP);
  store(v.ETA + p, lanes(interior) ? e : (lanes(dry) ? splat(0.0) : eta));
}

void sea_level(const SweepView& view) {
  const SweepView v = view;  // see u_momentum
  for (int k = 0; k < v.n_sea_ops; ++k) {
    const SeaOp& op = v.sea_ops[k];
    switch (op.kind) {
      case SeaOpKind::chunk:
        for (int h = 0; h < LANES; h += W) sea_part(v, op.offset + h, op.interior >> h, op.dry >> h);
        break;
      case SeaOpKind::radiation:
        v.ETA[op.offset] = op.a + op.b * (op.w_is_u ? v.U : v.V)[op.w_offset];
        break;
      case SeaOpKind::wave:
        v.wave_cell(*v.state, op.I, op.J, op.side);
        break;
    }
  }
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
  const Mask alarm = wet & (FRIC > splat(FRIC_ALARM));
  if (!any(alarm)) return store(out + c.offset + h, value);
  store_with_alarms(v, c, h, out, value, FRIC, alarm);
}

// W points of the U equation, lane h on of chunk c.
inline void u_part(const SweepView& v, MomentumChunk& c, int h) {
  const int p = c.offset + h;
  const Mask wet = lanes(c.wet >> h);
  const Vec HM = load(c.HM + h);
  if (v.refresh_wind) {
    const Vec TAUXU = (load(v.TAUX + p) + load(v.TAUX + p - 1)) * 0.5;
    store(v.TAUXU + p, wet ? TAUXU : load(v.TAUXU + p));
    store(c.WIND + h, TAUXU / HM);
  }
  const Vec U = load(v.U + p), Ue = load(v.U + p + 1), Uw = load(v.U + p - 1);
  const Vec Un = load(v.U + p + ROW), Us = load(v.U + p - ROW);
  const Vec VBAR = (load(v.V + p) + load(v.V + p - 1) + load(v.V + p + ROW) + load(v.V + p + ROW - 1)) * 0.25;
  const Vec FRIC = vsqrt(VBAR * VBAR + U * U) * (load(c.CDBM + h) * U);
  const Vec AHM = (load(v.AH + p) + load(v.AH + p + ROW)) * 0.5;
  const Vec DX = load(v.DX + p);
  const Vec ADVX = (Ue - Uw) * U * 0.5 / DX;
  const Vec ADVY = (Un - Us) * VBAR * 0.5 / load(v.DY + p);
  const Vec R = FRIC / HM + load(c.PG + h) + GRAV * (load(v.ETA + p) - load(v.ETA + p - 1)) / DX + ADVY +
                ADVX - VBAR * load(v.FCOR + p) - load(c.WIND + h) -
                AHM * (Ue + Uw + Un + Us - 4.0 * U) / load(c.DXDY + h);
  const Vec un = zero_below(U - v.DT * R, VELOCITY_CLAMP);
  store_velocity(v, c, h, v.UNEW, wet ? un : (lanes(c.zero >> h) ? splat(0.0) : load(v.UNEW + p)), FRIC, wet);
}

// The sweeps work on a local copy of the view: stores through the field
// pointers cannot reach it, so its pointers need not be read anew after each
// store.
void u_momentum(const SweepView& view) {
  const SweepView v = view;
  for (int k = 0; k < v.n_zeros; ++k) v.UNEW[v.zeros[k]] = 0.0;
  for (int n = 0; n < v.n_chunks; ++n)
    for (int h = 0; h < LANES; h += W) u_part(v, v.chunks[n], h);
}

// W points of the V equation, lane h on of chunk c.
inline void v_part(const SweepView& v, MomentumChunk& c, int h) {
  const int p = c.offset + h;
  const Mask wet = lanes(c.wet >> h);
  const Vec HM = load(c.HM + h);
  if (v.refresh_wind) {
    const Vec TAUYV = (load(v.TAUY + p) + load(v.TAUY + p - ROW)) * 0.5;
    store(v.TAUYV + p, wet ? TAUYV : load(v.TAUYV + p));
    store(c.WIND + h, TAUYV / HM);
  }
  const Vec V = load(v.V + p), Ve = load(v.V + p + 1), Vw = load(v.V + p - 1);
  const Vec Vn = load(v.V + p + ROW), Vs = load(v.V + p - ROW);
  const Vec UBAR = (load(v.U + p) + load(v.U + p + 1) + load(v.U + p - ROW) + load(v.U + p - ROW + 1)) * 0.25;
  const Vec FRIC = vsqrt(UBAR * UBAR + V * V) * (load(c.CDBM + h) * V);
  const Vec AHM = (load(v.AH + p) + load(v.AH + p + 1)) * 0.5;
  const Vec DY = load(v.DY + p);
  const Vec ADVX = (Ve - Vw) * UBAR * 0.5 / load(v.DX + p);
  const Vec ADVY = (Vn - Vs) * V * 0.5 / DY;
  const Vec R = FRIC / HM + load(c.PG + h) + GRAV * (load(v.ETA + p) - load(v.ETA + p - ROW)) / DY +
                UBAR * load(v.FCOR + p) - load(c.WIND + h) -
                AHM * (Vn + Vs + Ve + Vw - 4.0 * V) / load(c.DXDY + h) + ADVX + ADVY;
  const Vec vn = zero_below(V - v.DT * R, VELOCITY_CLAMP);
  store(v.VNEW + p, wet ? vn : (lanes(c.zero >> h) ? splat(0.0) : load(v.VNEW + p)));
}

void v_momentum(const SweepView& view) {
  const SweepView v = view;
  for (int k = 0; k < v.n_zeros; ++k) v.VNEW[v.zeros[k]] = 0.0;
  for (int n = 0; n < v.n_chunks; ++n)
    for (int h = 0; h < LANES; h += W) v_part(v, v.chunks[n], h);
}

// Calls body(I) for runs of W cells covering I = lo..hi (hi - lo >= W - 1);
// the last run is moved back to end at hi and overlaps the one before it,
// which is harmless where a run only writes what it does not read.
template <class Body>
inline void over_row(int lo, int hi, Body body) {
  for (int I = lo;; I += W) {
    if (I + W - 1 > hi) I = hi - (W - 1);
    body(I);
    if (I + W - 1 >= hi) break;
  }
}

void eddy_viscosity(const SweepView& view) {
  const SweepView v = view;  // see u_momentum
  const int NX = v.NX, NY = v.NY;
  for (int J = 2; J <= NY - 2; ++J)
    over_row(2, NX - 2, [&](int I) {
      const int p = (I - 1) + ROW * (J - 1);
      const Vec vort = (load(v.U + p) - load(v.U + p - ROW)) / load(v.DY + p - ROW) -
                       (load(v.V + p) - load(v.V + p - 1)) / load(v.DX + p - 1);
      store(v.VORT + p, vort);
    });
  const Vec AHMIN = splat(v.AHMIN);
  for (int J = 2; J <= NY - 2; ++J)
    over_row(2, NX - 2, [&](int I) {
      const int p = (I - 1) + ROW * (J - 1);
      const Vec dj = load(v.VORT + p + ROW) - load(v.VORT + p - ROW);
      const Vec di = load(v.VORT + p + 1) - load(v.VORT + p - 1);
      const Vec S = dj * dj + di * di;
      // Below ah_floor the viscosity is certainly under AHMIN: the square
      // root and the product are monotonic, so the clamp decides it.
      if (all(S < load(v.ah_floor + p))) return store(v.AH + p, AHMIN);
      const Vec AH = load(v.ah_scale + p) * vsqrt(S);
      store(v.AH + p, AH < AHMIN ? AHMIN : AH);
    });
}

}  // namespace

extern const SweepKernels KERNELS{KERNEL_NAME, sea_level, u_momentum, v_momentum, eddy_viscosity};
