#include "forcing/cf_time.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <regex>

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

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar, counted
// in whole 400-year eras of 146097 days from 0000-03-01.
long days_from_civil(long y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  long y;
  int m, d;
};

Civil civil_from_days(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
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
  return static_cast<double>(days_from_civil(y, mo, d)) * SECONDS_PER_DAY +
         static_cast<double>(h * 3600 + mi * 60) + s;
}

std::string format_date_time(double seconds) {
  const double whole = std::floor(seconds + 0.5);
  const long days = static_cast<long>(std::floor(whole / SECONDS_PER_DAY));
  const long rest = static_cast<long>(whole - static_cast<double>(days) * SECONDS_PER_DAY);
  const Civil c = civil_from_days(days);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04ld-%02d-%02dT%02ld:%02ld:%02ldZ", c.y, c.m, c.d, rest / 3600,
                rest / 60 % 60, rest % 60);
  return buf;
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
        static_cast<double>(days_from_civil(1582, 10, 15)) * SECONDS_PER_DAY;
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
