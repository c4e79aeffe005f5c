// Configured runs through the real program: the defaults are the fixed
// program to the byte, the physics of the configured forcing against its
// analytic values, and the refusals with their status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_memory.hpp"
#include "forcing/tide_constituents.hpp"
#include "support/harmonic_fit.hpp"
#include "support/process.hpp"
#include "support/pty.hpp"

#if SURGE_HAVE_NETCDF
#include <fcntl.h>
#include <netcdf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "tests/forcing/netcdf_fixture.hpp"
#endif

namespace surge::testing {
namespace {

namespace fs = std::filesystem;

constexpr double G = 9.8100004196167;  // the scheme's gravity, 9.81 single
constexpr double RHOG = 10055.25;

// Every file in dir, by name, with its contents.
std::map<std::string, std::string> files_in(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = read_file(e.path());
  return files;
}

RunResult surge_in(const fs::path& dir, const std::vector<std::string>& args) {
  return run_program(SURGE_EXE, args, dir);
}

// A rectangular basin of one depth and equal cells with uniform forcing, as
// the four input files of a run.
struct Basin {
  int nx = 24, ny = 12;
  double h = 10.0, dx = 1000.0, dy = 1000.0;
  bool closed = true;      // land in columns 1, NX-1, NX and rows 1, NY-1, NY
  bool open_west = false;  // with closed: column 1 is sea, the west edge open
  double pa = 101200.0, uw = 0.0, vw = 0.0;
  std::function<double(int, int)> depth;  // inside the closed edges, else h

  void write(const fs::path& dir) const {
    std::string grid, p, u, v;
    char line[128];
    for (int j = 1; j <= ny; ++j)
      for (int i = 1; i <= nx; ++i) {
        const bool land = closed && ((i == 1 && !open_west) || i >= nx - 1 || j == 1 || j >= ny - 1);
        std::snprintf(line, sizeof line, "%d %d %.4f %.4f %.3f %.3f %.3f\n", i, j, 10.0 + 0.01 * (i - 1),
                      0.01 * (j - 1), dx, dy,
                      land    ? -5.0
                      : depth ? depth(i, j)
                              : h);
        grid += line;
        p += std::to_string(pa) + "\n";
        u += std::to_string(uw) + "\n";
        v += std::to_string(vw) + "\n";
      }
    write_file(dir / "Bathymetry.dat", grid);
    write_file(dir / "pressure.dat", p);
    write_file(dir / "Uwind.dat", u);
    write_file(dir / "Vwind.dat", v);
  }
};

// The columns of a station elevation file: one vector of values per station.
std::vector<std::vector<double>> station_series(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // the names
  std::vector<std::vector<double>> series;
  while (std::getline(in, line)) {
    std::istringstream values(line);
    double v;
    for (std::size_t k = 0; values >> v; ++k) {
      if (series.size() <= k) series.emplace_back();
      series[k].push_back(v);
    }
  }
  return series;
}

// The kinematic stress of the scheme's drag law for a wind of w m/s along x.
double kinematic_stress(double w) {
  const double cda = ((w * 0.06599999964237213 + 0.6299999952316284) * 0.0011707317316904664) / 1000.0;
  return std::sqrt(w * w) * (cda * w);
}

TEST(ConfiguredRun, SteadyFileWindSetsUpAClosedBasin) {
  // 10 m/s along x over a closed basin of 10 m, wet cells I = 2..22: the
  // level at rest slopes by tau / (g h) (tau the scheme's own kinematic
  // stress, for a wind of 10 m/s 1.51e-4 m2/s2), so the set-up between the
  // centres of the end cells, 20 km apart, is tau L / (g h) = 3.08 cm.
  TempDir dir;
  Basin b;
  b.uw = 10.0;
  b.write(dir.path());
  write_file(dir / "stations.csv", "name,i,j\nWest,2,6\nEast,22,6\n");
  write_file(dir / "run.toml", R"([grid]
nx = 24
ny = 12
[time]
step_seconds = 60
hours = 72
ramp_hours = 24
[forcing]
wind = "files"
[output]
interval_minutes = 10
stations = "stations.csv"
)");
  const auto r = surge_in(dir.path(), {"run.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto series = station_series(read_file(dir / "Stations_Elevations.dat"));
  ASSERT_EQ(series.size(), 2u);
  ASSERT_EQ(series[0].size(), 432u);
  const double expected = kinematic_stress(10.0) * 20000.0 / (G * 10.0);
  // The ramp starts with a kink (tanh rises linearly from zero), which sets
  // the basin seiching (period 70 min) at about 1 % of the set-up, and
  // little damps it: every output of the last two hours lies within 2 %,
  // their mean much closer.
  double mean = 0.0;
  for (std::size_t k = 420; k < 432; ++k) {
    const double setup = series[1][k] - series[0][k];
    EXPECT_NEAR(setup, expected, 0.02 * expected) << k;
    mean += setup / 12.0;
  }
  EXPECT_NEAR(mean, expected, 0.005 * expected);
  EXPECT_GT(series[1].back(), 0.0);  // piled up at the downwind end
}

TEST(ConfiguredRun, ReferencePressureShiftsAnOpenBasinByItsInverseBarometer) {
  // The same open basin at rest under 101200 Pa, its open boundaries held
  // at the still level of two reference pressures, brought in over a ramp of
  // two hours: the level follows the difference, dP / (rho g).
  const double shift = 1500.0;
  double level[2];
  for (int k = 0; k < 2; ++k) {
    TempDir dir;
    Basin b;
    b.nx = 22;
    b.ny = 16;
    b.closed = false;
    b.write(dir.path());
    write_file(dir / "stations.csv", "Centre,11,8\n");
    char toml[256];
    std::snprintf(toml, sizeof toml,
                  "[grid]\nnx = 22\nny = 16\n[time]\nstep_seconds = 10\nhours = 6\nramp_hours = 2\n"
                  "[forcing]\nwind = \"files\"\n"
                  "reference_pressure = %.1f\n[output]\nstations = \"stations.csv\"\n",
                  101200.0 + k * shift);
    write_file(dir / "run.toml", toml);
    const auto r = surge_in(dir.path(), {"run.toml"});
    ASSERT_EQ(r.status, 0) << r.err;
    level[k] = station_series(read_file(dir / "Stations_Elevations.dat"))[0].back();
  }
  EXPECT_EQ(level[0], 0.0);
  EXPECT_NEAR(level[1] - level[0], shift / RHOG, 0.005 * shift / RHOG);
}

// Runs the program with no arguments, with an empty configuration and with
// one that writes every key with its default, each in a copy of the inputs
// in src, at the same time; all three must leave the same files, console
// and status.
void expect_defaults_are_the_fixed_program(const fs::path& src) {
  TempDir plain, empty, defaults;
  for (const TempDir* d : {&plain, &empty, &defaults})
    for (const char* f : {"Bathymetry.dat", "pressure.dat", "Uwind.dat", "Vwind.dat"})
      fs::copy(src / f, d->path() / f);
  write_file(empty / "empty.toml", "");
  fs::copy(fs::path(SURGE_SOURCE_DIR) / "examples/coastal-low/defaults.toml", defaults / "defaults.toml");
  auto a = std::async(std::launch::async, [&] { return surge_in(plain.path(), {}); });
  auto b = std::async(std::launch::async, [&] { return surge_in(empty.path(), {"empty.toml"}); });
  auto c = std::async(std::launch::async, [&] { return surge_in(defaults.path(), {"defaults.toml"}); });
  const RunResult runs[] = {a.get(), b.get(), c.get()};
  ASSERT_EQ(runs[0].status, 0) << runs[0].err;
  auto outputs = files_in(plain.path());
  ASSERT_EQ(outputs.size(), 4u + 2u + 25u);
  for (int k : {1, 2}) {
    EXPECT_EQ(runs[k].status, runs[0].status) << k;
    EXPECT_EQ(runs[k].out, runs[0].out) << k;
    EXPECT_EQ(runs[k].err, runs[0].err) << k;
  }
  outputs["empty.toml"] = "";
  EXPECT_TRUE(files_in(empty.path()) == outputs);
  outputs.erase("empty.toml");
  outputs["defaults.toml"] = read_file(defaults / "defaults.toml");
  EXPECT_TRUE(files_in(defaults.path()) == outputs);
}

// A basin open to the west, 10 m deep, frictionless and inviscid, driven
// by M2 through its west edge: inside it the standing wave of a wall at the
// east face of column 22, eta = Z cos(k x) cos(w t + V0 + u - G - k L) (x
// from the wall, L = 20.5 km from the mouth cell's centre), the incoming
// wave of the radiation form carrying Z / 2. So the end cell's tide has the
// amplitude f A cos(k dx / 2) and the phase of the file's constants at the
// run's start, delayed by k L: the level is set at each step's model time.
TEST(ConfiguredRun, TideThroughAnOpenEdgeStandsInTheBasinInItsPhase) {
  TempDir dir;
  Basin b;
  b.open_west = true;
  b.write(dir.path());
  write_file(dir / "stations.csv", "name,i,j\nEnd,22,6\n");
  write_file(dir / "tide.csv", "side,constituent,amplitude_m,phase_deg\nwest,M2,0.4,75\n");
  write_file(dir / "run.toml", R"([grid]
nx = 24
ny = 12
[time]
step_seconds = 30
hours = 50
start = "2021-03-14T06:00:00Z"
[physics]
bottom_friction = "none"
coriolis = false
viscosity = false
[output]
interval_minutes = 10
stations = "stations.csv"
[tide]
boundary = "tide.csv"
)");
  const auto r = surge_in(dir.path(), {"run.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<double> end = station_series(read_file(dir / "Stations_Elevations.dat"))[0];
  const Constituent& m2 = *find_constituent("M2");
  const double deg = 3.14159265358979323846 / 180.0, w = m2.speed_deg_per_hour * deg / 3600.0;
  // Over the last two periods, t the output times.
  std::vector<double> t, y;
  for (std::size_t n = 0; n < end.size(); ++n) {
    t.push_back(600.0 * static_cast<double>(n + 1));
    y.push_back(end[n]);
  }
  const double from = 50.0 * 3600.0 - 2.0 * 360.0 / m2.speed_deg_per_hour * 3600.0;
  const auto first = std::find_if(t.begin(), t.end(), [&](double v) { return v >= from; }) - t.begin();
  t.erase(t.begin(), t.begin() + first);
  y.erase(y.begin(), y.begin() + first);
  const HarmonicFit fit = fit_harmonic(t, y, w);
  const NodalCorrection nc = nodal(m2, UtcTime::from_civil(2021, 3, 14, 6, 0, 0, 0));
  const double k = w / std::sqrt(9.8100004196167 * 10.0), L = 20500.0;
  EXPECT_NEAR(fit.amplitude / (nc.f * 0.4 * std::cos(k * 500.0)), 1.0, 0.01);
  const double phase = std::remainder(-fit.phase / deg - (nc.v0 + nc.u - 75.0 - k * L / deg), 360.0);
  EXPECT_LT(std::fabs(phase), 1.0) << "phase off by " << phase << " degrees";
  EXPECT_GT(std::fabs(nc.f - 1.0), 0.005);  // the nodal factor counts
}

TEST(ConfiguredRun, DefaultsAreTheFixedProgramOnTheBundledExample) {
  expect_defaults_are_the_fixed_program(fs::path(SURGE_SOURCE_DIR) / "examples/coastal-low");
}

TEST(ConfiguredRun, DefaultsAreTheFixedProgramOnAVariedCase) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "three more whole runs; the bundled example covers the sanitizer build";
#endif
  // Another basin and low, with a file wind of its own (the built-in wind
  // must still take over from the second step): depths from 2 to 60 m, a
  // coast with a bay and an island, cells shrinking northward, a low off
  // the coast and winds circling it.
  TempDir src;
  std::string grid, p, u, v;
  char line[128];
  for (int j = 1; j <= 46; ++j)
    for (int i = 1; i <= 62; ++i) {
      const double lat = 41.2 + 0.02 * (j - 1), lon = -70.5 + 0.03 * (i - 1);
      double h = 60.0 - 1.3 * j + 6.0 * std::sin(0.3 * i);
      if (j > 40 && (i < 20 || i > 28)) h = -2.0;                  // the coast, with a bay
      if (std::abs(i - 45) < 3 && std::abs(j - 20) < 3) h = -4.0;  // an island
      std::snprintf(line, sizeof line, "%d %d %.4f %.4f %.3f %.3f %.3f\n", i, j, lon, lat,
                    2520.0 * std::cos(lat * 0.0174533), 2224.0, std::max(h, -5.0));
      grid += line;
      const double dx = i - 30.0, dy = j - 25.0, r2 = dx * dx + dy * dy;
      std::snprintf(line, sizeof line, "%.2f\n", 101200.0 - 4000.0 * std::exp(-r2 / 150.0));
      p += line;
      const double w = 25.0 * std::sqrt(r2) / 12.0 * std::exp(1.0 - std::sqrt(r2) / 12.0);
      std::snprintf(line, sizeof line, "%.3f\n", r2 > 0 ? -w * dy / std::sqrt(r2) : 0.0);
      u += line;
      std::snprintf(line, sizeof line, "%.3f\n", r2 > 0 ? w * dx / std::sqrt(r2) : 0.0);
      v += line;
    }
  write_file(src / "Bathymetry.dat", grid);
  write_file(src / "pressure.dat", p);
  write_file(src / "Uwind.dat", u);
  write_file(src / "Vwind.dat", v);
  expect_defaults_are_the_fixed_program(src.path());
}

// A bad configuration of an otherwise good basin: the one line on standard
// error, status 2, and not a file written.
struct Refusal {
  const char* what;
  std::string toml;
  std::string stations;  // stations.csv, if any
  std::string report;
  std::function<void(Basin&)> change = [](Basin&) {};
};

TEST(ConfiguredRun, BadConfigurationsAreRefusedBeforeAnyOutput) {
  const std::string grid = "[grid]\nnx = 24\nny = 12\n";
  const Refusal cases[] = {
      {"unknown key", grid + "[output]\nintervall_minutes = 30\n", "",
       "surge: run.toml:5: output.intervall_minutes: unknown key (the keys of [output] are interval_minutes, "
       "text, "
       "netcdf, stations, maxima, checkpoint, checkpoint_hours)\n"},
      {"step above the limit", grid + "[time]\nstep_seconds = 90\n", "",
       "surge: run.toml:5: time.step_seconds: a step of 90 s is above the gravity-wave stability limit: "
       "Courant "
       "number 1.261 at cell I = 2, J = 2 (H = 10 m, DX = 1000 m, DY = 1000 m); the step may be at most "
       "71.39 s\n"},
      {"no wet cell", grid, "",
       "surge: run.toml: grid.file (default): Bathymetry.dat has no cell where the sea "
       "level is computed (depth above 1 m in I = 2..22, J = 2..10)\n",
       [](Basin& b) { b.h = 0.5; }},
      {"pressure in hPa", grid, "",
       "surge: run.toml: forcing.pressure (default): pressure.dat holds 1012 at I = 1, "
       "J = 1 (line 1), which looks like hPa; the air pressure must be in Pa\n",
       [](Basin& b) { b.pa = 1012.0; }},
      {"pressure of 0", grid, "",
       "surge: run.toml: forcing.pressure (default): pressure.dat, I = 1, J = 1 (line 1): 0 Pa is outside "
       "85000..110000 Pa\n",
       [](Basin& b) { b.pa = 0.0; }},
      {"file wind of 1e30", grid + "[forcing]\nwind = \"files\"\n", "",
       "surge: run.toml: forcing.uwind (default): Uwind.dat, I = 1, J = 1 (line 1): 1e+30 m/s is outside "
       "-120..120 m/s\n",
       [](Basin& b) { b.uw = 1e30; }},
      {"station on land", grid + "[output]\nstations = \"st.csv\"\n", "Quay,10.23,0.05\n",
       "surge: run.toml:5: output.stations: st.csv:1: station Quay at cell (24,6) is on land: the sea level "
       "is "
       "computed neither there nor in a cell next to it\n"},
      {"station outside", grid + "[output]\nstations = \"st.csv\"\n", "Far,9.9,0.05\n",
       "surge: run.toml:5: output.stations: st.csv:1: station Far at 9.9 E, 0.05 N is outside the grid\n"},
      {"forcing source", grid + "[forcing]\nsource = \"wind\"\n", "",
       "surge: run.toml:5: forcing.source: \"wind\" is not a forcing source: \"files\", \"netcdf\" or "
       "\"track\"\n"},
      {"source without its file", grid + "[forcing]\nsource = \"track\"\n", "",
       "surge: run.toml:5: forcing.source: \"track\" needs the file: set forcing.track\n"},
      {"file without its source", grid + "[forcing]\ntrack = \"t.csv\"\n", "",
       "surge: run.toml:5: forcing.track: not used with forcing.source = \"files\" (set source = "
       "\"track\")\n"},
      {"update of constant forcing", grid + "[forcing]\nupdate_minutes = 5\n", "",
       "surge: run.toml:5: forcing.update_minutes: the text files are constant in time: nothing to update\n"},
      {"text file with a track",
       grid + "[forcing]\nsource = \"track\"\ntrack = \"t.csv\"\npressure = \"p.dat\"\n", "",
       "surge: run.toml:7: forcing.pressure: not read with forcing.source = \"track\", which gives the "
       "pressure "
       "and the wind\n"},
      {"boundary form", grid + "[boundary]\nform = \"sommerfeld\"\n", "",
       "surge: run.toml:5: boundary.form: \"sommerfeld\" is not a boundary form: \"radiation\", "
       "\"flather\", \"clamped\" or \"incoming\"\n"},
      {"tide of a side that is closed", grid + "[tide]\nboundary = \"st.csv\"\n",
       "side,constituent,amplitude_m,phase_deg\nwest,M2,0.5,10\n",
       "surge: run.toml:5: tide.boundary: st.csv:2: the west side of the grid has no open cell\n"},
  };
  std::vector<Refusal> all(std::begin(cases), std::end(cases));
  // A grid too large for the machine, refused before anything is allocated.
  RunConfig huge;
  huge.grid.nx = huge.grid.ny = 20000;
  huge.origin.file = "run.toml";
  huge.origin.lines["grid.nx"] = 2;
  const std::string memory = memory_refusal(huge, run_memory_bytes(huge), machine_memory_bytes());
  if (!memory.empty())
    all.push_back({"grid above the memory", "[grid]\nnx = 20000\nny = 20000\n", "",
                   "surge: run.toml:2: grid.nx: " + memory + "\n"});
  for (const Refusal& k : all) {
    TempDir dir;
    Basin b;
    k.change(b);
    b.write(dir.path());
    write_file(dir / "run.toml", k.toml);
    if (!k.stations.empty()) write_file(dir / "st.csv", k.stations);
    const auto before = files_in(dir.path());
    const auto r = surge_in(dir.path(), {"run.toml"});
    EXPECT_EQ(r.status, 2) << k.what;
    EXPECT_EQ(r.err, k.report) << k.what;
    EXPECT_TRUE(files_in(dir.path()) == before) << k.what;
  }
}

TEST(ConfiguredRun, OnATerminalShowsProgressAndEndsWithASummary) {
  // A run of a few seconds: progress lines at most once a second, erased
  // before the summary of the peaks; the same run off a terminal shows
  // neither (its console is that of the run without them).
  TempDir dir;
  Basin b;
  b.uw = 10.0;
  b.write(dir.path());
  write_file(dir / "st.csv", "name,i,j\nWest,2,6\nEast,22,6\n");
  write_file(dir / "run.toml",
             "[grid]\nnx = 24\nny = 12\n[time]\nstep_seconds = 20\nhours = 10000\n"
             "start = \"2024-10-09T18:00:00Z\"\n[forcing]\nwind = \"files\"\n"
             "[output]\ninterval_minutes = 6000\ntext = false\nstations = \"st.csv\"\n");
  const auto started = std::chrono::steady_clock::now();
  PtyRun run(dir.path(), SURGE_EXE, {"run.toml"});
  const std::string shown = run.read_until("");
  ASSERT_EQ(run.wait(), 0) << shown;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  const std::regex progress(
      R"(\r *\d+%  model \d{4}-\d\d-\d\d \d\d:\d\d \(hour \d+:\d\d of 10000:00\)  elapsed )"
      R"(\d+:\d\d  remaining \d+:\d\d\x1b\[K\r)");
  const auto lines =
      std::distance(std::sregex_iterator(shown.begin(), shown.end(), progress), std::sregex_iterator());
  EXPECT_GE(lines, 1) << shown;
  EXPECT_LE(lines, static_cast<long>(seconds) + 1) << shown;
  const std::string summary = shown.substr(shown.rfind("\x1b[K") + 3);
  EXPECT_EQ(summary.find("%"), std::string::npos) << summary;  // no progress after the summary begins
  const std::regex block(
      "Summary of the run \\(over every step\\)\r\n"
      "  West +peak +-?0\\.\\d{3} m at 2024-10-09 18:00 \\(hour 0:00\\)\r\n"
      "  East +peak +0\\.03\\d m at 2024-10-09 \\d\\d:\\d\\d \\(hour 0:\\d\\d\\)\r\n"
      "  largest zeta_max 0\\.03\\d m at cell \\(22,\\d+\\), 2024-10-09 \\d\\d:\\d\\d \\(hour "
      "0:\\d\\d\\)\r\n");
  EXPECT_TRUE(std::regex_match(summary, block)) << summary;

  const auto piped = surge_in(dir.path(), {"run.toml"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, " Simulation started\r\n");
}

#if SURGE_HAVE_NETCDF
// A variable of an open NetCDF file, all of it.
std::vector<double> nc_values(int nc, const char* name) {
  int var = 0, ndims = 0, dims[4];
  EXPECT_EQ(nc_inq_varid(nc, name, &var), NC_NOERR) << name;
  nc_inq_varndims(nc, var, &ndims);
  nc_inq_vardimid(nc, var, dims);
  std::size_t n = 1;
  for (int k = 0; k < ndims; ++k) {
    std::size_t len = 0;
    nc_inq_dimlen(nc, dims[k], &len);
    n *= len;
  }
  std::vector<double> v(n);
  EXPECT_EQ(nc_get_var_double(nc, var, v.data()), NC_NOERR) << name;
  return v;
}

TEST(ConfiguredRun, NetcdfHoldsEveryOutputTheStationsAndTheMaximaOfEveryStep) {
  TempDir dir;
  Basin b;
  b.uw = 12.0;
  b.vw = 4.0;
  b.write(dir.path());
  write_file(dir / "stations.csv", "name,i,j\nWest,2,6\nEast,22,6\n");
  write_file(dir / "run.toml", R"([grid]
nx = 24
ny = 12
[time]
step_seconds = 20
hours = 3
ramp_hours = 1
start = "2024-10-09T18:00:00Z"
[forcing]
wind = "files"
[output]
interval_minutes = 30
stations = "stations.csv"
netcdf = "storm.nc"
)");
  const auto r = surge_in(dir.path(), {"run.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  int nc = 0;
  ASSERT_EQ(nc_open((dir / "storm.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
  // Integer seconds; the maxima cover the whole run, every step of it.
  EXPECT_EQ(nc_values(nc, "time"), (std::vector<double>{1800, 3600, 5400, 7200, 9000, 10800}));
  EXPECT_EQ(nc_values(nc, "period_bnds"), (std::vector<double>{0, 10800}));
  const auto text_of = [&](int var, const char* name) {
    std::size_t len = 0;
    nc_inq_attlen(nc, var, name, &len);
    std::string value(len, '\0');
    nc_get_att_text(nc, var, name, value.data());
    return value;
  };
  int time_var = 0, type = 0;
  nc_inq_varid(nc, "time", &time_var);
  nc_inq_vartype(nc, time_var, &type);
  EXPECT_EQ(type, NC_INT);
  EXPECT_EQ(text_of(time_var, "units"), "seconds since 2024-10-09 18:00:00");
  EXPECT_EQ(text_of(NC_GLOBAL, "title"), "Storm surge run " + dir.path().filename().string());
  EXPECT_EQ(text_of(NC_GLOBAL, "wind"), "files");
  EXPECT_EQ(text_of(NC_GLOBAL, "forcing_source"), "files");
  EXPECT_EQ(text_of(NC_GLOBAL, "scheme"), "fixed");
  const auto zeta = nc_values(nc, "zeta"), zeta_max = nc_values(nc, "zeta_max");
  const auto when = nc_values(nc, "time_of_zeta_max"), speed = nc_values(nc, "speed_max");
  nc_close(nc);
  // The maxima of every step are at least those of the outputs, reached
  // within the run; the wind drives currents everywhere in the sea.
  const std::size_t cells = 24 * 12, east = 5 * 24 + 21;
  for (std::size_t k = 0; k < cells; ++k) {
    if (zeta_max[k] > 1e30) continue;  // the fill value: land
    for (std::size_t t = 0; t < 6; ++t) EXPECT_GE(zeta_max[k], zeta[t * cells + k]) << k;
    EXPECT_GT(when[k], 0.0) << k;
    EXPECT_LE(when[k], 3.0 * 3600) << k;
    EXPECT_GT(speed[k], 0.0) << k;
  }
  EXPECT_GT(zeta_max[east], zeta[5 * cells + east]);  // the ramp's surge overshoots at the downwind end

  ASSERT_EQ(nc_open((dir / "storm_stations.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
  const auto at_stations = nc_values(nc, "zeta");  // (time, station)
  nc_close(nc);
  const auto text = station_series(read_file(dir / "Stations_Elevations.dat"));
  ASSERT_EQ(at_stations.size(), 12u);
  for (std::size_t st = 0; st < 2; ++st)
    for (std::size_t t = 0; t < 6; ++t)
      EXPECT_NEAR(at_stations[t * 2 + st], text[st][t], 5e-6) << st << " " << t;
  EXPECT_EQ(at_stations[11], zeta[5 * cells + east]);
}

// A flooding run from a state read from a file: a pool 0.5 m deep standing
// on the land of the west end (0.5 m high) spreads over it, the outputs say
// where cells are dry, and a gauge in the pool records its level. An
// initial file of another grid is refused before any output.
TEST(ConfiguredRun, AFloodingRunStartsFromAStateWithWaterOnLand) {
  TempDir dir;
  Basin b;
  b.depth = [](int i, int) { return i <= 8 ? -0.5 : 10.0; };
  b.write(dir.path());
  const auto start = [&](int nx) {
    std::vector<double> zeta;
    for (int j = 1; j <= 12; ++j)
      for (int i = 1; i <= nx; ++i) zeta.push_back(i >= 2 && i <= 4 ? 1.0 : i <= 8 ? NC_FILL_DOUBLE : 0.0);
    int nc = 0, dims[2], var = 0;
    ASSERT_EQ(nc_create((dir / "start.nc").c_str(), NC_CLOBBER | NC_NETCDF4, &nc), NC_NOERR);
    nc_def_dim(nc, "eta_center", 12, &dims[0]);
    nc_def_dim(nc, "xi_center", static_cast<std::size_t>(nx), &dims[1]);
    nc_def_var(nc, "zeta", NC_DOUBLE, 2, dims, &var);
    nc_enddef(nc);
    nc_put_var_double(nc, var, zeta.data());
    ASSERT_EQ(nc_close(nc), NC_NOERR);
  };
  write_file(dir / "run.toml",
             "[grid]\nnx = 24\nny = 12\n[time]\nhours = 0.5\n[physics]\nscheme = \"flooding\"\n"
             "[initial]\nnetcdf = \"start.nc\"\n[output]\ninterval_minutes = 6\nnetcdf = \"out.nc\"\n"
             "stations = \"st.csv\"\n");
  write_file(dir / "st.csv", "name,i,j\nPool,3,6\n");
  start(20);
  const auto before = files_in(dir.path());
  const auto refused = surge_in(dir.path(), {"run.toml"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(
      refused.err,
      "surge: run.toml:9: initial.netcdf: start.nc: zeta is 20 x 12 cells; the grid is 24 x 12: a file of "
      "another grid\n");
  EXPECT_TRUE(files_in(dir.path()) == before);

  start(24);
  const auto r = surge_in(dir.path(), {"run.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  int nc = 0;
  ASSERT_EQ(nc_open((dir / "out.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
  const auto at = [](int i, int j) { return static_cast<std::size_t>(j - 1) * 24 + (i - 1); };
  const auto mask = nc_values(nc, "mask"), depth = nc_values(nc, "depth"), zeta = nc_values(nc, "zeta");
  const auto wetting = nc_values(nc, "time_of_first_wetting"), depth_max = nc_values(nc, "depth_max");
  EXPECT_EQ(mask[at(3, 6)], 1.0);  // wet at the start
  EXPECT_EQ(mask[at(6, 6)], 0.0);  // dry
  EXPECT_GT(depth[at(3, 6)], 0.0);
  EXPECT_LT(depth[at(3, 6)], 0.5);
  EXPECT_GT(wetting[at(5, 6)], 0.0);  // the pool spread onto the land beside it
  EXPECT_LT(wetting[at(5, 6)], 1800.0);
  EXPECT_GT(depth_max[at(5, 6)], 0.0);
  EXPECT_EQ(wetting[at(3, 6)], NC_FILL_DOUBLE);  // wet from the start
  EXPECT_EQ(zeta[at(8, 6)], NC_FILL_DOUBLE);     // not yet reached at the first output
  EXPECT_EQ(depth[at(8, 6)], 0.0);
  nc_close(nc);
  const auto pool = station_series(read_file(dir / "Stations_Elevations.dat"));
  ASSERT_EQ(pool.size(), 1u);
  ASSERT_EQ(pool[0].size(), 5u);
  EXPECT_LT(pool[0][0], 1.0);  // the pool's level falls as it spreads
  EXPECT_GT(pool[0][0], 0.5);
}

TEST(ConfiguredRun, ConstantGriddedForcingGivesTheBytesOfTheTextFiles) {
  // An open basin under a varied low and winds, from the text files and
  // from a NetCDF file on the model's cells holding the same values at the
  // start and the end of the run.
  const int nx = 24, ny = 12;
  std::vector<std::string> pa, uw, vw;
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) {
      char v[64];
      std::snprintf(v, sizeof v, "%.3f",
                    101200.0 - 900.0 * std::exp(-((i - 9) * (i - 9) + (j - 6) * (j - 6)) / 30.0));
      pa.push_back(v);
      std::snprintf(v, sizeof v, "%.3f", 8.0 * std::sin(0.3 * j) - 0.1 * i);
      uw.push_back(v);
      std::snprintf(v, sizeof v, "%.3f", -6.0 + 0.25 * i * std::cos(0.2 * j));
      vw.push_back(v);
    }
  auto joined = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
  };
  auto value_of = [&](const std::vector<std::string>& lines) {
    return [&lines, nx](double, double y, double x) {
      return std::stod(lines[static_cast<std::size_t>(y - 1) * nx + static_cast<std::size_t>(x - 1)]);
    };
  };
  const std::string common =
      "[grid]\nnx = 24\nny = 12\n[time]\nhours = 2\nstart = \"2000-01-01T00:00:00Z\"\n"
      "[output]\ninterval_minutes = 20\nstations = \"st.csv\"\n[forcing]\nwind = \"files\"\n";
  TempDir files, gridded;
  for (const TempDir* dir : {&files, &gridded}) {
    Basin b;
    b.closed = false;
    b.write(dir->path());
    write_file(dir->path() / "pressure.dat", joined(pa));
    write_file(dir->path() / "Uwind.dat", joined(uw));
    write_file(dir->path() / "Vwind.dat", joined(vw));
    write_file(dir->path() / "st.csv", "name,i,j\nLow,9,6\nEdge,3,3\n");
  }
  write_file(files / "run.toml", common);
  netcdf_fixture::Fixture f;
  f.time_units = "hours since 2000-01-01 00:00:00";
  f.times = {0.0, 2.0};
  f.y = {"eta_center", netcdf_fixture::steps(1, 1, ny), "", "", false};
  f.x = {"xi_center", netcdf_fixture::steps(1, 1, nx), "", "", false};
  f.variables = netcdf_fixture::standard_variables(value_of(pa), value_of(uw), value_of(vw));
  netcdf_fixture::write(gridded / "forcing.nc", f);
  write_file(gridded / "run.toml", common + "source = \"netcdf\"\nnetcdf = \"forcing.nc\"\n");

  const auto a = surge_in(files.path(), {"run.toml"});
  const auto b = surge_in(gridded.path(), {"run.toml"});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(a.out, b.out);
  auto outputs = files_in(files.path()), from_netcdf = files_in(gridded.path());
  from_netcdf.erase("forcing.nc");
  for (auto* m : {&outputs, &from_netcdf}) m->erase("run.toml");
  ASSERT_EQ(outputs.size(), 5u + 2u + 6u);  // the inputs, the station files, 6 snapshots
  EXPECT_TRUE(outputs == from_netcdf);
}

TEST(ConfiguredRun, NetcdfRecordsTheTrackTheForcingFollows) {
  TempDir dir;
  Basin b;
  b.closed = false;
  b.write(dir.path());
  write_file(dir / "t.csv",
             "time,lon,lat,central_pressure_hpa,max_wind_ms,rmax_km\n"
             "2000-01-01T00:00,10.05,0.02,990,25,30\n2000-01-01T01:30,10.12,0.06,975.5,30,25\n"
             "2000-01-01T03:00,10.2,0.1,985,25,30\n");
  write_file(dir / "run.toml",
             "[grid]\nnx = 24\nny = 12\n[time]\nhours = 2\nstart = \"2000-01-01T00:30:00Z\"\n"
             "[forcing]\nsource = \"track\"\ntrack = \"t.csv\"\n[output]\ntext = false\nnetcdf = \"run.nc\"\n"
             "stations = \"st.csv\"\n");
  write_file(dir / "st.csv", "Mid,12,6\n");
  const auto r = surge_in(dir.path(), {"run.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  int nc = 0;
  ASSERT_EQ(nc_open((dir / "run.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
  // Times from the start of the run, the pressure in Pa.
  EXPECT_EQ(nc_values(nc, "track_time"), (std::vector<double>{-1800, 3600, 9000}));
  EXPECT_EQ(nc_values(nc, "track_lon"), (std::vector<double>{10.05, 10.12, 10.2}));
  EXPECT_EQ(nc_values(nc, "track_lat"), (std::vector<double>{0.02, 0.06, 0.1}));
  EXPECT_EQ(nc_values(nc, "track_central_pressure"), (std::vector<double>{99000, 97550, 98500}));
  for (const auto& [name, value] : {std::pair{"forcing_source", "track"}, std::pair{"forcing_file", "t.csv"},
                                    std::pair{"wind", "files"}}) {
    std::size_t len = 0;
    ASSERT_EQ(nc_inq_attlen(nc, NC_GLOBAL, name, &len), NC_NOERR) << name;
    std::string text(len, '\0');
    nc_get_att_text(nc, NC_GLOBAL, name, text.data());
    EXPECT_EQ(text, value) << name;
  }
  nc_close(nc);
}

TEST(ConfiguredRun, AStoppedRunLeavesReadableNetcdfOfItsOutputsSoFar) {
  TempDir dir;
  Basin b;
  b.uw = 10.0;
  b.write(dir.path());
  write_file(dir / "run.toml",
             "[grid]\nnx = 24\nny = 12\n[time]\nhours = 2000\n[forcing]\nwind = \"files\"\n"
             "[output]\ninterval_minutes = 10\nnetcdf = \"run.nc\"\nstations = \"st.csv\"\n");
  write_file(dir / "st.csv", "Mid,12,6\n");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(SURGE_EXE, SURGE_EXE, "run.toml", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Stop it once a few outputs are out (within a minute).
  const auto outputs = [&] {
    const auto series = station_series(read_file(dir / "Stations_Elevations.dat"));
    return series.empty() ? std::size_t{0} : series[0].size();
  };
  for (int k = 0; k < 6000 && outputs() < 3; ++k) usleep(10000);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::size_t lines = outputs();
  ASSERT_GE(lines, 3u);
  int nc = 0;
  ASSERT_EQ(nc_open((dir / "run.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
  const auto times = nc_values(nc, "time");
  EXPECT_EQ(times.size(), lines);
  EXPECT_EQ(times.back(), lines * 600.0);
  EXPECT_EQ(nc_values(nc, "zeta").size(), lines * 24 * 12);
  EXPECT_LT(nc_values(nc, "zeta_max")[5 * 24 + 21], 1e30);  // the maxima of the steps run
  nc_close(nc);
}

TEST(ConfiguredRun, AFailureDuringTheRunLeavesEveryOutputAsWrittenSoFar) {
  // At an output the text files are written before the NetCDF files: a
  // snapshot that cannot be written ends the run after the station lines of
  // that output and before its NetCDF record.
  TempDir dir;
  Basin b;
  b.write(dir.path());
  write_file(dir / "run.toml",
             "[grid]\nnx = 24\nny = 12\n[time]\nstep_seconds = 20\nhours = 3\n"
             "[output]\ninterval_minutes = 30\nnetcdf = \"run.nc\"\nstations = \"st.csv\"\n");
  write_file(dir / "st.csv", "Mid,12,6\n");
  fs::create_directory(dir / "Horizontal_fields_01_00.dat");
  const auto r = surge_in(dir.path(), {"run.toml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Horizontal_fields_01_00.dat"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, " Simulation started\r\n Horizontal_fields_00_30.dat\r\n Horizontal_fields_01_00.dat\r\n");
  EXPECT_EQ(station_series(read_file(dir / "Stations_Elevations.dat"))[0].size(), 2u);
  int nc = 0;
  ASSERT_EQ(nc_open((dir / "run.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
  EXPECT_EQ(nc_values(nc, "time"), std::vector<double>{1800});
  nc_close(nc);
}

TEST(ConfiguredRun, ASnapshotThatCannotBeWrittenEndsTheRunAtThatOutput) {
  // The records are written while the loop goes on; a write that fails ends
  // the run with its report before the next output, or at the end when it
  // was the last, leaving the outputs as a run that stopped right there.
  for (const int hours : {3, 1}) {
    TempDir dir;
    Basin b;
    b.write(dir.path());
    write_file(dir / "run.toml",
               "[grid]\nnx = 24\nny = 12\n[time]\nstep_seconds = 20\nhours = " + std::to_string(hours) +
                   "\n[output]\ninterval_minutes = 30\nnetcdf = \"run.nc\"\n"
                   "stations = \"st.csv\"\n");
    write_file(dir / "st.csv", "Mid,12,6\n");
    fs::create_symlink("/dev/full", dir / "Horizontal_fields_01_00.dat");
    const auto r = surge_in(dir.path(), {"run.toml"});
    EXPECT_EQ(r.status, 1) << hours;
    EXPECT_EQ(r.err,
              "surge: cannot write file: No space left on device, unit 983, file "
              "Horizontal_fields_01_00.dat\n")
        << hours;
    EXPECT_EQ(r.out,
              " Simulation started\r\n Horizontal_fields_00_30.dat\r\n Horizontal_fields_01_00.dat\r\n")
        << hours;
    EXPECT_EQ(station_series(read_file(dir / "Stations_Elevations.dat"))[0].size(), 2u) << hours;
    EXPECT_EQ(fs::file_size(dir / "Horizontal_fields_00_30.dat"), 24u * 12u * 57u) << hours;
    int nc = 0;
    ASSERT_EQ(nc_open((dir / "run.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR) << hours;
    EXPECT_EQ(nc_values(nc, "time"), std::vector<double>{1800}) << hours;
    nc_close(nc);
  }
}
#endif

TEST(ConfiguredRun, ForcingFilesThatDoNotServeTheRunAreRefusedBeforeAnyOutput) {
  // A track (or gridded file) is read and checked at start-up: status 1,
  // one line naming the file, and no output file.
  const std::string run = "[grid]\nnx = 24\nny = 12\n[time]\nhours = 2\nstart = \"2000-01-01T00:00:00Z\"\n";
  const std::string header = "time,lon,lat,central_pressure_hpa,max_wind_ms,rmax_km\n";
  struct Case {
    const char* what;
    std::string forcing, file, report;
  };
  const Case cases[] = {
    {"one point", "source = \"track\"\ntrack = \"t.csv\"\n",
     header + "2000-01-01T00:00,10.1,0.05,970,30,20\n",
     "surge: t.csv: a track needs at least two points, it has 1\n"},
    {"short track", "source = \"track\"\ntrack = \"t.csv\"\n",
     header + "2000-01-01T00:00,10.1,0.05,970,30,20\n2000-01-01T01:00,10.2,0.05,970,30,20\n",
     "surge: t.csv: the track covers 2000-01-01T00:00:00Z to 2000-01-01T01:00:00Z, the run needs "
     "2000-01-01T00:00:00Z to 2000-01-01T02:00:00Z\n"},
    {"central pressure 1 hPa", "source = \"track\"\ntrack = \"t.csv\"\n",
     header + "2000-01-01T00:00,10.1,0.05,1,30,20\n2000-01-01T03:00,10.2,0.05,970,30,20\n",
     "surge: t.csv, line 2: a central pressure of 1 hPa; no storm has one below 850 hPa\n"},
    {"ambient 1e300", "source = \"track\"\ntrack = \"t.csv\"\n",
     "time,lon,lat,central_pressure_hpa,max_wind_ms,rmax_km,ambient_pressure_hpa\n"
     "2000-01-01T00:00,10.1,0.05,970,30,20,1e300\n2000-01-01T03:00,10.2,0.05,970,30,20,1010\n",
     "surge: t.csv, line 2: an ambient pressure of 1e+300 hPa; it lies within 900..1100 hPa\n"},
    {"wind of 500 m/s", "source = \"track\"\ntrack = \"t.csv\"\n",
     header + "2000-01-01T00:00,10.1,0.05,970,500,20\n2000-01-01T03:00,10.2,0.05,970,30,20\n",
     "surge: t.csv, line 2: a maximum wind of 500 m/s; no storm has one above 120 m/s\n"},
    {"points a second apart", "source = \"track\"\ntrack = \"t.csv\"\n",
     header + "2000-01-01T00:00:00,10.1,0.05,970,30,20\n2000-01-01T00:00:01,10.2,0.05,970,30,20\n"
              "2000-01-01T03:00,10.3,0.05,970,30,20\n",
     "surge: t.csv: from 2000-01-01T00:00:00Z to 2000-01-01T00:00:01Z the storm moves at 11119.5 m/s, above "
     "120 m/s\n"},
    {"a NUL inside a number", "source = \"track\"\ntrack = \"t.csv\"\n",
     header +
         std::string("2000-01-01T00:00,10.1,0.05,97\0"
                     "0,30,20\n",
                     38) +
         "2000-01-01T03:00,10.2,0.05,970,30,20\n",
     "surge: t.csv, line 2, field 4 (central_pressure_hpa): \"97\\x000\" is not a number\n"},
    {"an endless line", "source = \"track\"\ntrack = \"/dev/zero\"\n", "",
     "surge: /dev/zero, line 1: longer than 16 MiB\n"},
    {"b-deck line", "source = \"track\"\ntrack = \"b.dat\"\n",
     "AL, 01, 2000010100,   , BEST,   0, 5N, 101X,  60,  970\n",
     "surge: b.dat, line 1, field 8 (longitude): \"101X\" is not tenths of a degree and E or W, as 862W\n"},
#if SURGE_HAVE_NETCDF
    {"not NetCDF", "source = \"netcdf\"\nnetcdf = \"f.nc\"\n", "text\n",
     "surge: f.nc: cannot open as NetCDF"},
#endif
  };
  for (const Case& k : cases) {
    TempDir dir;
    Basin b;
    b.write(dir.path());
    write_file(dir / "run.toml", run + "[forcing]\n" + k.forcing);
    for (const char* f : {"t.csv", "b.dat", "f.nc"})
      if (k.forcing.find(std::string("\"") + f) != std::string::npos) write_file(dir / f, k.file);
    const auto before = files_in(dir.path());
    const auto r = surge_in(dir.path(), {"run.toml"});
    EXPECT_EQ(r.status, 1) << k.what;
    EXPECT_EQ(r.err.rfind(k.report, 0), 0u) << k.what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << k.what;
    EXPECT_TRUE(files_in(dir.path()) == before) << k.what;
  }
}

TEST(ConfiguredRun, ABdeckLineWithoutARadiusOfMaximumWindsWarnsAndRuns) {
  TempDir dir;
  Basin b;
  b.write(dir.path());
  write_file(dir / "run.toml",
             "[grid]\nnx = 24\nny = 12\n[time]\nhours = 2\nstart = \"2000-01-01T00:00:00Z\"\n"
             "[forcing]\nsource = \"track\"\ntrack = \"b.dat\"\n[output]\nstations = \"st.csv\"\n");
  write_file(dir / "st.csv", "Centre,11,6\n");
  write_file(
      dir / "b.dat",
      "AL, 01, 2000010100,   , BEST,   0,  1N, 101E,  60,  970, HU,  34, NEQ, 0, 0, 0, 0, 1010, 0, 15\n"
      "AL, 01, 2000010103,   , BEST,   0,  2N, 102E,  60,  970, HU,  34, NEQ, 0, 0, 0, 0, 1010, 0,   \n");
  const auto r = surge_in(dir.path(), {"run.toml"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.err,
      "surge: warning: b.dat, line 2: no radius of maximum winds; using 27.4 km (Willoughby et al. 2006 "
      "for 30.9 m/s at 0.2 degrees)\n");
}

TEST(ConfiguredRun, StatusOneForAFailureDuringTheRun) {
  TempDir dir;
  Basin b;
  b.write(dir.path());
  write_file(dir / "Vwind.dat", "");
  write_file(dir / "run.toml", "[grid]\nnx = 24\nny = 12\n");
  const auto r = surge_in(dir.path(), {"run.toml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "surge: end-of-file during read, unit 22, file Vwind.dat\n");
}

// Faults of a run's files and environment found at start-up, before any
// output is opened or cut: one line, its status, nothing written (the
// earlier outputs in the folder as they were), nothing on the console.
struct StartFault {
  const char* what;
  std::string toml;  // after [grid]
  int status;
  std::string report;  // "{dir}" stands for the run's folder
  std::function<void(const fs::path&)> setup = [](const fs::path&) {};
  const char* threads = nullptr;  // SURGE_THREADS
  bool lock_folder = false;       // the folder held by another process (this one)
};

TEST(ConfiguredRun, FaultsOfTheFilesAndTheEnvironmentTouchNoOutput) {
  const std::string grid = "[grid]\nnx = 24\nny = 12\n";
  const std::string long_name(250, 'x');
  const StartFault cases[] = {
      {"output is the grid", "[output]\nnetcdf = \"Bathymetry.dat\"\n", 2,
       "surge: run.toml:5: output.netcdf: the output Bathymetry.dat is the input Bathymetry.dat (grid.file); "
       "an output may not replace an input\n"},
      {"output is the configuration through ..", "[output]\nnetcdf = \"sub/../run.toml\"\n", 2,
       "surge: run.toml:5: output.netcdf: the output sub/../run.toml is the input run.toml (the "
       "configuration); an output may not replace an input\n",
       [](const fs::path& d) { fs::create_directory(d / "sub"); }},
      {"output is a symbolic link to the forcing", "[output]\nnetcdf = \"link.nc\"\n", 2,
       "surge: run.toml:5: output.netcdf: the output link.nc is the input pressure.dat (forcing.pressure); "
       "an output may not replace an input\n",
       [](const fs::path& d) { fs::create_symlink("pressure.dat", d / "link.nc"); }},
      {"station file is a hard link to the station list",
       "[output]\nnetcdf = \"out.nc\"\nstations = \"st.csv\"\n", 2,
       "surge: run.toml:5: output.netcdf: the output out_stations.nc is the input st.csv (output.stations); "
       "an output may not replace an input\n",
       [](const fs::path& d) { fs::create_hard_link(d / "st.csv", d / "out_stations.nc"); }},
      {"text output is the grid", "", 2,
       "surge: run.toml: output.text (default): the output Stations_Elevations.dat is the input "
       "Stations_Elevations.dat (grid.file); an output may not replace an input\n",
       [](const fs::path& d) {
         fs::rename(d / "Bathymetry.dat", d / "Stations_Elevations.dat");
         write_file(d / "run.toml", "[grid]\nnx = 24\nny = 12\nfile = \"Stations_Elevations.dat\"\n");
       }},
      {"a snapshot of a sub-second interval is the wind (step \"auto\")",
       "[time]\nstep_seconds = \"auto\"\nhours = 0.001\n[output]\ninterval_minutes = 0.01\n", 2,
       "surge: run.toml: output.text (default): the output Horizontal_fields_00_00_00_600.dat is the input "
       "Uwind.dat (forcing.uwind); an output may not replace an input\n",
       [](const fs::path& d) {
         fs::create_hard_link(d / "Uwind.dat", d / "Horizontal_fields_00_00_00_600.dat");
       }},
      {"misspelt grid", "", 2,
       "surge: run.toml:4: grid.file: \"Bathymetri.dat\" is missing: no such file in the folder {dir}\n",
       [](const fs::path& d) {
         write_file(d / "run.toml", "[grid]\nnx = 24\nny = 12\nfile = \"Bathymetri.dat\"\n");
       }},
      {"line break in a file name", "[output]\nstations = \"st\\n.csv\"\n", 2,
       "surge: run.toml:5: output.stations: \"st\\n.csv\" is missing: no such file in the folder {dir}\n"},
      {"a carriage return in a file name", "[output]\nstations = \"st\\r.csv\"\n", 2,
       "surge: run.toml:5: output.stations: \"st\\r.csv\" is missing: no such file in the folder {dir}\n"},
      {"a control character in a key", "\"k\\u001b[2J\" = 1\n", 2,
       "surge: run.toml:4: grid.k\\x1b[2J: unknown key (the keys of [grid] are file, nx, ny)\n"},
      {"outputs of more than 10 GB", "", 1,
       "surge: warning: the outputs of this run will take about 14.2 GB (1000 outputs)\n"
       "surge: end-of-file during read, unit 60, file Bathymetry.dat\n",
       [](const fs::path& d) {
         write_file(d / "run.toml", "[grid]\nnx = 500\nny = 500\n[time]\nstep_seconds = 60\nhours = 1000\n");
       }},
      {"long output name", "[output]\nnetcdf = \"" + long_name + ".nc\"\n", 2,
       "surge: run.toml:5: output.netcdf: the output name \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" "
       "(262 characters) is longer than its folder allows (262 characters, at most 255)\n"},
      {"bad SURGE_THREADS", "[output]\nnetcdf = \"out.nc\"\n", 1,
       "surge: SURGE_THREADS: expected a whole number of threads from 1 to 1024, got \"two\"\n",
       [](const fs::path&) {}, "two"},
      {"a second run in the folder", "[output]\nnetcdf = \"out.nc\"\n", 1,
       "surge: the output folder {dir} is in use by another run (pid {pid}); one run at a time writes to a "
       "folder\n",
       [](const fs::path&) {}, nullptr, true},
  };
  for (const StartFault& k : cases) {
    TempDir dir;
    Basin b;
    b.write(dir.path());
    write_file(dir / "st.csv", "Mid,12,6\n");
    write_file(dir / "run.toml", grid + k.toml);
    // The outputs of an earlier run.
    write_file(dir / "Stations_Elevations.dat", "earlier\n");
    write_file(dir / "out.nc", "earlier\n");
    k.setup(dir.path());
    const auto before = files_in(dir.path());
    int held = -1;
    if (k.lock_folder) {
      held = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_EQ(flock(held, LOCK_EX), 0);
    }
    if (k.threads) setenv("SURGE_THREADS", k.threads, 1);
    const auto r = surge_in(dir.path(), {"run.toml"});
    if (k.threads) unsetenv("SURGE_THREADS");
    if (held >= 0) close(held);
    std::string report = k.report;
    for (const auto& [token, value] : {std::pair<std::string, std::string>{"{dir}", dir.path().string()},
                                       {"{pid}", std::to_string(getpid())}})
      if (const auto at = report.find(token); at != std::string::npos)
        report.replace(at, token.size(), value);
    EXPECT_EQ(r.status, k.status) << k.what;
    EXPECT_EQ(r.err, report) << k.what;
    EXPECT_EQ(r.out, "") << k.what;
    EXPECT_TRUE(files_in(dir.path()) == before) << k.what;
  }
}

}  // namespace
}  // namespace surge::testing
