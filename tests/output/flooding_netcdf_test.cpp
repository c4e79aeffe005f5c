// The NetCDF files of a flooding run, from states set by hand: zeta missing
// where a cell is dry at an output, the total depth, and the maxima that
// count only wet steps.
#if SURGE_HAVE_NETCDF
#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>
#include <vector>

#include "dynamics/basin.hpp"
#include "input/initial_state.hpp"
#include "output/maxima.hpp"
#include "output/run_netcdf.hpp"
#include "support/process.hpp"

namespace surge {
namespace {

constexpr double FILL = NC_FILL_DOUBLE;

std::vector<double> values(int nc, const char* name) {
  int var = 0, n = 0, dims[3];
  EXPECT_EQ(nc_inq_varid(nc, name, &var), NC_NOERR) << name;
  nc_inq_varndims(nc, var, &n);
  nc_inq_vardimid(nc, var, dims);
  std::size_t total = 1;
  for (int k = 0; k < n; ++k) {
    std::size_t len = 0;
    nc_inq_dimlen(nc, dims[k], &len);
    total *= len;
  }
  std::vector<double> v(total);
  nc_get_var_double(nc, var, v.data());
  return v;
}

std::string text(int nc, const char* var_name, const char* att) {
  int var = 0;
  nc_inq_varid(nc, var_name, &var);
  std::size_t len = 0;
  if (nc_inq_attlen(nc, var, att, &len) != NC_NOERR) return "(none)";
  std::string s(len, '\0');
  nc_get_att_text(nc, var, att, s.data());
  return s;
}

// A 62 x 46 basin 4 m deep under a still water 0.5 m above the datum, with
// land 1.5 m above it in columns 1..10 (H = -2) standing dry at its bed.
// Cell (8,5) on land floods 0.3 m deep at the first output and keeps only a
// film at the second; sea cell (30,20) runs dry at the first output and is
// wet again at the second; (5,5) on land stays dry.
TEST(FloodingNetcdf, DryCellsAreMissingAndTheMaximaCountWetStepsOnly) {
  testing::TempDir dir;
  auto s = testing::flat_basin(4.0);
  s->SCHEME = Scheme::flooding;
  s->DRYD = 0.05;
  s->MSL = 0.5;
  for (int j = 1; j <= s->NY; ++j)
    for (int i = 1; i <= 10; ++i) s->H(i, j) = -2.0, s->ETA(i, j) = 1.5;
  const auto at = [](int i, int j) { return static_cast<std::size_t>(j - 1) * 62 + (i - 1); };
  {
    RunDescription about;
    about.maxima = true;
    about.time_units = "seconds since 2000-01-01 00:00:00";
    RunNetcdf files(dir / "flood.nc", *s, {{"Quay", 8, 5}, {"Sea", 30, 20}}, about);
    Maxima maxima(*s);
    s->ETA(8, 5) = 1.8;     // 0.3 m of water on the land
    s->ETA(30, 20) = -4.5;  // the bed
    s->U(8, 5) = 0.25;
    maxima.update(*s, 1800.0);
    // The record holds the values taken, while the state goes on.
    files.take(*s, 1800.0);
    s->ETA(8, 5) = 1.52;   // a film of 0.02 m: dry
    s->ETA(30, 20) = 0.1;  // 4.6 m
    files.write();
    maxima.update(*s, 3600.0);
    files.append(*s, 3600.0);
    files.close(&maxima);
  }
  int nc = 0;
  ASSERT_EQ(nc_open((dir / "flood.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
  const std::size_t n = 62 * 46;
  const auto zeta = values(nc, "zeta"), depth = values(nc, "depth");
  ASSERT_EQ(zeta.size(), 2 * n);
  EXPECT_EQ(zeta[at(8, 5)], 1.8);
  EXPECT_EQ(zeta[n + at(8, 5)], FILL);
  EXPECT_EQ(zeta[at(30, 20)], FILL);
  EXPECT_EQ(zeta[n + at(30, 20)], 0.1);
  EXPECT_EQ(zeta[at(5, 5)], FILL);
  EXPECT_EQ(zeta[at(1, 5)], FILL);  // not computed
  EXPECT_DOUBLE_EQ(depth[at(8, 5)], 0.3);
  EXPECT_EQ(depth[n + at(8, 5)], 0.0);
  EXPECT_EQ(depth[at(30, 20)], 0.0);
  EXPECT_DOUBLE_EQ(depth[n + at(30, 20)], 4.6);
  EXPECT_EQ(depth[at(40, 20)], 4.5);
  EXPECT_EQ(depth[at(5, 5)], 0.0);
  EXPECT_EQ(depth[at(1, 5)], FILL);

  const auto zeta_max = values(nc, "zeta_max"), depth_max = values(nc, "depth_max");
  const auto wetting = values(nc, "time_of_first_wetting"), when = values(nc, "time_of_zeta_max");
  EXPECT_EQ(zeta_max[at(8, 5)], 1.8);  // the water level over the flooded land
  EXPECT_EQ(when[at(8, 5)], 1800.0);
  EXPECT_DOUBLE_EQ(depth_max[at(8, 5)], 0.3);
  EXPECT_EQ(wetting[at(8, 5)], 1800.0);
  EXPECT_EQ(zeta_max[at(5, 5)], FILL);  // never wet
  EXPECT_EQ(depth_max[at(5, 5)], 0.0);
  EXPECT_EQ(wetting[at(5, 5)], FILL);
  EXPECT_EQ(zeta_max[at(30, 20)], 0.1);  // the dry step does not count
  EXPECT_DOUBLE_EQ(depth_max[at(30, 20)], 4.6);
  EXPECT_EQ(wetting[at(30, 20)], FILL);  // wet at the start
  EXPECT_EQ(depth_max[at(1, 5)], FILL);
  EXPECT_EQ(values(nc, "u")[at(8, 5)], 0.25);
  EXPECT_EQ(values(nc, "mask")[at(8, 5)], 0.0);  // the statuses at the start
  EXPECT_EQ(text(nc, "depth", "standard_name"), "sea_floor_depth_below_sea_surface");
  EXPECT_EQ(text(nc, "depth_max", "cell_methods"), "time: maximum");
  EXPECT_EQ(text(nc, "time_of_first_wetting", "units"), "s");
  EXPECT_NE(text(nc, "depth", "comment").find("h + 0.5 m + zeta is at least 0.05 m"), std::string::npos);
  nc_close(nc);

  // The station on the quay has its level while it is wet.
  ASSERT_EQ(nc_open((dir / "flood_stations.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
  EXPECT_EQ(values(nc, "zeta"), (std::vector<double>{1.8, FILL, FILL, 0.1}));  // (station, time)
  nc_close(nc);

  // Read back as an initial state, the last output gives the state of the
  // run but for the film on the quay, which is dry and so missing: it starts
  // at its bed.
  auto back = testing::flat_basin(4.0);
  back->SCHEME = Scheme::flooding;
  back->DRYD = 0.05;
  back->MSL = 0.5;
  for (int j = 1; j <= s->NY; ++j)
    for (int i = 1; i <= 10; ++i) back->H(i, j) = -2.0, back->ETA(i, j) = 1.5;  // the rest state
  RunConfig c;
  c.initial.netcdf = dir / "flood.nc";
  read_initial_state(c, *back);
  for (int j = 1; j <= s->NY; ++j)
    for (int i = 1; i <= s->NX; ++i) {
      if (i == 8 && j == 5) continue;
      ASSERT_EQ(back->ETA(i, j), s->ETA(i, j)) << i << "," << j;
    }
  EXPECT_EQ(back->ETA(8, 5), 1.5);
  EXPECT_EQ(back->U(8, 5), 0.0);  // a face with no wet cell either side
}

// Without the maxima of every step, those of the output times: depth_max
// from the depths written, and no time of first wetting.
TEST(FloodingNetcdf, MaximaOfTheOutputTimes) {
  testing::TempDir dir;
  auto s = testing::flat_basin(4.0);
  s->SCHEME = Scheme::flooding;
  s->DRYD = 0.05;
  for (int j = 1; j <= s->NY; ++j)
    for (int i = 1; i <= 10; ++i) s->H(i, j) = -1.0, s->ETA(i, j) = 1.0;
  {
    RunNetcdf files(dir / "flood.nc", *s, {{"Sea", 30, 20}}, RunDescription{});
    s->ETA(8, 5) = 1.4;
    files.append(*s, 3600.0);
    s->ETA(8, 5) = 1.2;
    files.append(*s, 7200.0);
    files.close(nullptr);
  }
  int nc = 0;
  ASSERT_EQ(nc_open((dir / "flood.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
  const std::size_t k = 4 * 62 + 7;
  EXPECT_DOUBLE_EQ(values(nc, "depth_max")[k], 0.4);
  EXPECT_EQ(values(nc, "zeta_max")[k], 1.4);
  EXPECT_EQ(values(nc, "depth_max")[4 * 62 + 4], 0.0);
  int var = 0;
  EXPECT_NE(nc_inq_varid(nc, "time_of_first_wetting", &var), NC_NOERR);
  nc_close(nc);
}

}  // namespace
}  // namespace surge
#endif
