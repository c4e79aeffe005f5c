// step_seconds = "auto" through the real program: the bundled moving storm
// at the step it takes against the same run at 1 s.
#include <gtest/gtest.h>

#if SURGE_HAVE_NETCDF
#include <netcdf.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace surge::testing {
namespace {

namespace fs = std::filesystem;

void replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// zeta_max of a fields file, rows from the south.
std::vector<double> zeta_max(const fs::path& file) {
  int nc = 0, var = 0;
  std::vector<double> v(46 * 62);
  if (nc_open(file.c_str(), NC_NOWRITE, &nc) != NC_NOERR) return {};
  const bool read =
      nc_inq_varid(nc, "zeta_max", &var) == NC_NOERR && nc_get_var_double(nc, var, v.data()) == NC_NOERR;
  nc_close(nc);
  return read ? v : std::vector<double>{};
}

// The peaks of every cell, the station's among them, within 1 cm of those of
// the 1 s run (they differ by 0.7 mm at most, 0.25 mm at the station).
TEST(AutoStep, MovingStormPeaksWithinACentimetreOfTheOneSecondRun) {
  TempDir dir;
  const fs::path example = fs::path(SURGE_SOURCE_DIR) / "examples/moving-storm";
  std::string one = read_file(example / "run.toml");
  replace(one, "step_seconds = \"auto\"", "step_seconds = 1.0");
  replace(one, "\"../coastal-low/", "\"" + (example / "../coastal-low/").string());
  replace(one, "\"track.dat\"", "\"" + (example / "track.dat").string() + "\"");
  write_file(dir / "one.toml", one);
  fs::create_directories(dir / "auto");
  fs::create_directories(dir / "one");

  const RunResult a = run_program(SURGE_EXE, {(example / "run.toml").string()}, dir / "auto");
  const RunResult b = run_program(SURGE_EXE, {(dir / "one.toml").string()}, dir / "one");
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(a.out.substr(0, a.out.find("Simulation started")),
            " Time step: 30 s (auto: stability limit 60.85 s x 0.5 safety)\r\n ");
  EXPECT_EQ(b.out.find("Time step"), std::string::npos);

  const std::vector<double> peak = zeta_max(dir / "auto/moving-storm.nc");
  const std::vector<double> peak_1s = zeta_max(dir / "one/moving-storm.nc");
  ASSERT_EQ(peak.size(), peak_1s.size());
  ASSERT_FALSE(peak.empty());
  const std::size_t station = (42 - 1) * 62 + (26 - 1);
  EXPECT_GT(peak_1s[station], 1.2);
  EXPECT_NEAR(peak[station], peak_1s[station], 0.01);
  for (std::size_t k = 0; k < peak.size(); ++k) {
    if (std::isfinite(peak_1s[k])) {
      EXPECT_NEAR(peak[k], peak_1s[k], 0.01) << "cell " << k;
    }
  }
}

}  // namespace
}  // namespace surge::testing
#endif
