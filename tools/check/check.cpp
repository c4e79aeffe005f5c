#include "tools/check/check.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>

#include "core/constants.hpp"
#include "core/model_state.hpp"
#include "input/readers.hpp"

namespace surge::check {
namespace {

namespace fs = std::filesystem;

// Sea-level pressures ever observed lie within these bounds (hPa).
constexpr double LOWEST_HPA = 870.0, HIGHEST_HPA = 1085.0;
constexpr double WET = 1.0;  // the sea level is computed where H > 1.0 m

template <typename... Args>
std::string format(const char* fmt, Args... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

struct Cell {
  int i = 1, j = 1;
};

// The cells the sea-level sweep covers: I = 2..NX-2, J = 2..NY-2.
template <typename F>
void for_computed_cells(const ModelState& s, F f) {
  for (int j = 2; j <= s.NY - 2; ++j)
    for (int i = 2; i <= s.NX - 2; ++i) f(i, j);
}

void check_pressure(const ModelState& s, std::vector<Finding>& out) {
  int in_hpa = 0, outside = 0, cells = 0;
  Cell first;
  double lo = INFINITY, hi = -INFINITY;
  for (int j = 1; j <= s.NY; ++j)
    for (int i = 1; i <= s.NX; ++i) {
      const double p = s.PA(i, j);
      ++cells;
      lo = std::min(lo, p);
      hi = std::max(hi, p);
      if (p >= LOWEST_HPA && p <= HIGHEST_HPA) ++in_hpa;
      if (!(p >= LOWEST_HPA * 100 && p <= HIGHEST_HPA * 100) && outside++ == 0) first = {i, j};
    }
  out.push_back({Finding::note,
                 format("pressure.dat: %.0f to %.0f Pa (%.1f to %.1f hPa)", lo, hi, lo / 100, hi / 100)});
  if (in_hpa * 2 > cells)
    out.push_back(
        {Finding::error,
         format("pressure.dat: %d of %d values lie between %g and %g, which are hPa; surge expects Pa "
                "(multiply by 100), else the open boundaries stand %.0f m high",
                in_hpa, cells, LOWEST_HPA, HIGHEST_HPA, (PAMB - 1000.0) / RHOG)});
  else if (outside > 0)
    out.push_back({Finding::warning,
                   format("pressure.dat: %d values outside %g to %g hPa, the first at (%d,%d): %g Pa",
                          outside, LOWEST_HPA, HIGHEST_HPA, first.i, first.j, s.PA(first.i, first.j))});
}

// Returns whether the grid has a wet cell.
bool check_depths(const ModelState& s, std::vector<Finding>& out) {
  int wet = 0;
  double deepest = -INFINITY, highest = INFINITY;
  for_computed_cells(s, [&](int i, int j) {
    if (s.H(i, j) > WET) ++wet;
    deepest = std::max(deepest, s.H(i, j));
    highest = std::min(highest, s.H(i, j));
  });
  if (wet == 0) {
    out.push_back(
        {Finding::error,
         format("Bathymetry.dat: no wet cell (depth above 1.0 m) in I = 2..%d, J = 2..%d, the deepest "
                "%g m; surge expects depths positive down, with land negative",
                s.NX - 2, s.NY - 2, deepest)});
    return false;
  }
  out.push_back({Finding::note, format("Bathymetry.dat: %d wet cells of %d computed, depth up to %.1f m", wet,
                                       (s.NX - 3) * (s.NY - 3), deepest)});
  // Land rising higher above the sea than the sea is deep is rare in a
  // coastal grid; depths given positive up look like that.
  if (highest < -10.0 && -highest > 2 * deepest)
    out.push_back(
        {Finding::warning,
         format("Bathymetry.dat: depths look positive up: values go down to %g m but the deepest "
                "water is %g m; surge takes positive values as depth below the still level, negative "
                "as land",
                highest, deepest)});
  if (!(s.H(ISTA, JSTA) > WET))
    out.push_back(
        {Finding::warning, format("the station cell (%d,%d) is dry (depth %g m): its series will stay 0",
                                  ISTA, JSTA, s.H(ISTA, JSTA))});
  else
    out.push_back({Finding::note, format("station (%d,%d): depth %.1f m, inverse-barometer level %.3f m",
                                         ISTA, JSTA, s.H(ISTA, JSTA), (PAMB - s.PA(ISTA, JSTA)) / RHOG)});
  return true;
}

// The open-boundary cells: wet cells on row 2, row NY-2, column 2 or column
// NX-2 whose neighbour outside (row 1, row NY-1, column 1, column NX-1) is wet.
void check_boundaries(const ModelState& s, std::vector<Finding>& out) {
  int open = 0;
  double level = 0.0;
  for_computed_cells(s, [&](int i, int j) {
    if (!(s.H(i, j) > WET)) return;
    const bool boundary = (j == 2 && s.H(i, 1) > WET) || (j == s.NY - 2 && s.H(i, s.NY - 1) > WET) ||
                          (i == 2 && s.H(1, j) > WET) || (i == s.NX - 2 && s.H(s.NX - 1, j) > WET);
    if (!boundary) return;
    ++open;
    level += (PAMB - s.PA(i, j)) / RHOG;
  });
  if (open == 0) {
    out.push_back({Finding::warning,
                   "no open boundary: every edge is closed, so the sea cannot rise to the inverse-barometer "
                   "level from outside"});
    return;
  }
  level /= open;
  out.push_back(
      {Finding::note, format("%d open-boundary cells; they hold the inverse-barometer level of their "
                             "pressure, measured from 101200 Pa: %.3f m on average",
                             open, level)});
}

// The gravity-wave Courant number of the 1 s step, sqrt(g H) DT sqrt(1/DX^2 +
// 1/DY^2), over the wet cells; above 1 the explicit step blows up.
void check_courant(const ModelState& s, std::vector<Finding>& out) {
  double worst = 0.0;
  Cell at;
  for_computed_cells(s, [&](int i, int j) {
    if (!(s.H(i, j) > WET)) return;
    const double dx = s.DX(i, j), dy = s.DY(i, j);
    const double c = std::sqrt(GRAV * s.H(i, j)) * s.DT * std::sqrt(1 / (dx * dx) + 1 / (dy * dy));
    if (c > worst) {
      worst = c;
      at = {i, j};
    }
  });
  const std::string where = format("%.3f at (%d,%d), depth %g m, cell %g m by %g m", worst, at.i, at.j,
                                   s.H(at.i, at.j), s.DX(at.i, at.j), s.DY(at.i, at.j));
  if (worst > 1.0)
    out.push_back(
        {Finding::error, "Courant number " + where + ": the 1 s step is unstable (it must stay below 1)"});
  else if (worst > 0.7)
    out.push_back({Finding::warning, "Courant number " + where + ": close to the stability limit of 1"});
  else
    out.push_back({Finding::note, "Courant number " + where});
}

void check_winds(const ModelState& s, std::vector<Finding>& out) {
  double strongest = 0.0;
  Cell at;
  bool uniform = true;
  for (int j = 1; j <= s.NY; ++j)
    for (int i = 1; i <= s.NX; ++i) {
      const double w = std::hypot(s.UW(i, j), s.VW(i, j));
      uniform = uniform && s.UW(i, j) == 0.0 && s.VW(i, j) == -2.0;
      if (w > strongest) {
        strongest = w;
        at = {i, j};
      }
    }
  if (uniform) return;
  out.push_back(
      {Finding::warning,
       format("Uwind.dat, Vwind.dat: winds up to %.1f m/s (at (%d,%d)) will be ignored after the first "
              "step: surge uses them only for the drag coefficient of that step (their speed, never "
              "their direction); from the second step the stress follows its own uniform 2 m/s wind "
              "toward the south",
              strongest, at.i, at.j)});
}

}  // namespace

std::vector<Finding> check_case(const fs::path& dir) {
  std::vector<Finding> out;
  // The model's readers create a missing file: look first.
  for (const char* name : {"Bathymetry.dat", "pressure.dat", "Uwind.dat", "Vwind.dat"}) {
    std::error_code ec;
    const fs::path p = dir / name;
    if (!fs::exists(p, ec))
      out.push_back(
          {Finding::error, p.string() + ": missing; surge would create it empty and stop at its first read"});
    else if (!fs::is_regular_file(p, ec))
      out.push_back({Finding::error, p.string() + ": not a regular file"});
  }
  if (!out.empty()) return out;

  auto s = std::make_unique<ModelState>();
  set_configuration(*s);
  try {
    read_grid(*s, dir);
    read_forcing(*s, dir);
  } catch (const std::exception& e) {  // surge::FatalError and the index check
    out.push_back({Finding::error, std::string(e.what()) + " (surge would stop here)"});
    return out;
  }
  const bool wet = check_depths(*s, out);
  check_pressure(*s, out);
  if (wet) {
    check_boundaries(*s, out);
    check_courant(*s, out);
  }
  check_winds(*s, out);
  return out;
}

}  // namespace surge::check
