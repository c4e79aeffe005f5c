// surge-export RUN_DIR [-o FILE.nc] [--start DATE]: the text outputs of a
// surge run as one CF-1.8 / SGRID NetCDF-4 file.
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "tools/export/export.hpp"

namespace {

constexpr const char* USAGE =
    "Usage: surge-export RUN_DIR [-o FILE.nc] [--start DATE]\n"
    "\n"
    "Reads the outputs of a surge run in RUN_DIR (every Horizontal_fields_HH.dat,\n"
    "Stations_Elevations.dat, Stations_Currents.dat, and Bathymetry.dat for the\n"
    "geometry and depths when present) and writes one NetCDF-4 file following the\n"
    "CF-1.8 and SGRID conventions.\n"
    "\n"
    "  -o FILE.nc     the file to write (default: RUN_DIR/surge.nc); it is replaced\n"
    "                 only once the new file is complete\n"
    "  --start DATE   the date and time (UTC) of model hour 0, as YYYY-MM-DD or\n"
    "                 YYYY-MM-DDTHH:MM[:SS] (default: 2000-01-01T00:00:00)\n"
    "  -h, --help     show this text\n"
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
    std::printf("%s\n", out.c_str());
    return 0;
  } catch (const std::exception& e) {  // surge::FatalError, or a file system error
    std::fprintf(stderr, "surge-export: %s\n", e.what());
    return 1;
  }
}
