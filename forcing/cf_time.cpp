#include "forcing/cf_time.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <regex>

#include "core/run_config.hpp"

namespace surge {
namespace {

constexpr double SECONDS_PER_DAY = 86400.0;

bool leap(long y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(long y, int m) {
  static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : DAYS[m - 1];
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

std::optional<double> parse_date_time(const std::string& text) {
  static const std::regex form(
      R"(\s*(-?\d{1,4})-(\d{1,2})-(\d{1,2})(?:[T ](\d{1,2}):(\d{2})(?::(\d{2}(?:\.\d*)?))?)?\s*(Z|UTC|[+-]0{1,2}(?::?00)?)?\s*)",
      std::regex::icase);
  std::smatch m;
  if (!std::regex_match(text, m, form)) return std::nullopt;
  auto num = [&](int k) { return m[k].matched ? std::stol(m[k].str()) : 0L; };
  const long y = num(1);
  const int mo = static_cast<int>(num(2)), d = static_cast<int>(num(3));
  const long h = num(4), mi = num(5);
  const double s = m[6].matched ? std::stod(m[6].str()) : 0.0;
  if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h > 23 || mi > 59 || s >= 60.0)
    return std::nullopt;
  return static_cast<double>(
             UtcTime::from_civil(y, mo, d, static_cast<int>(h), static_cast<int>(mi), 0).unix_seconds) +
         s;
}

std::string format_date_time(double seconds) {
  return UtcTime{static_cast<std::int64_t>(std::floor(seconds + 0.5))}.iso();
}

std::optional<CfTime> parse_cf_time(const std::string& units, const std::string& calendar, std::string& why) {
  static const std::regex form(R"(\s*([A-Za-z]+)\s+since\s+(.+))", std::regex::icase);
  std::smatch m;
  if (!std::regex_match(units, m, form)) {
    why = "time units \"" + units + "\" are not of the form \"<unit> since <date>\"";
    return std::nullopt;
  }
  const std::string unit = lower(m[1].str());
  CfTime t;
  if (unit == "days" || unit == "day" || unit == "d")
    t.unit = SECONDS_PER_DAY;
  else if (unit == "hours" || unit == "hour" || unit == "hrs" || unit == "hr" || unit == "h")
    t.unit = 3600.0;
  else if (unit == "minutes" || unit == "minute" || unit == "mins" || unit == "min")
    t.unit = 60.0;
  else if (unit == "seconds" || unit == "second" || unit == "secs" || unit == "sec" || unit == "s")
    t.unit = 1.0;
  else {
    why = "time unit \"" + m[1].str() + "\" not understood (days, hours, minutes or seconds)";
    return std::nullopt;
  }
  const auto epoch = parse_date_time(m[2].str());
  if (!epoch) {
    why = "reference time \"" + m[2].str() + "\" of the time units is not a date and time";
    return std::nullopt;
  }
  t.epoch = *epoch;
  const std::string cal = lower(calendar);
  if (cal == "standard" || cal == "gregorian" || cal.empty()) {
    // Before this date these calendars are Julian.
    static const double GREGORIAN_START =
        static_cast<double>(UtcTime::from_civil(1582, 10, 15, 0, 0, 0).unix_seconds);
    if (t.epoch < GREGORIAN_START) {
      why = "reference time before 1582-10-15 in the mixed Julian/Gregorian calendar is not supported";
      return std::nullopt;
    }
  } else if (cal != "proleptic_gregorian") {
    why = "calendar \"" + calendar + "\" not supported (standard, gregorian or proleptic_gregorian)";
    return std::nullopt;
  }
  return t;
}

}  // namespace surge
