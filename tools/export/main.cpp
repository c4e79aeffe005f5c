// surge-export RUN_DIR [-o FILE.nc] [--start DATE]: the text outputs of a
// surge run as CF-1.8 NetCDF-4 files, the gridded fields and the station series.
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "tools/export/export.hpp"

namespace {

constexpr const char* USAGE =
    "Usage: surge-export [OPTION]... [--] RUN_DIR\n"
    "\n"
    "Reads the outputs of a surge run in RUN_DIR (every Horizontal_fields_HH.dat,\n"
    "Stations_Elevations.dat, Stations_Currents.dat; Bathymetry.dat for the\n"
    "geometry, depths and cell statuses, and pressure.dat, Uwind.dat, Vwind.dat\n"
    "for the forcing, when present) and writes two NetCDF-4 files following the\n"
    "CF-1.8 conventions: the gridded fields (SGRID) and, beside them,\n"
    "surge_stations.nc with the station series (featureType timeSeries).\n"
    "\n"
    "  -o FILE.nc     the fields file to write (default: RUN_DIR/surge.nc); each file\n"
    "                 is replaced only once the new one is complete, and only if it\n"
    "                 is a regular file\n"
    "  --start DATE   the date and time (UTC) of model hour 0, as YYYY-MM-DD or\n"
    "                 YYYY-MM-DDTHH:MM[:SS] (default: 2000-01-01T00:00:00)\n"
    "  -h, --help     show this text\n"
    "  --             ends the options\n"
    "\n"
    "Exit status: 0 on success, 1 if the run directory cannot be exported, 2 on a\n"
    "usage error.\n";

int usage_error(const std::string& what) {
  std::fprintf(stderr, "surge-export: %s\n%s", what.c_str(), USAGE);
  return 2;
}

// The command line as a shell would take it back, for the history attribute.
std::string command_line(int argc, char** argv) {
  std::string line;
  for (int k = 0; k < argc; ++k) {
    std::string a = argv[k];
    if (a.empty() || a.find_first_of(" \t'\"\\$") != std::string::npos) {
      std::string q = "'";
      for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
      a = q + "'";
    }
    line += (k ? " " : "") + a;
  }
  return line;
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  surge::exporter::ExportOptions options;
  std::string start = surge::exporter::DEFAULT_START;
  std::vector<std::string> positional;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "-h" || a == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (a == "--") {
      for (++k; k < argc; ++k) positional.emplace_back(argv[k]);
      break;
    }
    if (a == "-o" || a == "--start") {
      if (k + 1 >= argc) return usage_error(a + " needs a value");
      if (a == "-o")
        options.output = argv[++k];
      else
        start = argv[++k];
    } else if (a.rfind("--start=", 0) == 0) {
      start = a.substr(8);
    } else if (!a.empty() && a[0] == '-') {
      return usage_error("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 1) return usage_error("give one run directory");
  options.run_dir = positional[0];
  options.history = utc_now() + ": " + command_line(argc, argv);
  try {
    options.start = surge::exporter::parse_start(start);
    std::vector<std::string> warnings;
    const auto out = surge::exporter::export_run(options, warnings);
    for (const auto& w : warnings) std::fprintf(stderr, "surge-export: warning: %s\n", w.c_str());
    std::printf("%s\n%s\n", out.fields.c_str(), out.stations.c_str());
    return 0;
  } catch (const std::exception& e) {  // surge::FatalError, or a file system error
    std::fprintf(stderr, "surge-export: %s\n", e.what());
    return 1;
  }
}
