#include "forcing/tide_potential.hpp"

#include <cmath>
#include <numbers>
#include <string_view>

#include "forcing/tide_constituents.hpp"

namespace surge {

namespace {

constexpr double DEG = std::numbers::pi / 180.0;

struct EquilibriumAmplitude {
  std::string_view name;
  double A;  // m
  bool diurnal;
};

constexpr EquilibriumAmplitude AMPLITUDES[] = {
    {"M2", 0.242334, false}, {"S2", 0.112841, false}, {"N2", 0.046398, false}, {"K2", 0.030704, false},
    {"K1", 0.141565, true},  {"O1", 0.100514, true},  {"P1", 0.046843, true},  {"Q1", 0.019256, true},
};

}  // namespace

TidePotential::TidePotential(double unix_start, bool nodal) {
  for (const EquilibriumAmplitude& e : AMPLITUDES) {
    const Constituent& c = *find_constituent(e.name);
    NodalCorrection nc = surge::nodal(c, unix_start);
    if (!nodal) nc.f = 1.0, nc.u = 0.0;
    const TideHarmonic h{c.speed_deg_per_hour * DEG / 3600.0, nc.f * e.A * LOVE_FACTOR, (nc.v0 + nc.u) * DEG};
    (e.diurnal ? diurnal_ : semidiurnal_).push_back(h);
  }
}

void TidePotential::set_levels(ModelState& s, double t) const {
  set_rows(s, t, 1, s.NY);
}

void TidePotential::set_rows(ModelState& s, double t, int j0, int j1) const {
  for (int J = j0; J <= j1; ++J)
    for (int I = 1; I <= s.NX; ++I) {
      const double phi = s.LAT(I, J) * DEG, lambda = s.LON(I, J) * DEG;
      const double c = std::cos(phi), semi = c * c, di = std::sin(2.0 * phi);
      double z = 0.0;
      for (const TideHarmonic& h : semidiurnal_)
        z += h.amp * semi * std::cos(h.speed * t + h.phase + 2.0 * lambda);
      for (const TideHarmonic& h : diurnal_) z += h.amp * di * std::cos(h.speed * t + h.phase + lambda);
      s.ETQ(I, J) = z;
    }
}

}  // namespace surge
