#include "basin.hpp"

#include <cmath>

#include "core/clock.hpp"
#include "core/constants.hpp"

namespace surge::testing {

std::unique_ptr<ModelState> flat_basin(double h, double dx, double dy) {
  auto s = std::make_unique<ModelState>();
  set_configuration(*s);
  s->H.fill(1, s->NX, 1, s->NY, h);
  s->DX.fill(1, s->NX, 1, s->NY, dx);
  s->DY.fill(1, s->NX, 1, s->NY, dy);
  s->PA.fill(1, s->NX, 1, s->NY, PAMB);
  return s;
}

void close_edges(ModelState& s, double land) {
  const int NX = s.NX, NY = s.NY;
  for (int J = 1; J <= NY; ++J)
    for (int I : {1, NX - 1, NX}) s.H(I, J) = land;
  for (int I = 1; I <= NX; ++I)
    for (int J : {1, NY - 1, NY}) s.H(I, J) = land;
}

void RecordingAlarm::raise(const ModelState& s, int I, int J, double FRIC) {
  calls.push_back({s.NSTEP, I, J, FRIC, s.ETA(I, J), s.U(I, J), s.V(I, J), s.UNEW(I, J)});
}

void wind_stress(ModelState& s) {
  Dynamics(s).wind_stress(s);
}
void sea_level(ModelState& s) {
  Dynamics(s).sea_level(s);
}
void u_momentum(ModelState& s, FrictionAlarm& alarm) {
  Dynamics(s).u_momentum(s, alarm);
}
void v_momentum(ModelState& s) {
  Dynamics(s).v_momentum(s);
}
void eddy_viscosity(ModelState& s) {
  Dynamics(s).eddy_viscosity(s);
}

void run_steps(ModelState& s, Dynamics& dynamics, FrictionAlarm& alarm, int n) {
  for (int k = 0; k < n; ++k) {
    advance_clock(s);
    dynamics.step(s, alarm);
  }
}

void run_steps(ModelState& s, FrictionAlarm& alarm, int n) {
  Dynamics dynamics(s);
  run_steps(s, dynamics, alarm, n);
}

bool within_one_ulp(double a, double b) {
  return a == b || std::nextafter(a, b) == b;
}

}  // namespace surge::testing
