// surge-case: writes the four input files of surge (Bathymetry.dat,
// pressure.dat, Uwind.dat, Vwind.dat) for a coastal basin under a
// stationary low.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "case.hpp"
#include "core/constants.hpp"
#include "core/stability.hpp"

namespace {

using surge_case::CaseOptions;

struct Option {
  const char* name;
  double CaseOptions::*value;
  const char* help;
};

// The numeric options, in the order --help lists them.
const Option OPTIONS[] = {
    {"lon0", &CaseOptions::lon0, "longitude of the centre of cell (1,1), degrees"},
    {"lat0", &CaseOptions::lat0, "latitude of the centre of cell (1,1), degrees north"},
    {"dlon", &CaseOptions::dlon, "grid spacing in longitude, degrees"},
    {"dlat", &CaseOptions::dlat, "grid spacing in latitude, degrees"},
    {"coast-depth", &CaseOptions::coast_depth, "depth at the shore, m (at least 2)"},
    {"shelf-depth", &CaseOptions::shelf_depth, "depth at the outer edge of the shelf, m"},
    {"shelf-width", &CaseOptions::shelf_width, "width of the shelf, km"},
    {"deep-depth", &CaseOptions::deep_depth, "depth of the deep water beyond the slope, m"},
    {"slope-width", &CaseOptions::slope_width, "width of the slope from shelf to deep water, km"},
    {"open-depth", &CaseOptions::open_depth, "grid edges shallower than this are closed (land), m"},
    {"centre-lon", &CaseOptions::centre_lon, "longitude of the centre of the low, degrees"},
    {"centre-lat", &CaseOptions::centre_lat, "latitude of the centre of the low, degrees"},
    {"central-pressure", &CaseOptions::central_pressure, "pressure at the centre of the low, hPa"},
    {"ambient-pressure", &CaseOptions::ambient_pressure, "pressure far from the low, hPa"},
    {"rmax", &CaseOptions::rmax, "radius of maximum winds, km"},
    {"holland-b", &CaseOptions::holland_b, "Holland's shape parameter B (0.5 to 2.5)"},
    {"inflow-angle", &CaseOptions::inflow_angle, "angle of the wind toward the centre, degrees"},
    {"ramp-hours", &CaseOptions::ramp_hours, "hours over which run.toml brings the forcing in"},
};

void print_help() {
  const CaseOptions defaults;
  std::printf(
      "Usage: surge-case [OPTION VALUE]...\n"
      "\n"
      "Writes the four input files of surge for its 62 by 46 grid: Bathymetry.dat\n"
      "(I J LON LAT DX DY H per cell), pressure.dat, Uwind.dat and Vwind.dat (one\n"
      "value per line, rows south to north, west to east within a row).\n"
      "\n"
      "The grid is regular in longitude and latitude; each cell's size in metres\n"
      "follows from the spacing and its latitude. The basin has land along the\n"
      "north with a bay around the station cell (26,42) and a peninsula further\n"
      "east; from the shore the depth grows across the shelf and down the slope\n"
      "to the deep water. The low is stationary: Holland (1980) pressure profile\n"
      "and the gradient wind from it, turned toward the centre by the inflow angle.\n"
      "\n"
      "What surge does with this forcing:\n"
      "  - The pressure drives the sea through its gradient, and the open boundaries\n"
      "    hold the inverse-barometer level (101200 Pa - p) / 10055.25 m, measured\n"
      "    from 101200 Pa (1012 hPa) whatever --ambient-pressure says.\n"
      "  - The winds of Uwind.dat and Vwind.dat set only the drag coefficient of the\n"
      "    first step (from their speed; their direction is never used). From the\n"
      "    second step on, the wind stress follows a uniform 2 m/s wind toward the\n"
      "    south built into the model. A cyclone's winds therefore barely change the\n"
      "    surge: the low acts through its pressure.\n"
      "  - Beside the four files goes run.toml: `surge run.toml` runs the case with\n"
      "    the stress of the file winds for the whole run, brought in over\n"
      "    --ramp-hours, the open boundaries measured from --ambient-pressure, and\n"
      "    model time zero at --start, at the step that step_seconds = \"auto\"\n"
      "    takes (half the stability limit, dividing the outputs).\n"
      "\n"
      "Options (each takes a value, as --name VALUE or --name=VALUE):\n");
  for (const auto& o : OPTIONS) std::printf("  --%-18s %s [%g]\n", o.name, o.help, defaults.*(o.value));
  std::printf(
      "  --%-18s model time zero of run.toml, UTC [%s]\n"
      "  --%-18s directory to write the files into [.]\n"
      "  --%-18s show this text and exit\n",
      "start", defaults.start.c_str(), "output-dir", "help");
}

int usage_error(const std::string& msg) {
  std::fprintf(stderr, "surge-case: %s\n(surge-case --help lists the options)\n", msg.c_str());
  return 2;
}

bool parse_number(std::string_view text, double& v) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  return ec == std::errc() && p == end && std::isfinite(v);
}

}  // namespace

int main(int argc, char** argv) {
  CaseOptions opts;
  for (int k = 1; k < argc; ++k) {
    std::string_view arg = argv[k];
    if (arg == "--help" || arg == "-h") {
      print_help();
      return 0;
    }
    if (!arg.starts_with("--")) return usage_error("unexpected argument '" + std::string(arg) + "'");
    arg.remove_prefix(2);
    std::string_view name = arg, value;
    bool has_value = false;
    if (const auto eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    } else if (k + 1 < argc) {
      value = argv[++k];
      has_value = true;
    }
    if (!has_value) return usage_error("--" + std::string(name) + " needs a value");
    if (name == "output-dir") {
      opts.output_dir = std::string(value);
      continue;
    }
    if (name == "start") {
      opts.start = std::string(value);
      continue;
    }
    const Option* opt = nullptr;
    for (const auto& o : OPTIONS)
      if (name == o.name) opt = &o;
    if (opt == nullptr) return usage_error("unknown option --" + std::string(name));
    if (!parse_number(value, opts.*(opt->value)))
      return usage_error("--" + std::string(name) + " needs a number, not '" + std::string(value) + "'");
  }
  if (const auto msg = surge_case::check_options(opts); !msg.empty()) return usage_error(msg);
  if (opts.ambient_pressure != surge::PAMB / 100.0)
    std::fprintf(
        stderr,
        "surge-case: warning: --ambient-pressure %g hPa, but the open boundaries of surge measure the "
        "inverse barometer from %g hPa: far from the low the boundaries will hold %.3f m (run.toml\n"
        "measures it from the ambient pressure)\n",
        opts.ambient_pressure, surge::PAMB / 100.0,
        (surge::PAMB / 100.0 - opts.ambient_pressure) * 100.0 / surge::RHOG);

  const auto cells = surge_case::make_case(opts);
  const double courant = surge_case::max_courant(cells);
  if (courant > surge::COURANT_LIMIT) {
    char buf[240];
    std::snprintf(buf, sizeof buf,
                  "the cells are too small for the depth: the gravity-wave Courant number "
                  "dt sqrt(g H) sqrt(1/DX^2 + 1/DY^2) of the 1 s step reaches %.3f (at most %g is stable); "
                  "use a larger spacing or shallower water",
                  courant, surge::COURANT_LIMIT);
    return usage_error(buf);
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(opts.output_dir, ec)) {
    std::fprintf(stderr, "surge-case: %s is not a directory\n", opts.output_dir.string().c_str());
    return 1;
  }
  std::string err = surge_case::write_case(cells, opts.output_dir);
  if (err.empty()) err = surge_case::write_run_config(opts, opts.output_dir);
  if (!err.empty()) {
    std::fprintf(stderr, "surge-case: %s\n", err.c_str());
    return 1;
  }

  const auto& station = cells[(surge_case::NX * 41) + 25];
  double pmin = 1e300, wmax = 0.0, hmax = 0.0;
  for (const auto& c : cells) {
    pmin = std::min(pmin, c.pa);
    wmax = std::max(wmax, std::hypot(c.uw, c.vw));
    hmax = std::max(hmax, c.h);
  }
  std::printf(
      "surge-case: wrote Bathymetry.dat, pressure.dat, Uwind.dat, Vwind.dat and run.toml in %s\n"
      "  cells %.0f to %.0f m by %.0f m, depth up to %.1f m, Courant number %.4f\n"
      "  station (26,42): depth %.1f m, pressure %.1f hPa, inverse-barometer level %.3f m\n"
      "  low: %.1f hPa at its centre\n"
      "  winds: strongest %.1f m/s in the files, used by surge only for the drag of its first\n"
      "  step; from the second step the stress follows its own uniform 2 m/s southward wind;\n"
      "  surge run.toml uses them for the whole run (ramp %g h)\n",
      opts.output_dir.string().c_str(), cells.back().dx, cells.front().dx, cells.front().dy, hmax, courant,
      station.h, station.pa / 100.0, (surge::PAMB - station.pa) / surge::RHOG, pmin / 100.0, wmax,
      opts.ramp_hours);
  return 0;
}
