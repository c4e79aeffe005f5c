#include "dynamics/run_checks.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "core/air_pressure.hpp"
#include "core/computed_points.hpp"
#include "core/constants.hpp"
#include "core/stability.hpp"

namespace surge {

namespace {

std::string format(const char* fmt, auto... args) {
  char text[256];
  std::snprintf(text, sizeof text, fmt, args...);
  return text;
}

// Squared distance from a position to the centre of cell (i,j), in degrees
// of latitude (longitudes shrunk by the cosine of the latitude).
double distance2(const ModelState& s, int i, int j, double lon, double lat) {
  const double dx = (lon - s.LON(i, j)) * std::cos(lat * 3.141592653589793 / 180.0);
  const double dy = lat - s.LAT(i, j);
  return dx * dx + dy * dy;
}

// True when offset lies beyond half the spacing to the neighbouring centre
// on the side away from that neighbour (the outer half of an edge cell).
bool beyond_edge(double offset, double spacing) {
  return offset * spacing < 0.0 && std::fabs(offset) > std::fabs(spacing) * 0.5 * (1.0 + 1e-9);
}

// v rounded down to four significant digits.
double four_digits_down(double v) {
  const double scale = std::pow(10.0, 3.0 - std::floor(std::log10(v)));
  return std::floor(v * scale) / scale;
}

}  // namespace

bool sea_level_cell(const ModelState& s, int i, int j) {
  return sea_level_computed(depth_of(s.H), s.NX, s.NY, i, j);
}

namespace {

// The largest Courant number of a step of dt over the state's cells, or with
// rest over the state at rest: in the flooding scheme the depths H + MSL of
// the cells wet at rest, their water moving at AUTO_STEP_SPEED.
CourantPeak peak_of(const ModelState& s, double dt, bool rest) {
  CourantPeak peak;
  const SweepRange r = sea_level_sweep(s.NX, s.NY);
  const bool flooding = s.SCHEME == Scheme::flooding;
  for (int j = r.j0; j <= r.j1; ++j) {
    for (int i = r.i0; i <= r.i1; ++i) {
      double c;
      if (flooding) {
        const double D = total_depth(s.H(i, j), s.MSL, rest ? 0.0 : s.ETA(i, j));
        if (!flooding_wet(D, s.DRYD)) continue;
        const double u = (s.U(i, j) + s.U(i + 1, j)) * 0.5, v = (s.V(i, j) + s.V(i, j + 1)) * 0.5;
        c = courant_number(dt, D, rest ? AUTO_STEP_SPEED : std::sqrt(u * u + v * v), s.DX(i, j), s.DY(i, j));
      } else {
        if (!sea_level_cell(s, i, j)) continue;
        c = gravity_wave_courant(dt, s.H(i, j), s.DX(i, j), s.DY(i, j));
      }
      if (c > peak.number) peak = {c, i, j};
    }
  }
  return peak;
}

// Refuses a grid without a cell where the sea level is computed (flooding:
// without a wet one); peak is its Courant peak.
void check_cells(const RunConfig& c, const ModelState& s, const CourantPeak& peak) {
  if (peak.i != 0) return;
  if (s.SCHEME == Scheme::flooding)
    refuse(c.origin, "grid.file",
           format("%s has no wet cell (total depth at least %g m in I = 2..%d, J = 2..%d)",
                  c.grid.file.string().c_str(), s.DRYD, s.NX - 2, s.NY - 2));
  refuse(c.origin, "grid.file",
         format("%s has no cell where the sea level is computed (depth above 1 m in I = 2..%d, J = 2..%d)",
                c.grid.file.string().c_str(), s.NX - 2, s.NY - 2));
}

// "the 3600 s output and 600 s forcing update intervals".
std::string intervals_text(const std::vector<RunConfig::Interval>& intervals) {
  std::string text = "the ";
  for (std::size_t k = 0; k < intervals.size(); ++k) {
    if (k > 0) text += k + 1 == intervals.size() ? " and " : ", ";
    text += format("%g s %s", intervals[k].seconds, intervals[k].what);
  }
  return text + (intervals.size() == 1 ? " interval" : " intervals");
}

}  // namespace

CourantPeak courant_peak(const ModelState& s, double dt) {
  return peak_of(s, dt, false);
}

AutoStep auto_step(const RunConfig& c, const ModelState& s) {
  AutoStep a;
  a.at = peak_of(s, 1.0, true);
  check_cells(c, s, a.at);
  a.limit = stability_limit(a.at.number);
  const std::vector<RunConfig::Interval> intervals = c.step_intervals();
  const std::string basis = format("the stability limit %g s at cell (%d,%d) x %g safety",
                                   four_digits_down(a.limit), a.at.i, a.at.j, AUTO_STEP_SAFETY);
  a.seconds = largest_dividing_step(a.limit * AUTO_STEP_SAFETY, intervals);
  if (a.seconds == 0.0)
    refuse(c.origin, "time.step_seconds",
           "\"auto\" finds no step of whole milliseconds at or below " + basis + " that divides " +
               intervals_text(intervals) + "; set a number");
  const double steps = c.time.hours * 3600.0 / a.seconds;
  if (steps > std::numeric_limits<std::int32_t>::max())
    refuse(c.origin, "time.hours",
           format("%g h is more than %d steps of the %g s step \"auto\" takes", c.time.hours,
                  std::numeric_limits<std::int32_t>::max(), a.seconds));
  a.note = format("%g s (auto: stability limit %g s x %g safety)", a.seconds, four_digits_down(a.limit),
                  AUTO_STEP_SAFETY);
  a.detail = format("the limit set by cell (%d,%d); rounded down to divide ", a.at.i, a.at.j) +
             intervals_text(intervals);
  return a;
}

AutoStep set_auto_step(RunConfig& c, ModelState& s) {
  const AutoStep a = auto_step(c, s);
  c.time.step_seconds = a.seconds;
  set_step(s, c);
  return a;
}

void check_grid(const RunConfig& c, const ModelState& s) {
  const CourantPeak peak = courant_peak(s, s.DT);
  check_cells(c, s, peak);
  if (peak.number > COURANT_LIMIT) {
    const int i = peak.i, j = peak.j;
    refuse(c.origin, "time.step_seconds",
           format("a step of %g s is above the gravity-wave stability limit: Courant number %.3f at cell "
                  "I = %d, J = %d (H = %g m, DX = %g m, DY = %g m); the step may be at most %g s",
                  s.DT, peak.number, i, j,
                  s.SCHEME == Scheme::flooding ? total_depth(s.H(i, j), s.MSL, s.ETA(i, j)) : s.H(i, j),
                  s.DX(i, j), s.DY(i, j), four_digits_down(s.DT / peak.number)));
  }
}

void check_pressure(const RunConfig& c, const ModelState& s) {
  for (int j = 1; j <= s.NY; ++j) {
    for (int i = 1; i <= s.NX; ++i) {
      const double p = s.PA(i, j);
      const int line = (j - 1) * s.NX + i;
      if (looks_like_hpa(p)) {
        refuse(
            c.origin, "forcing.pressure",
            format("%s holds %g at I = %d, J = %d (line %d), which looks like hPa; the air pressure must be "
                   "in Pa",
                   c.forcing.pressure.string().c_str(), p, i, j, line));
      }
      const auto check = [&](const char* key, const std::filesystem::path& file, const std::string& why) {
        if (!why.empty())
          refuse(c.origin, key,
                 format("%s, I = %d, J = %d (line %d): ", file.string().c_str(), i, j, line) + why);
      };
      check("forcing.pressure", c.forcing.pressure, pressure_fault(p));
      if (c.forcing.wind != WindChoice::files) continue;
      check("forcing.uwind", c.forcing.uwind, wind_fault(s.UW(i, j)));
      check("forcing.vwind", c.forcing.vwind, wind_fault(s.VW(i, j)));
    }
  }
}

std::vector<Station> place_stations(const RunConfig& c, const std::vector<StationRequest>& list,
                                    const ModelState& s) {
  if (c.output.stations.empty()) {
    const Station& d = DEFAULT_STATION;
    if (d.i > s.NX || d.j > s.NY) {
      refuse(c.origin, "output.stations",
             format("the default station (%d,%d) lies outside the %d x %d grid; name the stations in a file",
                    d.i, d.j, s.NX, s.NY));
    }
    return {d};
  }
  std::vector<Station> placed;
  for (const StationRequest& r : list) {
    const auto bad = [&](const std::string& why) {
      refuse(c.origin, "output.stations",
             format("%s:%d: station %s ", c.output.stations.string().c_str(), r.line, r.name.c_str()) + why);
    };
    int ci = r.i, cj = r.j;
    double lon = r.lon, lat = r.lat;
    if (r.by_cell) {
      if (ci < 1 || ci > s.NX || cj < 1 || cj > s.NY) {
        bad(format("at cell (%d,%d) is outside the %d x %d grid", ci, cj, s.NX, s.NY));
      }
      lon = s.LON(ci, cj);
      lat = s.LAT(ci, cj);
    } else {
      double best = INFINITY;
      for (int j = 1; j <= s.NY; ++j) {
        for (int i = 1; i <= s.NX; ++i) {
          const double d2 = distance2(s, i, j, lon, lat);
          if (d2 < best) best = d2, ci = i, cj = j;
        }
      }
      const int ni = ci < s.NX ? ci + 1 : ci - 1, nj = cj < s.NY ? cj + 1 : cj - 1;
      const bool outside =
          ((ci == 1 || ci == s.NX) && beyond_edge(lon - s.LON(ci, cj), s.LON(ni, cj) - s.LON(ci, cj))) ||
          ((cj == 1 || cj == s.NY) && beyond_edge(lat - s.LAT(ci, cj), s.LAT(ci, nj) - s.LAT(ci, cj)));
      if (outside) bad(format("at %g E, %g N is outside the grid", lon, lat));
    }
    // A flooding run computes the sea level on land too, so a station may
    // stand on any cell of the sea-level sweep (a gauge on a quay).
    const bool flooding = s.SCHEME == Scheme::flooding;
    const SweepRange sweep = sea_level_sweep(s.NX, s.NY);
    const auto station_cell = [&](int i, int j) {
      return flooding ? i >= sweep.i0 && i <= sweep.i1 && j >= sweep.j0 && j <= sweep.j1
                      : sea_level_cell(s, i, j);
    };
    int wi = 0, wj = 0;
    double best = INFINITY;
    for (int j = cj - 1; j <= cj + 1; ++j) {
      for (int i = ci - 1; i <= ci + 1; ++i) {
        if (!station_cell(i, j)) continue;
        const double d2 = (i == ci && j == cj) ? -1.0 : distance2(s, i, j, lon, lat);
        if (d2 < best) best = d2, wi = i, wj = j;
      }
    }
    if (wi == 0 && flooding) {
      bad(format(
          "at cell (%d,%d) is outside the cells where the sea level is computed (I = 2..%d, J = 2..%d), "
          "and so are the cells next to it",
          ci, cj, s.NX - 2, s.NY - 2));
    }
    if (wi == 0) {
      bad(format(
          "at cell (%d,%d) is on land: the sea level is computed neither there nor in a cell next to it", ci,
          cj));
    }
    placed.push_back({r.name, wi, wj});
  }
  return placed;
}

}  // namespace surge
