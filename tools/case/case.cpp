#include "case.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>

#include "core/computed_points.hpp"
#include "core/run_config.hpp"
#include "core/stability.hpp"
#include "forcing/vortex.hpp"
#include "input/config_file.hpp"

namespace surge_case {

namespace {

constexpr double EARTH_RADIUS = 6371000.0;  // m, mean radius
constexpr double LAND_DEPTH = -2.0;         // m: land stands 2 m above the still level
constexpr double DEG = std::numbers::pi / 180.0;

// Row (fractional, in cell units) of the shoreline at column i: land lies
// north of it. A gently curved coast near the northern edge with a bay around
// column 26 (the station of the model lies in it) and a peninsula reaching
// south around column 47.
double shore_row(int i) {
  const double x = i;
  const double bay = 1.8 * std::exp(-std::pow((x - 26.0) / 6.0, 2));
  const double peninsula = 10.0 * std::exp(-std::pow((x - 47.0) / 3.2, 2));
  return 42.6 + 0.035 * (x - 31.0) + bay - peninsula;
}

// Depth at distance d (m) from the shore: a linear shelf, then a smooth slope
// down to the deep water.
double depth_at(const CaseOptions& o, double d) {
  const double shelf = o.shelf_width * 1000.0;
  if (d <= shelf) return o.coast_depth + (o.shelf_depth - o.coast_depth) * (d / shelf);
  const double t = std::min((d - shelf) / (o.slope_width * 1000.0), 1.0);
  const double smooth = t * t * (3.0 - 2.0 * t);
  return o.shelf_depth + (o.deep_depth - o.shelf_depth) * smooth;
}

// Distance (m) between two points given in degrees, on a local plane.
double distance(double lon1, double lat1, double lon2, double lat2) {
  const surge::PlaneOffset d = surge::plane_offset(lon1, lat1, lon2, lat2);
  return std::hypot(d.x, d.y);
}

bool on_edge(const Cell& c) {
  return c.i == 1 || c.j == 1 || c.i >= NX - 1 || c.j >= NY - 1;
}

void make_basin(const CaseOptions& o, std::vector<Cell>& cells) {
  std::vector<const Cell*> land;
  for (auto& c : cells) {
    if (c.j > shore_row(c.i)) {
      c.h = LAND_DEPTH;
      land.push_back(&c);
    }
  }
  for (auto& c : cells) {
    if (c.h == LAND_DEPTH) continue;
    double nearest = std::numeric_limits<double>::infinity();
    for (const Cell* l : land) nearest = std::min(nearest, distance(c.lon, c.lat, l->lon, l->lat));
    // The shore lies half a cell from the centre of the nearest land cell.
    const double shore = std::max(nearest - 0.5 * std::sqrt(c.dx * c.dy), 0.0);
    c.h = depth_at(o, shore);
  }
  // Where the edge crosses shallow water it is closed, as a stretch of coast.
  for (auto& c : cells) {
    if (on_edge(c) && c.h < o.open_depth) c.h = LAND_DEPTH;
  }
}

// The stationary low: the model's Holland vortex (forcing/vortex.hpp) at
// each cell centre, as the gradient wind turned by the inflow angle.
void make_storm(const CaseOptions& o, std::vector<Cell>& cells) {
  const surge::Vortex v = surge::vortex_from(o.centre_lon, o.centre_lat, o.central_pressure,
                                             o.ambient_pressure, o.rmax, o.holland_b);
  const double inflow = o.inflow_angle * DEG;
  for (auto& c : cells) {
    const surge::AirAtPoint air = surge::holland_at(v, inflow, c.lon, c.lat);
    c.pa = air.pa;
    c.uw = air.uw;
    c.vw = air.vw;
  }
}

// A value must lie in [lo, hi]; the message names the option.
std::string out_of_range(const char* name, double v, double lo, double hi, const char* unit) {
  if (v >= lo && v <= hi) return {};
  char buf[200];
  std::snprintf(buf, sizeof buf, "--%s %g is out of range: it must lie between %g and %g %s", name, v, lo, hi,
                unit);
  return buf;
}

}  // namespace

std::string check_options(const CaseOptions& o) {
  const double lat_top = o.lat0 + (NY - 1) * o.dlat;
  struct Range {
    const char* name;
    double v, lo, hi;
    const char* unit;
  };
  const Range ranges[] = {
      {"lon0", o.lon0, -180.0, 360.0, "degrees"},
      {"lat0", o.lat0, -80.0, 80.0, "degrees"},
      {"dlon", o.dlon, 1e-4, 1.0, "degrees"},
      {"dlat", o.dlat, 1e-4, 1.0, "degrees"},
      {"coast-depth", o.coast_depth, 2.0, 1000.0, "m"},
      {"shelf-depth", o.shelf_depth, o.coast_depth, 1000.0, "m (from --coast-depth up)"},
      {"deep-depth", o.deep_depth, o.shelf_depth, 1000.0, "m (from --shelf-depth up)"},
      {"shelf-width", o.shelf_width, 0.1, 10000.0, "km"},
      {"slope-width", o.slope_width, 0.1, 10000.0, "km"},
      {"open-depth", o.open_depth, 0.0, 1000.0, "m"},
      {"centre-lon", o.centre_lon, -180.0, 360.0, "degrees"},
      {"centre-lat", o.centre_lat, -85.0, 85.0, "degrees"},
      {"ambient-pressure", o.ambient_pressure, 850.0, 1100.0, "hPa"},
      {"central-pressure", o.central_pressure, 850.0, 1100.0, "hPa"},
      {"rmax", o.rmax, 1.0, 1000.0, "km"},
      {"holland-b", o.holland_b, 0.5, 2.5, ""},
      {"inflow-angle", o.inflow_angle, 0.0, 60.0, "degrees"},
      {"ramp-hours", o.ramp_hours, 0.0, 240.0, "h"},
  };
  for (const auto& r : ranges) {
    if (auto msg = out_of_range(r.name, r.v, r.lo, r.hi, r.unit); !msg.empty()) return msg;
  }
  if (lat_top > 80.0) return "the grid reaches beyond 80 degrees of latitude: lower --lat0 or --dlat";
  // Written into run.toml as it is, so held to the form of time.start.
  std::string why;
  if (!surge::read_start_text(o.start, why))
    return "--start must be a time in UTC such as 2024-10-09T18:00:00Z, not " + surge::quoted_text(o.start);
  if (!(o.central_pressure < o.ambient_pressure))
    return "--central-pressure must be below --ambient-pressure: a low has less pressure at its centre";
  return {};
}

std::string run_config(const CaseOptions& o) {
  char text[640];
  std::snprintf(text, sizeof text,
                "# Written by surge-case beside the four input files of the case: `surge run.toml`\n"
                "# runs it with its own winds and its ambient pressure.\n"
                "[time]\n"
                "step_seconds = \"auto\"  # half the stability limit, dividing the outputs (printed at the "
                "start)\n"
                "start = \"%s\"\n"
                "ramp_hours = %g\n"
                "\n"
                "[forcing]\n"
                "wind = \"files\"\n"
                "reference_pressure = %.1f\n",
                o.start.c_str(), o.ramp_hours, o.ambient_pressure * 100.0);
  return text;
}

std::string write_run_config(const CaseOptions& o, const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / "run.toml";
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return "cannot write " + path.string() + ": " + std::strerror(errno);
  const std::string text = run_config(o);
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !ok) return "cannot write " + path.string() + ": " + std::strerror(errno);
  return {};
}

std::vector<Cell> make_case(const CaseOptions& o) {
  std::vector<Cell> cells;
  cells.reserve(NX * NY);
  for (int j = 1; j <= NY; ++j) {
    for (int i = 1; i <= NX; ++i) {
      Cell c;
      c.i = i;
      c.j = j;
      c.lon = o.lon0 + (i - 1) * o.dlon;
      c.lat = o.lat0 + (j - 1) * o.dlat;
      c.dx = EARTH_RADIUS * std::cos(c.lat * DEG) * o.dlon * DEG;
      c.dy = EARTH_RADIUS * o.dlat * DEG;
      cells.push_back(c);
    }
  }
  make_basin(o, cells);
  make_storm(o, cells);
  return cells;
}

double max_courant(const std::vector<Cell>& cells) {
  const auto depth = [&](int i, int j) { return cells[static_cast<std::size_t>((j - 1) * NX + (i - 1))].h; };
  double worst = 0.0;
  for (const auto& c : cells)
    if (surge::sea_level_computed(depth, NX, NY, c.i, c.j))
      worst =
          std::max(worst, surge::gravity_wave_courant(surge::RunConfig{}.time.step_seconds, c.h, c.dx, c.dy));
  return worst;
}

namespace {

// Writes one file of dir, a line per cell made by line(cell, buffer).
template <typename Line>
std::string write_lines(const std::vector<Cell>& cells, const std::filesystem::path& path, Line line) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  char buf[160];
  for (const auto& c : cells) {
    line(c, buf, sizeof buf);
    f << buf << '\n';
  }
  f.close();
  if (!f) return "cannot write " + path.string();
  return {};
}

}  // namespace

std::string write_case(const std::vector<Cell>& cells, const std::filesystem::path& dir) {
  auto one = [](double Cell::*member) {
    return [member](const Cell& c, char* buf, std::size_t n) { std::snprintf(buf, n, "%.3f", c.*member); };
  };
  std::string err = write_lines(cells, dir / "Bathymetry.dat", [](const Cell& c, char* buf, std::size_t n) {
    std::snprintf(buf, n, "%d %d %.4f %.4f %.3f %.3f %.3f", c.i, c.j, c.lon, c.lat, c.dx, c.dy, c.h);
  });
  if (err.empty())
    err = write_lines(cells, dir / "pressure.dat",
                      [](const Cell& c, char* buf, std::size_t n) { std::snprintf(buf, n, "%.2f", c.pa); });
  if (err.empty()) err = write_lines(cells, dir / "Uwind.dat", one(&Cell::uw));
  if (err.empty()) err = write_lines(cells, dir / "Vwind.dat", one(&Cell::vw));
  return err;
}

}  // namespace surge_case
