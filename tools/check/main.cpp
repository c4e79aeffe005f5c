// surge-check DIR: reads a case's four input files with the model's readers
// and says, before a run, what would stop it, ruin it or surprise its user.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/check/check.hpp"

namespace {

constexpr const char* USAGE =
    "Usage: surge-check [--] [DIR]\n"
    "\n"
    "Reads Bathymetry.dat, pressure.dat, Uwind.dat and Vwind.dat in DIR (default:\n"
    "the current directory) as surge reads them, without changing them, and reports:\n"
    "  errors    what would stop the run or ruin it: a missing or unreadable file,\n"
    "            pressures in hPa where Pa are expected, no wet cell (depths given\n"
    "            positive up?), a Courant number that makes the 1 s step unstable\n"
    "  warnings  what the run will do that a modeller may not expect: a dry station\n"
    "            cell (26,42), no open boundary, pressures outside 870 to 1085 hPa,\n"
    "            file winds that surge ignores after its first step\n"
    "  notes     the depths, the pressures, the level the open boundaries hold (the\n"
    "            inverse barometer measured from 101200 Pa) and the Courant number\n"
    "\n"
    "Exit status: 0 if the case can run (warnings or not), 1 if it has errors, 2 on\n"
    "a usage error.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  bool options = true;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "-h" || a == "--help")) {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (options && !a.empty() && a[0] == '-') {
      std::fprintf(stderr, "surge-check: unknown option %s\n%s", a.c_str(), USAGE);
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() > 1) {
    std::fprintf(stderr, "surge-check: give one case directory\n%s", USAGE);
    return 2;
  }
  const std::string dir = positional.empty() ? "." : positional[0];
  const auto findings = surge::check::check_case(dir);
  int errors = 0, warnings = 0;
  for (const auto& f : findings) {
    static const char* const labels[] = {"", "warning: ", "error: "};
    std::printf("surge-check: %s%s\n", labels[f.kind], f.text.c_str());
    errors += f.kind == surge::check::Finding::error;
    warnings += f.kind == surge::check::Finding::warning;
  }
  std::printf("surge-check: %s: %d error%s, %d warning%s%s\n", dir.c_str(), errors, errors == 1 ? "" : "s",
              warnings, warnings == 1 ? "" : "s", errors ? "; surge would not run this case as meant" : "");
  return errors ? 1 : 0;
}
