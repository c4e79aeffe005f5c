// The stationary vortex is the one surge-case writes: the same formulas give
// the same bytes in its forcing files.
#include "forcing/vortex.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace surge::testing {
namespace {

std::vector<std::string> lines_of(const std::filesystem::path& p) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(p));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string formatted(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

TEST(Vortex, StationaryLowIsTheCaseMakersToTheByte) {
  struct Case {
    std::vector<std::string> args;
    double lon0, lat0, dlon, dlat;
    double centre_lon, centre_lat, central, ambient, rmax, b, inflow;
  };
  const Case cases[] = {
      {{}, 11.0, 54.0, 0.045, 0.027, 12.26, 54.89, 965.0, 1012.0, 35.0, 1.4, 20.0},
      {{"--lat0", "-30", "--dlon", "0.05", "--centre-lon", "12.4", "--centre-lat", "-29.46",
        "--central-pressure", "970.5", "--ambient-pressure", "1010.3", "--rmax", "30", "--holland-b", "1.1",
        "--inflow-angle", "25"},
       11.0,
       -30.0,
       0.05,
       0.027,
       12.4,
       -29.46,
       970.5,
       1010.3,
       30.0,
       1.1,
       25.0},
  };
  constexpr int NX = 62, NY = 46;
  for (const Case& c : cases) {
    TempDir dir;
    const auto r = run_program(SURGE_CASE_EXE, c.args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto pa = lines_of(dir / "pressure.dat");
    const auto uw = lines_of(dir / "Uwind.dat");
    const auto vw = lines_of(dir / "Vwind.dat");
    ASSERT_EQ(pa.size(), static_cast<std::size_t>(NX * NY));
    const Vortex v = vortex_from(c.centre_lon, c.centre_lat, c.central, c.ambient, c.rmax, c.b);
    const double inflow = c.inflow * (std::numbers::pi / 180.0);
    std::size_t n = 0;
    for (int j = 1; j <= NY; ++j)
      for (int i = 1; i <= NX; ++i, ++n) {
        const AirAtPoint air = holland_at(v, inflow, c.lon0 + (i - 1) * c.dlon, c.lat0 + (j - 1) * c.dlat);
        ASSERT_EQ(pa[n], formatted("%.2f", air.pa)) << i << "," << j;
        ASSERT_EQ(uw[n], formatted("%.3f", air.uw)) << i << "," << j;
        ASSERT_EQ(vw[n], formatted("%.3f", air.vw)) << i << "," << j;
      }
  }
}

}  // namespace
}  // namespace surge::testing
