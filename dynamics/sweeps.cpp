#include "dynamics/sweeps.hpp"

#include "dynamics/phases.hpp"

namespace surge {

namespace {
const SweepKernels* best_kernels() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? &sweeps_avx2::KERNELS : &sweeps_portable::KERNELS;
}
// Chosen on first use, so that a choice made before (even during static
// initialisation, as surge-portable does) stands.
const SweepKernels* active = nullptr;
}  // namespace

const SweepKernels& sweep_kernels() {
  if (active == nullptr) active = best_kernels();
  return *active;
}

void set_kernel_path(KernelPath path) {
  active = path == KernelPath::portable ? &sweeps_portable::KERNELS : best_kernels();
}

SweepView sweep_view(ModelState& s) {
  SweepView v{};
  v.NX = s.NX;
  v.NY = s.NY;
  v.DT = s.DT;
  v.H = s.H.data();
  v.DX = s.DX.data();
  v.DY = s.DY.data();
  v.FCOR = s.FCOR.data();
  v.PA = s.PA.data();
  v.TAUX = s.TAUX.data();
  v.TAUY = s.TAUY.data();
  v.U = s.U.data();
  v.V = s.V.data();
  v.ETA = s.ETA.data();
  v.UNEW = s.UNEW.data();
  v.VNEW = s.VNEW.data();
  v.TAUXU = s.TAUXU.data();
  v.TAUYV = s.TAUYV.data();
  v.AH = s.AH.data();
  v.VORT = s.VORT.data();
  v.state = &s;
  return v;
}

void ensure_static_structure(ModelState& s) {
  if (!s.statics.ready) prepare_static_structure(s);
}

}  // namespace surge
