#include "tools/check/check.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

#include "core/air_pressure.hpp"
#include "core/clock.hpp"
#include "core/computed_points.hpp"
#include "core/constants.hpp"
#include "core/error.hpp"
#include "core/model_state.hpp"
#include "core/run_config.hpp"
#include "dynamics/run_checks.hpp"
#include "forcing/run_forcing.hpp"
#include "input/config_file.hpp"
#include "input/readers.hpp"
#include "input/stations.hpp"

namespace surge::check {
namespace {

namespace fs = std::filesystem;

// Sea-level pressures ever observed lie within these bounds (hPa): a value
// outside them is possible in Pa but worth a look.
constexpr double OBSERVED_LOWEST_HPA = 870.0, OBSERVED_HIGHEST_HPA = 1085.0;

template <typename... Args>
std::string format(const char* fmt, Args... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

struct Cell {
  int i = 1, j = 1;
};

// The cells of the sea-level sweep.
template <typename F>
void for_computed_cells(const ModelState& s, F f) {
  const SweepRange r = sea_level_sweep(s.NX, s.NY);
  for (int j = r.j0; j <= r.j1; ++j)
    for (int i = r.i0; i <= r.i1; ++i) f(i, j);
}

// A cell of the sea-level sweep that takes an open-boundary form.
bool open_boundary(const ModelState& s, int i, int j) {
  return sea_cell(depth_of(s.H), s.NX, s.NY, i, j) >= 0;
}

// Runs one of the model's own checks; its refusal becomes an error.
bool model_check(std::vector<Finding>& out, const std::function<void()>& check) {
  try {
    check();
    return true;
  } catch (const std::exception& e) {  // surge::FatalError and the index check
    out.push_back({Finding::error, e.what()});
    return false;
  }
}

// The model's readers create a missing file: look first.
bool inputs_present(const std::vector<fs::path>& files, std::vector<Finding>& out) {
  bool present = true;
  for (const fs::path& p : files) {
    std::error_code ec;
    if (!fs::exists(p, ec))
      out.push_back(
          {Finding::error, p.string() + ": missing; surge would create it empty and stop at its first read"});
    else if (!fs::is_regular_file(p, ec))
      out.push_back({Finding::error, p.string() + ": not a regular file"});
    else
      continue;
    present = false;
  }
  return present;
}

// The air pressure of the state, in Pa where the model expects Pa. An error
// for values that look like hPa when has_hpa_check; the model's own check
// has made it otherwise.
void check_pressure_field(const ModelState& s, const std::string& name, bool has_hpa_check,
                          std::vector<Finding>& out) {
  int in_hpa = 0, outside = 0, cells = 0;
  Cell first_hpa, first_outside;
  double lo = INFINITY, hi = -INFINITY;
  for (int j = 1; j <= s.NY; ++j)
    for (int i = 1; i <= s.NX; ++i) {
      const double p = s.PA(i, j);
      ++cells;
      lo = std::min(lo, p);
      hi = std::max(hi, p);
      if (looks_like_hpa(p) && in_hpa++ == 0) first_hpa = {i, j};
      if (!(p >= OBSERVED_LOWEST_HPA * 100 && p <= OBSERVED_HIGHEST_HPA * 100) && outside++ == 0)
        first_outside = {i, j};
    }
  out.push_back({Finding::note,
                 format("%s: %.0f to %.0f Pa (%.1f to %.1f hPa)", name.c_str(), lo, hi, lo / 100, hi / 100)});
  if (has_hpa_check && in_hpa > 0)
    out.push_back(
        {Finding::error,
         format("%s: %d of %d values lie between %g and %g, which looks like hPa (the first at (%d,%d): %g); "
                "surge expects Pa (multiply by 100), else the open boundaries stand %.0f m high",
                name.c_str(), in_hpa, cells, HPA_LIKE_LOW, HPA_LIKE_HIGH, first_hpa.i, first_hpa.j,
                s.PA(first_hpa.i, first_hpa.j), (s.PAMB - 1000.0) / RHOG)});
  else if (outside > 0)
    out.push_back(
        {Finding::warning, format("%s: %d values outside the observed %g to %g hPa, the first at "
                                  "(%d,%d): %g Pa",
                                  name.c_str(), outside, OBSERVED_LOWEST_HPA, OBSERVED_HIGHEST_HPA,
                                  first_outside.i, first_outside.j, s.PA(first_outside.i, first_outside.j))});
}

// Returns whether the grid has a cell where the sea level is computed.
bool check_depths(const ModelState& s, const std::string& name, std::vector<Finding>& out) {
  int wet = 0;
  double deepest = -INFINITY, highest = INFINITY;
  for_computed_cells(s, [&](int i, int j) {
    wet += sea_level_cell(s, i, j);
    deepest = std::max(deepest, s.H(i, j));
    highest = std::min(highest, s.H(i, j));
  });
  if (wet == 0) {
    out.push_back(
        {Finding::error,
         format("%s: no wet cell (depth above %.1f m) in I = 2..%d, J = 2..%d, the deepest %g m; surge "
                "expects depths positive down, with land negative",
                name.c_str(), SEA_WET, s.NX - 2, s.NY - 2, deepest)});
    return false;
  }
  out.push_back({Finding::note, format("%s: %d wet cells of %d computed, depth up to %.1f m", name.c_str(),
                                       wet, (s.NX - 3) * (s.NY - 3), deepest)});
  // Land rising higher above the sea than the sea is deep is rare in a
  // coastal grid; depths given positive up look like that.
  if (highest < -10.0 && -highest > 2 * deepest)
    out.push_back(
        {Finding::warning,
         format("%s: depths look positive up: values go down to %g m but the deepest water is %g m; surge "
                "takes positive values as depth below the still level, negative as land",
                name.c_str(), highest, deepest)});
  return true;
}

// named: the run names its stations (a stations file), else it has the
// fixed program's one station.
void check_stations(const ModelState& s, const std::vector<Station>& stations, bool named,
                    std::vector<Finding>& out) {
  for (const Station& st : stations) {
    const std::string which = (named ? st.name + " " : "") + format("(%d,%d)", st.i, st.j);
    const double h = s.H(st.i, st.j);
    if (s.SCHEME == Scheme::flooding && !flooding_wet(total_depth(h, s.MSL, s.ETA(st.i, st.j)), s.DRYD))
      out.push_back(
          {Finding::note, format("station %s: dry at the start (bed %.2f m above the still "
                                 "water); in the NetCDF files its series is missing while it is dry",
                                 which.c_str(), -(h + s.MSL))});
    else if (s.SCHEME != Scheme::flooding && !sea_level_cell(s, st.i, st.j))
      out.push_back(
          {Finding::warning,
           format("the station cell %s is dry (depth %g m): its series will stay 0", which.c_str(), h)});
    else
      out.push_back({Finding::note, format("station %s: depth %.1f m, inverse-barometer level %.3f m",
                                           which.c_str(), h, (s.PAMB - s.PA(st.i, st.j)) / RHOG)});
  }
}

void check_boundaries(const ModelState& s, std::vector<Finding>& out) {
  int open = 0;
  double level = 0.0;
  for_computed_cells(s, [&](int i, int j) {
    if (!open_boundary(s, i, j)) return;
    ++open;
    level += (s.PAMB - s.PA(i, j)) / RHOG;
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
                             "pressure, measured from %g Pa: %.3f m on average",
                             open, s.PAMB, level)});
}

// The gravity-wave Courant number of the run's step DT; above 1 the
// explicit step blows up.
void check_courant(const ModelState& s, std::vector<Finding>& out) {
  const CourantPeak peak = courant_peak(s, s.DT);
  const int i = peak.i, j = peak.j;
  const std::string where = format("%.3f at (%d,%d), depth %g m, cell %g m by %g m", peak.number, i, j,
                                   s.H(i, j), s.DX(i, j), s.DY(i, j));
  if (peak.number > 1.0)
    out.push_back({Finding::error, "Courant number " + where +
                                       format(": the %g s step is unstable (it must stay below 1)", s.DT)});
  else if (peak.number > 0.7)
    out.push_back({Finding::warning, "Courant number " + where + ": close to the stability limit of 1"});
  else
    out.push_back({Finding::note, "Courant number " + where});
}

// The step "auto" takes: the run's own with step_seconds = "auto", taken
// into c and s as the model takes it (false when refused), else a note of
// the step it would take.
bool check_auto_step(RunConfig& c, ModelState& s, std::vector<Finding>& out) {
  if (c.time.auto_step) {
    AutoStep a;
    if (!model_check(out, [&] { a = set_auto_step(c, s); })) return false;
    out.push_back({Finding::note, "time step " + a.note + "; " + a.detail});
    return true;
  }
  try {
    const AutoStep a = auto_step(c, s);
    out.push_back({Finding::note, "step_seconds = \"auto\" would take " + a.note + "; " + a.detail});
  } catch (const FatalError& e) {
    out.push_back({Finding::note, std::string("step_seconds = \"auto\" would be refused: ") + e.what()});
  }
  return true;
}

// The winds of the state where the stress follows the uniform wind: the
// file winds of the first step (steady), or those of a source that varies
// in time. hint: how the run could use them instead.
void check_winds(const ModelState& s, const std::string& name, bool steady, const std::string& hint,
                 std::vector<Finding>& out) {
  double strongest = 0.0;
  Cell at;
  bool uniform = true;
  for (int j = 1; j <= s.NY; ++j)
    for (int i = 1; i <= s.NX; ++i) {
      const double w = std::hypot(s.UW(i, j), s.VW(i, j));
      uniform = uniform && s.UW(i, j) == WIND_X && s.VW(i, j) == WIND_Y;
      if (w > strongest) {
        strongest = w;
        at = {i, j};
      }
    }
  if (uniform) return;
  const double own = std::hypot(WIND_X, WIND_Y);
  out.push_back(
      {Finding::warning,
       steady
           ? format("%s: winds up to %.1f m/s (at (%d,%d)) will be ignored after the first step: surge uses "
                    "them only for the drag coefficient of that step (their speed, never their direction); "
                    "from the second step the stress follows its own uniform %g m/s wind toward the south%s",
                    name.c_str(), strongest, at.i, at.j, own, hint.c_str())
           : format("%s: winds up to %.1f m/s (at (%d,%d)) set only the drag coefficient (their "
                    "speed, never their direction); the stress follows the model's own uniform %g m/s wind "
                    "toward the south%s",
                    name.c_str(), strongest, at.i, at.j, own, hint.c_str())});
}

// The gridded file or the track of a configured run, opened as the model
// opens it (which checks it against the grid and the run's time span), and
// its fields at the start in the state.
void open_forcing(const RunConfig& c, ModelState& s) {
  surge::open_forcing(c, s, model_seconds(s, s.NSTEPS))->evaluate(0.0, s, s.PA, s.UW, s.VW);
}

}  // namespace

std::vector<Finding> check_case(const fs::path& dir) {
  std::vector<Finding> out;
  std::vector<fs::path> inputs;
  for (const char* name : {"Bathymetry.dat", "pressure.dat", "Uwind.dat", "Vwind.dat"})
    inputs.push_back(dir / name);
  if (!inputs_present(inputs, out)) return out;

  auto s = std::make_unique<ModelState>();
  set_configuration(*s);
  try {
    read_grid(*s, dir);
    read_forcing(*s, dir);
  } catch (const std::exception& e) {  // surge::FatalError and the index check
    out.push_back({Finding::error, std::string(e.what()) + " (surge would stop here)"});
    return out;
  }
  const bool wet = check_depths(*s, "Bathymetry.dat", out);
  if (wet) check_stations(*s, {DEFAULT_STATION}, false, out);
  check_pressure_field(*s, "pressure.dat", true, out);
  if (wet) {
    check_boundaries(*s, out);
    check_courant(*s, out);
  }
  check_winds(*s, "Uwind.dat, Vwind.dat", true, "", out);
  return out;
}

std::vector<Finding> check_run(const fs::path& file) {
  std::vector<Finding> out;
  RunConfig c;
  if (!model_check(out, [&] { c = read_config_file(file); })) return out;
  const bool files = c.forcing.source == ForcingKind::files;
  std::vector<fs::path> inputs{c.resolve(c.grid.file)};
  if (files)
    for (const fs::path& p : {c.forcing.pressure, c.forcing.uwind, c.forcing.vwind})
      inputs.push_back(c.resolve(p));
  if (!inputs_present(inputs, out)) return out;

  // The model's start-up in its order: the grid and its check, the forcing
  // and its check, the stations. Each check after the grid is made even
  // when one before it refuses, so that every error shows at once.
  auto s = std::make_unique<ModelState>();
  set_configuration(*s, c);
  if (!model_check(out, [&] { read_grid(*s, c.base_dir, c.grid.file.string()); })) return out;
  const bool grid = check_auto_step(c, *s, out) && model_check(out, [&] { check_grid(c, *s); });
  bool forcing = false, pressure = false;
  if (files) {
    forcing = model_check(out, [&] {
      read_forcing(*s, c.base_dir,
                   {c.forcing.pressure.string(), c.forcing.uwind.string(), c.forcing.vwind.string()});
    });
    pressure = forcing && model_check(out, [&] { check_pressure(c, *s); });
  } else {
    forcing = pressure = model_check(out, [&] { open_forcing(c, *s); });
  }
  std::vector<Station> stations;
  model_check(out, [&] {
    stations = place_stations(
        c, c.output.stations.empty() ? std::vector<StationRequest>{} : read_station_list(c), *s);
  });

  if (grid) check_depths(*s, c.grid.file.filename().string(), out);
  if (!pressure) return out;
  const std::string source =
      files ? c.forcing.pressure.filename().string()
            : (c.forcing.source == ForcingKind::track ? c.forcing.track : c.forcing.netcdf)
                      .filename()
                      .string() +
                  " at the start";
  check_stations(*s, stations, !c.output.stations.empty(), out);
  check_pressure_field(*s, source, false, out);
  if (grid) {
    check_boundaries(*s, out);
    check_courant(*s, out);
  }
  if (s->WIND == WindChoice::uniform) {
    const std::string hint = "; forcing.wind = \"files\" would use them";
    if (files)
      check_winds(*s, c.forcing.uwind.filename().string() + ", " + c.forcing.vwind.filename().string(), true,
                  hint, out);
    else
      check_winds(*s, source, false, hint, out);
  }
  return out;
}

bool is_configuration(const fs::path& target) {
  std::error_code ec;
  if (fs::is_directory(target, ec)) return false;
  return fs::exists(target, ec) || target.extension() == ".toml";
}

}  // namespace surge::check
