#include "tools/export/export.hpp"

#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>

#include "core/constants.hpp"
#include "core/error.hpp"
#include "core/model_state.hpp"
#include "input/readers.hpp"

namespace surge::exporter {
namespace {

namespace fs = std::filesystem;

bool leap_year(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap_year(y) ? 29 : days[m - 1];
}

std::string cell_name(int i, int j) {
  return "(" + std::to_string(i) + "," + std::to_string(j) + ")";
}

// Two renderings of one model value agree when they differ by no more than
// the sum of their rounding half-steps (plus a little for the binary forms).
bool agree(double a, double b, double tolerance) {
  if (is_missing(a) || is_missing(b) || !std::isfinite(a) || !std::isfinite(b)) return true;
  return std::fabs(a - b) <= tolerance + 1e-9 * std::fmax(1.0, std::fabs(a));
}

constexpr double HALF_F94 = 0.5e-4;   // half a unit of the last place of F9.4
constexpr double HALF_F105 = 0.5e-5;  // and of F10.5

GridFile read_grid_file(const fs::path& dir, int nx, int ny) {
  // The model's own reader, so the export sees the grid exactly as the run did.
  auto s = std::make_unique<ModelState>();
  set_configuration(*s);
  read_grid(*s, dir);
  GridFile g;
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) {
      g.lon.push_back(s->LON(i, j));
      g.lat.push_back(s->LAT(i, j));
      g.h.push_back(s->H(i, j));
    }
  return g;
}

void check_same_grid(const Snapshot& first, const Snapshot& s, int nx) {
  for (std::size_t k = 0; k < s.lon.size(); ++k)
    if (s.lon[k] != first.lon[k] || s.lat[k] != first.lat[k]) {
      const int i = static_cast<int>(k % static_cast<std::size_t>(nx)) + 1;
      const int j = static_cast<int>(k / static_cast<std::size_t>(nx)) + 1;
      throw FatalError(s.file.string() + " and " + first.file.string() +
                       " give different positions for cell " + cell_name(i, j) +
                       "; they are not from the same run");
    }
}

}  // namespace

StartTime parse_start(const std::string& text) {
  static const std::regex form(R"((\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?)?Z?)");
  std::smatch m;
  if (!std::regex_match(text, m, form))
    throw FatalError("--start \"" + text + "\" is not a date YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS]");
  auto num = [&](int k) { return m[k].matched ? std::stoi(m[k].str()) : 0; };
  StartTime t{num(1), num(2), num(3), num(4), num(5), num(6)};
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.second > 59)
    throw FatalError("--start \"" + text + "\" is not a valid date and time");
  return t;
}

std::string time_units(const StartTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "hours since %04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

RunData load_run(const fs::path& run_dir) {
  if (!fs::is_directory(run_dir)) throw FatalError(run_dir.string() + ": not a directory");
  RunData run;
  run.dir = run_dir;
  {
    auto s = std::make_unique<ModelState>();
    set_configuration(*s);
    run.nx = s->NX;
    run.ny = s->NY;
  }
  run.ista = ISTA;
  run.jsta = JSTA;

  const std::vector<int> hours = snapshot_hours(run_dir);
  if (hours.empty())
    throw FatalError(
        run_dir.string() +
        ": no snapshot files Horizontal_fields_HH.dat; not the directory of a model run, or the run "
        "ended before its first hour");
  for (int hour : hours) {
    run.snapshots.push_back(read_snapshot(run_dir / snapshot_name(hour), hour, run.nx, run.ny));
    check_same_grid(run.snapshots.front(), run.snapshots.back(), run.nx);
    if (run.snapshots.back().overflows > 0)
      run.warnings.push_back(snapshot_name(hour) + ": " + std::to_string(run.snapshots.back().overflows) +
                             " fields out of the range of F9.4 are stored as missing");
  }

  run.station = read_stations(run_dir);
  const int station_hours = static_cast<int>(run.station.eta.size());
  if (station_hours < hours.back())
    throw FatalError("Stations_Elevations.dat ends at hour " + std::to_string(station_hours) +
                     " but the snapshots go on to hour " + std::to_string(hours.back()) +
                     "; the station files are truncated or from another run");
  if (run.station.overflows > 0)
    run.warnings.push_back("station files: " + std::to_string(run.station.overflows) +
                           " fields out of the range of F10.5 are stored as missing");
  // The station lines and the snapshot of an hour hold the same model values
  // at two precisions.
  const std::size_t at = static_cast<std::size_t>(run.jsta - 1) * static_cast<std::size_t>(run.nx) +
                         static_cast<std::size_t>(run.ista - 1);
  for (const Snapshot& s : run.snapshots) {
    const std::size_t n = static_cast<std::size_t>(s.hour - 1);
    if (!agree(s.eta[at], run.station.eta[n], HALF_F94 + HALF_F105) ||
        !agree(s.u[at], run.station.u[n], HALF_F94 + HALF_F105) ||
        !agree(s.v[at], run.station.v[n], HALF_F94 + HALF_F105))
      throw FatalError("the station files do not match " + s.file.filename().string() +
                       " at the station cell " + cell_name(run.ista, run.jsta) +
                       "; they are not from the same run");
  }

  if (fs::exists(run_dir / "Bathymetry.dat")) {
    run.grid = read_grid_file(run_dir, run.nx, run.ny);
    const Snapshot& s = run.snapshots.front();
    for (std::size_t k = 0; k < s.lon.size(); ++k)
      if (!agree(s.lon[k], run.grid->lon[k], HALF_F94) || !agree(s.lat[k], run.grid->lat[k], HALF_F94)) {
        const int i = static_cast<int>(k % static_cast<std::size_t>(run.nx)) + 1;
        const int j = static_cast<int>(k / static_cast<std::size_t>(run.nx)) + 1;
        throw FatalError("Bathymetry.dat and " + s.file.filename().string() +
                         " give different positions for cell " + cell_name(i, j) +
                         "; the grid file is not the one of this run");
      }
  }
  return run;
}

namespace {

// The temporary file being written, removed if an interrupt or termination
// signal stops the export (only async-signal-safe calls in the handler).
char partial_file[4096];

extern "C" void remove_partial_and_die(int sig) {
  if (partial_file[0] != '\0') unlink(partial_file);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

class PartialFileGuard {
 public:
  explicit PartialFileGuard(const fs::path& p) {
    const std::string s = p.string();
    if (s.size() < sizeof partial_file) std::memcpy(partial_file, s.c_str(), s.size() + 1);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, remove_partial_and_die);
  }
  ~PartialFileGuard() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
    partial_file[0] = '\0';
  }
};

}  // namespace

fs::path export_run(const ExportOptions& options, std::vector<std::string>& warnings) {
  const RunData run = load_run(options.run_dir);
  warnings = run.warnings;
  const fs::path out = options.output.empty() ? options.run_dir / "surge.nc" : options.output;
  // Written under a temporary name in the same directory, then renamed over
  // the output, so the output is either the old file or a complete new one.
  fs::path tmp = out;
  tmp += ".partial-" + std::to_string(getpid());
  std::error_code ec;
  fs::remove(tmp, ec);
  const PartialFileGuard guard(tmp);
  try {
    write_netcdf(run, options, tmp);
    fs::rename(tmp, out);
  } catch (const fs::filesystem_error& e) {
    fs::remove(tmp, ec);
    throw FatalError(out.string() + ": " + e.code().message());
  } catch (...) {
    fs::remove(tmp, ec);
    throw;
  }
  return out;
}

}  // namespace surge::exporter
