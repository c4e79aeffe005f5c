#include "forcing/forcing.hpp"

#include <algorithm>
#include <cmath>

#include "core/air_pressure.hpp"
#include "core/error.hpp"
#include "core/pairs.hpp"
#include "forcing/cf_time.hpp"

namespace surge {
namespace {

// out = lerp(a, b, w) (forcing/lerp.hpp) at the cell centres of rows j0..j1,
// with the end points taken out of the loop, which runs once a step, and
// two points at a time where the processor can.
void blend(const ModelState& s, const Field& a, const Field& b, double w, Field& out, int j0, int j1) {
  for (int j = j0; j <= j1; ++j) {
    const double* pa = a.data() + a.offset(1, j);
    const double* pb = b.data() + b.offset(1, j);
    double* po = out.data() + out.offset(1, j);
    if (w == 0.0 || w == 1.0) {
      std::copy_n(w == 0.0 ? pa : pb, s.NX, po);
      continue;
    }
    int i = 0;
#if SURGE_PAIRS
    for (; i + 2 <= s.NX; i += 2) {
      const Pair x = load_pair(pa + i);
      store_pair(po + i, x - w * (x - load_pair(pb + i)));
    }
#endif
    for (; i < s.NX; ++i) po[i] = pa[i] - w * (pa[i] - pb[i]);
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
  prepare(t, s);
  blend_rows(s, t, 1, s.NY);
}

long ForcingLevels::interval(double t) const {
  long k = static_cast<long>(t / update_);
  if (k > 0 && static_cast<double>(k) * update_ > t) --k;
  if (static_cast<double>(k + 1) * update_ <= t) ++k;
  if (k > 0 && static_cast<double>(k) * update_ >= duration_) --k;
  return k;
}

void ForcingLevels::prepare(double t, const ModelState& s) {
  const long k = interval(t);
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
}

void ForcingLevels::blend_rows(ModelState& s, double t, int j0, int j1) const {
  // The weight of the later level at t in the interval prepared.
  const long k = key_[earlier_];
  const double t0 = update_time(k), t1 = update_time(k + 1);
  const double w = t1 > t0 ? (t - t0) / (t1 - t0) : 0.0;
  const ForcingFields& a = level_[earlier_];
  const ForcingFields& b = level_[1 - earlier_];
  blend(s, a.PA, b.PA, w, s.PA, j0, j1);
  blend(s, a.UW, b.UW, w, s.UW, j0, j1);
  blend(s, a.VW, b.VW, w, s.VW, j0, j1);
}

}  // namespace surge
