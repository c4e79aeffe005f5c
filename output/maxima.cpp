#include "output/maxima.hpp"

#include <cmath>
#include <cstddef>

#include "core/computed_points.hpp"

namespace surge {

Maxima::Maxima(const ModelState& s)
    : nx_(s.NX),
      ny_(s.NY),
      zeta_(static_cast<std::size_t>(s.NX) * static_cast<std::size_t>(s.NY)),
      time_(zeta_.size()),
      speed2_(zeta_.size()),
      flooding_(s.SCHEME == Scheme::flooding) {
  if (!flooding_) return;
  depth_.assign(zeta_.size(), 0.0);
  first_wet_.assign(zeta_.size(), 0.0);
  dry_at_start_.assign(zeta_.size(), false);
  ever_wet_.assign(zeta_.size(), false);
  wetted_.assign(zeta_.size(), false);
  for (int j = 1; j <= ny_; ++j)
    for (int i = 1; i <= nx_; ++i)
      dry_at_start_[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx_) + (i - 1)] =
          !flooding_wet(total_depth(s.H(i, j), s.MSL, s.ETA(i, j)), s.DRYD);
}

void Maxima::update(const ModelState& s, double t) {
  if (!by_rows_) update_rows(s, s.U, s.V, t, 1, ny_);
  started_ = true;
}

void Maxima::update_rows(const ModelState& s, const Field& U, const Field& V, double t, int j0, int j1) {
  for (int j = j0 < 1 ? 1 : j0; j <= j1 && j <= ny_; ++j) {
    const std::size_t row = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx_);
    if (flooding_) {
      update_flooding(s, t, j);
    } else {
      const double* eta = s.ETA.data() + s.ETA.offset(1, j);
      double* zmax = zeta_.data() + row;
      double* tmax = time_.data() + row;
      for (int i = 0; i < nx_; ++i) {
        const bool higher = !started_ || eta[i] > zmax[i];
        zmax[i] = higher ? eta[i] : zmax[i];
        tmax[i] = higher ? t : tmax[i];
      }
    }
    if (j == ny_) continue;
    const double* u = U.data() + U.offset(1, j);
    const double* v = V.data() + V.offset(1, j);
    const double* v_north = V.data() + V.offset(1, j + 1);
    double* s2 = speed2_.data() + row;
    for (int i = 0; i < nx_ - 1; ++i) {
      const double uc = 0.5 * (u[i] + u[i + 1]), vc = 0.5 * (v[i] + v_north[i]);
      const double sq = uc * uc + vc * vc;
      s2[i] = sq > s2[i] ? sq : s2[i];
    }
  }
}

void Maxima::update_flooding(const ModelState& s, double t, int j) {
  for (int i = 1; i <= nx_; ++i) {
    const std::size_t k = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx_) + (i - 1);
    const double eta = s.ETA(i, j), d = total_depth(s.H(i, j), s.MSL, eta);
    if (!flooding_wet(d, s.DRYD)) continue;
    if (!ever_wet_[k] || eta > zeta_[k]) zeta_[k] = eta, time_[k] = t;
    if (d > depth_[k]) depth_[k] = d;
    if (dry_at_start_[k] && !wetted_[k]) wetted_[k] = true, first_wet_[k] = t;
    ever_wet_[k] = true;
  }
}

namespace {

std::vector<double> as_numbers(const std::vector<char>& flags) {
  return {flags.begin(), flags.end()};
}

std::vector<char> as_flags(const std::vector<double>& numbers) {
  std::vector<char> out(numbers.size());
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = numbers[k] != 0.0;
  return out;
}

}  // namespace

Maxima::Saved Maxima::saved() const {
  return {started_,
          zeta_,
          time_,
          speed2_,
          depth_,
          first_wet_,
          as_numbers(dry_at_start_),
          as_numbers(ever_wet_),
          as_numbers(wetted_)};
}

void Maxima::restore(const Saved& m) {
  started_ = m.started;
  zeta_ = m.zeta, time_ = m.time, speed2_ = m.speed2;
  if (!flooding_) return;
  depth_ = m.depth, first_wet_ = m.first_wet;
  dry_at_start_ = as_flags(m.dry_at_start), ever_wet_ = as_flags(m.ever_wet), wetted_ = as_flags(m.wetted);
}

std::vector<double> Maxima::speed() const {
  std::vector<double> out(speed2_.size());
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = std::sqrt(speed2_[k]);
  return out;
}

}  // namespace surge
