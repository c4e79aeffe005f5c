#include "core/run_config.hpp"

#include <cmath>
#include <cstdio>

namespace surge {

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and
// back (the civil-calendar algorithms of H. Hinnant).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::int64_t civil_from_days_year(std::int64_t z, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return yoe + era * 400 + (m <= 2 ? 1 : 0);
}

}  // namespace

UtcTime UtcTime::from_civil(std::int64_t year, int month, int day, int hour, int minute, int second,
                            int offset_minutes) {
  return UtcTime{days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
                 offset_minutes * 60};
}

std::string UtcTime::iso() const {
  const std::int64_t days = (unix_seconds >= 0 ? unix_seconds : unix_seconds - 86399) / 86400;
  const std::int64_t secs = unix_seconds - days * 86400;
  int m = 0, d = 0;
  const std::int64_t y = civil_from_days_year(days, m, d);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02lld:%02lld:%02lldZ", static_cast<long long>(y), m, d,
                static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                static_cast<long long>(secs % 60));
  return text;
}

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

}  // namespace surge
