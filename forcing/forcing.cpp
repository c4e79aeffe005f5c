#include "forcing/forcing.hpp"

#include <algorithm>
#include <cmath>

#include "core/air_pressure.hpp"
#include "core/error.hpp"
#include "forcing/cf_time.hpp"

namespace surge {
namespace {

void copy_centres(const ModelState& s, const Field& from, Field& to) {
  for (int j = 1; j <= s.NY; ++j)
    for (int i = 1; i <= s.NX; ++i) to(i, j) = from(i, j);
}

// out = lerp(a, b, w) (forcing/lerp.hpp) at every cell centre, with the end
// points taken out of the loop, which runs once a step.
void blend(const ModelState& s, const Field& a, const Field& b, double w, Field& out) {
  if (w == 0.0 || w == 1.0) return copy_centres(s, w == 0.0 ? a : b, out);
  for (int j = 1; j <= s.NY; ++j) {
    const double* pa = a.data() + a.offset(1, j);
    const double* pb = b.data() + b.offset(1, j);
    double* po = out.data() + out.offset(1, j);
    for (int i = 0; i < s.NX; ++i) po[i] = pa[i] - w * (pa[i] - pb[i]);
  }
}

}  // namespace

void check_forcing_fields(const ModelState& s, const Field& pa, const Field& uw, const Field& vw,
                          const std::string& when) {
  for (int j = 1; j <= s.NY; ++j)
    for (int i = 1; i <= s.NX; ++i) {
      const auto refuse_at = [&](const char* quantity, const std::string& why) {
        throw FatalError("the forcing at " + when + ", cell (" + std::to_string(i) + "," + std::to_string(j) +
                         "): " + quantity + " " + why);
      };
      if (const std::string why = pressure_fault(pa(i, j)); !why.empty()) refuse_at("air pressure", why);
      if (const std::string why = wind_fault(uw(i, j)); !why.empty()) refuse_at("eastward wind", why);
      if (const std::string why = wind_fault(vw(i, j)); !why.empty()) refuse_at("northward wind", why);
    }
}

void CheckedForcing::evaluate(double t, const ModelState& s, Field& pa, Field& uw, Field& vw) const {
  source_->evaluate(t, s, pa, uw, vw);
  check_forcing_fields(s, pa, uw, vw, format_date_time(start_ + t));
}

ForcingLevels::ForcingLevels(const ForcingSource& source, double update, double duration,
                             const FieldShape& shape)
    : source_(source),
      update_(update),
      duration_(duration),
      level_{{Field(shape), Field(shape), Field(shape)}, {Field(shape), Field(shape), Field(shape)}} {
  if (!(update > 0.0) || !std::isfinite(update))
    throw FatalError("the interval between forcing updates must be positive");
}

double ForcingLevels::update_time(long k) const {
  return std::min(static_cast<double>(k) * update_, duration_);
}

void ForcingLevels::evaluate_into(int level, long k, const ModelState& s) {
  ForcingFields& f = level_[level];
  source_.evaluate(update_time(k), s, f.PA, f.UW, f.VW);
  key_[level] = k;
}

void ForcingLevels::set(double t, ModelState& s) {
  // The interval [update_time(k), update_time(k + 1)] that holds t; at the
  // run's end, the last one.
  long k = static_cast<long>(t / update_);
  if (k > 0 && static_cast<double>(k) * update_ > t) --k;
  if (static_cast<double>(k + 1) * update_ <= t) ++k;
  if (k > 0 && static_cast<double>(k) * update_ >= duration_) --k;

  const int later = 1 - earlier_;
  if (!primed_ || key_[earlier_] != k) {
    if (primed_ && key_[later] == k) {
      // The usual step into the next interval: the later level becomes the earlier.
      earlier_ = later;
      evaluate_into(1 - earlier_, k + 1, s);
    } else {
      evaluate_into(earlier_, k, s);
      evaluate_into(1 - earlier_, k + 1, s);
    }
    primed_ = true;
  }

  const double t0 = update_time(k), t1 = update_time(k + 1);
  const double w = t1 > t0 ? (t - t0) / (t1 - t0) : 0.0;
  const ForcingFields& a = level_[earlier_];
  const ForcingFields& b = level_[1 - earlier_];
  blend(s, a.PA, b.PA, w, s.PA);
  blend(s, a.UW, b.UW, w, s.UW);
  blend(s, a.VW, b.VW, w, s.VW);
}

}  // namespace surge
