#include "basin.hpp"

#include <cmath>
#include <cstring>
#include <sstream>
#include <utility>

#include "core/clock.hpp"
#include "core/constants.hpp"
#include "core/run_config.hpp"
#include "dynamics/static_fields.hpp"

namespace surge::testing {

std::unique_ptr<ModelState> flat_basin(double h, double dx, double dy, int nx, int ny) {
  RunConfig c;
  c.grid.nx = nx;
  c.grid.ny = ny;
  auto s = std::make_unique<ModelState>();
  set_configuration(*s, c);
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

std::unique_ptr<ModelState> varied_case(bool by_row) {
  auto s = std::make_unique<ModelState>();
  set_configuration(*s);
  s->AMPS = 0.05;
  s->PERS = 600.0;
  s->AMPE = 0.02;
  s->PERE = 900.0;
  const int NX = s->NX, NY = s->NY;
  for (int J = 1; J <= NY; ++J)
    for (int I = 1; I <= NX; ++I) {
      const int k = (I * 37 + J * 101 + I * J * 7) % 97;
      double h = 3.0 + 0.6 * k + 0.02 * I * J;
      if (k < 9) h = -2.0 + 0.25 * k;  // land, some of it between 0 and 1 m
      if (k == 11) h = 1.0;
      if (k == 12) h = 1.5;
      if (k == 13) h = 2.0;
      if (I > 20 && I < 26 && J > 30) h = -4.0;  // a peninsula from the north
      if (J == 1 && I > 40) h = 0.5;             // part of the south edge closed
      if (I == 1 && J < 10) h = 1.0;             // part of the west edge closed
      s->H(I, J) = h;
      const int i = by_row ? 1 : I;  // the column the cell sizes and latitude follow
      s->DX(I, J) = 900.0 + 13.0 * ((i * J) % 17) + 0.125 * J;
      s->DY(I, J) = 1100.0 - 7.0 * ((i + 3 * J) % 13);
      s->LAT(I, J) = 38.0 + 0.05 * J - 0.01 * i;
      s->LON(I, J) = 10.0 + 0.05 * I;
    }
  static_fields(*s);
  for (int J = 1; J <= NY; ++J)
    for (int I = 1; I <= NX; ++I) {
      const double r2 = (I - 30.0) * (I - 30.0) + (J - 20.0) * (J - 20.0);
      s->PA(I, J) = PAMB - 4000.0 * std::exp(-r2 / 150.0) + 3.0 * ((I * J) % 5);
      s->UW(I, J) = 12.0 * std::sin(0.2 * J) + 0.1 * I;
      s->VW(I, J) = -9.0 * std::cos(0.15 * I) + 0.05 * J;
    }
  return s;
}

std::unique_ptr<ModelState> varied_flooding(bool levels) {
  auto s = varied_case();
  s->SCHEME = Scheme::flooding;
  s->DRYD = 0.05;
  s->MSL = 0.6;
  s->DT = 5.0;
  s->POTENTIAL = true;
  s->OPEN_LEVEL = levels;
  s->BFORM = BoundaryForm::flather;
  static_fields(*s);
  for (int J = 1; J <= s->NY; ++J)
    for (int I = 1; I <= s->NX; ++I) {
      s->ETQ(I, J) = 0.02 * std::sin(0.1 * I + 0.05 * J);
      s->ETAB(I, J) = 0.3 * std::cos(0.2 * J);
      s->WEXT(I, J) = 0.1 * std::sin(0.3 * I);
    }
  return s;
}

// Every field but UNEW and VNEW, which new_levels adds.
std::string first_difference(const ModelState& a, const ModelState& b, bool new_levels) {
  std::vector<std::pair<const char*, Field ModelState::*>> fields = {
      {"LON", &ModelState::LON},     {"LAT", &ModelState::LAT},     {"DX", &ModelState::DX},
      {"DY", &ModelState::DY},       {"H", &ModelState::H},         {"PA", &ModelState::PA},
      {"UW", &ModelState::UW},       {"VW", &ModelState::VW},       {"WSPD", &ModelState::WSPD},
      {"CDA", &ModelState::CDA},     {"TAUX", &ModelState::TAUX},   {"TAUY", &ModelState::TAUY},
      {"TAUXU", &ModelState::TAUXU}, {"TAUYV", &ModelState::TAUYV}, {"LATR", &ModelState::LATR},
      {"FCOR", &ModelState::FCOR},   {"CDB", &ModelState::CDB},     {"AH", &ModelState::AH},
      {"VORT", &ModelState::VORT},   {"U", &ModelState::U},         {"V", &ModelState::V},
      {"ETA", &ModelState::ETA},
  };
  if (new_levels) fields.insert(fields.end(), {{"UNEW", &ModelState::UNEW}, {"VNEW", &ModelState::VNEW}});
  for (const auto& [name, f] : fields) {
    const double* x = (a.*f).data();
    const double* y = (b.*f).data();
    const FieldShape shape = (a.*f).shape();
    if (shape != (b.*f).shape()) return std::string(name) + ": shapes differ";
    for (int n = 0; n < static_cast<int>(shape.slots()); ++n)
      if (std::memcmp(x + n, y + n, sizeof(double)) != 0) {
        std::ostringstream out;
        out.precision(17);
        out << name << "(" << n % shape.stride + 1 << "," << n / shape.stride + 1 << "): " << x[n] << " vs "
            << y[n];
        return out.str();
      }
  }
  if (a.NSTEP != b.NSTEP) return "clock";
  return "";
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
