#include "output/maxima.hpp"

#include <cmath>
#include <cstddef>

namespace surge {

Maxima::Maxima(const ModelState& s)
    : nx_(s.NX),
      ny_(s.NY),
      zeta_(static_cast<std::size_t>(s.NX) * static_cast<std::size_t>(s.NY)),
      time_(zeta_.size()),
      speed2_(zeta_.size()) {}

void Maxima::update(const ModelState& s, double t) {
  for (int j = 1; j <= ny_; ++j) {
    const std::size_t row = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx_);
    const double* eta = s.ETA.data() + Field::offset(1, j);
    double* zmax = zeta_.data() + row;
    double* tmax = time_.data() + row;
    for (int i = 0; i < nx_; ++i) {
      const bool higher = !started_ || eta[i] > zmax[i];
      zmax[i] = higher ? eta[i] : zmax[i];
      tmax[i] = higher ? t : tmax[i];
    }
    if (j == ny_) continue;
    const double* u = s.U.data() + Field::offset(1, j);
    const double* v = s.V.data() + Field::offset(1, j);
    const double* v_north = s.V.data() + Field::offset(1, j + 1);
    double* s2 = speed2_.data() + row;
    for (int i = 0; i < nx_ - 1; ++i) {
      const double uc = 0.5 * (u[i] + u[i + 1]), vc = 0.5 * (v[i] + v_north[i]);
      const double sq = uc * uc + vc * vc;
      s2[i] = sq > s2[i] ? sq : s2[i];
    }
  }
  started_ = true;
}

std::vector<double> Maxima::speed() const {
  std::vector<double> out(speed2_.size());
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = std::sqrt(speed2_[k]);
  return out;
}

}  // namespace surge
