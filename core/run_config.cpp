#include "core/run_config.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace surge {

std::string ConfigOrigin::where(const std::string& key) const {
  const auto it = lines.find(key);
  if (it == lines.end()) return file.string() + ": " + key + " (default)";
  return file.string() + ":" + std::to_string(it->second) + ": " + key;
}

void refuse(const ConfigOrigin& origin, const std::string& key, const std::string& reason) {
  throw ConfigError(origin.where(key) + ": " + reason);
}

std::filesystem::path RunConfig::resolve(const std::filesystem::path& p) const {
  if (p.empty() || p.is_absolute() || base_dir.empty()) return p;
  return base_dir / p;
}

std::int32_t RunConfig::step_count() const {
  return static_cast<std::int32_t>(std::llround(time.hours * 3600.0 / time.step_seconds));
}

std::int32_t RunConfig::output_every() const {
  return static_cast<std::int32_t>(std::llround(output.interval_minutes * 60.0 / time.step_seconds));
}

std::int32_t RunConfig::checkpoint_every() const {
  if (output.checkpoint.empty() || !(output.checkpoint_hours > 0.0)) return 0;
  return static_cast<std::int32_t>(std::llround(output.checkpoint_hours * 3600.0 / time.step_seconds));
}

std::vector<RunConfig::Interval> RunConfig::step_intervals() const {
  std::vector<Interval> intervals{{"output", output.interval_minutes * 60.0}};
  if (forcing.source != ForcingKind::files)
    intervals.push_back({"forcing update", forcing.update_minutes * 60.0});
  if (!output.checkpoint.empty() && output.checkpoint_hours > 0.0)
    intervals.push_back({"checkpoint", output.checkpoint_hours * 3600.0});
  return intervals;
}

namespace {

// seconds in milliseconds when that is a whole number of at least 1, else 0.
std::int64_t whole_milliseconds(double seconds) {
  const double ms = seconds * 1000.0;
  const double k = std::round(ms);
  if (!(k >= 1.0) || std::fabs(ms - k) > 1e-9 * k) return 0;
  return static_cast<std::int64_t>(k);
}

}  // namespace

double largest_dividing_step(double at_most, const std::vector<RunConfig::Interval>& intervals) {
  std::int64_t common = 0;  // milliseconds
  for (const RunConfig::Interval& in : intervals) {
    const std::int64_t ms = whole_milliseconds(in.seconds);
    if (ms == 0) return 0.0;
    common = std::gcd(common, ms);
  }
  const double cap = std::min(at_most, STEP_SECONDS_MAX);
  if (common % 1000 == 0 && cap >= 1.0)
    for (auto d = static_cast<std::int64_t>(cap); d >= 1; --d)
      if ((common / 1000) % d == 0) return static_cast<double>(d);
  for (auto d = static_cast<std::int64_t>(cap * 1000.0); d >= 1; --d)
    if (common % d == 0) return static_cast<double>(d) / 1000.0;
  return 0.0;
}

}  // namespace surge
