// surge-check through its executable, on the bundled cases and on copies of
// them with one thing wrong each.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/process.hpp"
#if SURGE_HAVE_NETCDF
#include "forcing/netcdf_fixture.hpp"
#endif

namespace surge::testing {
namespace {

namespace fs = std::filesystem;
constexpr int NX = 62;

// A copy of the bundled example's inputs in dir.
void copy_example(const fs::path& dir) {
  const fs::path example = fs::path(SURGE_SOURCE_DIR) / "examples" / "coastal-low";
  for (const char* f : {"Bathymetry.dat", "pressure.dat", "Uwind.dat", "Vwind.dat"})
    fs::copy_file(example / f, dir / f);
}

// Rewrites each line of a file; line k (from 0) is cell I = k % NX + 1, J = k / NX + 1.
void edit_lines(const fs::path& file, const std::function<std::string(int, int, const std::string&)>& edit) {
  std::istringstream in(read_file(file));
  std::string out, line;
  for (int k = 0; std::getline(in, line); ++k) out += edit(k % NX + 1, k / NX + 1, line) + "\n";
  write_file(file, out);
}

// A grid line "I J LON LAT DX DY H" with its fields changed by f.
std::string edit_grid_line(const std::string& line, const std::function<void(std::vector<double>&)>& f) {
  std::istringstream in(line);
  std::vector<double> v(7);
  for (double& x : v) in >> x;
  f(v);
  std::ostringstream out;
  out.precision(10);
  for (std::size_t k = 0; k < v.size(); ++k) out << (k ? " " : "") << v[k];
  return out.str();
}

void scale_values(const fs::path& file, double factor) {
  edit_lines(file, [&](int, int, const std::string& line) {
    std::ostringstream out;
    out.precision(10);
    out << std::stod(line) * factor;
    return out.str();
  });
}

TEST(Check, ReportsWhatWouldStopRuinOrSurpriseARun) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    int status;
    std::vector<std::string> lines;  // each must appear in the report
  };
  const Case cases[] = {
      {"the bundled example",
       [](const fs::path&) {},
       0,
       {"station (26,42): depth 7.6 m, inverse-barometer level 0.368 m",
        "warning: Uwind.dat, Vwind.dat: winds up to 43.9 m/s", "will be ignored after the first step",
        "0 errors, 1 warning\n"}},
      {"pressures in hPa",
       [](const fs::path& d) { scale_values(d / "pressure.dat", 0.01); },
       1,
       {"error: pressure.dat: 2852 of 2852 values lie between 500 and 1500, which looks like hPa (the first "
        "at "
        "(1,1): 1004.95); surge expects Pa",
        "1 error"}},
      {"depths positive up",
       [](const fs::path& d) {
         edit_lines(d / "Bathymetry.dat", [](int, int, const std::string& l) {
           return edit_grid_line(l, [](std::vector<double>& v) { v[6] = -v[6]; });
         });
       },
       0,
       {"warning: Bathymetry.dat: depths look positive up: values go down to -120 m but the deepest water is "
        "2 m",
        "warning: the station cell (26,42) is dry"}},
      {"no wet cell",
       [](const fs::path& d) {
         edit_lines(d / "Bathymetry.dat", [](int, int, const std::string& l) {
           return edit_grid_line(l, [](std::vector<double>& v) { v[6] = -std::abs(v[6]); });
         });
       },
       1,
       {"error: Bathymetry.dat: no wet cell (depth above 1.0 m)", "surge expects depths positive down"}},
      {"a dry station",
       [](const fs::path& d) {
         edit_lines(d / "Bathymetry.dat", [](int i, int j, const std::string& l) {
           return i == 26 && j == 42 ? edit_grid_line(l, [](std::vector<double>& v) { v[6] = 0.5; }) : l;
         });
       },
       0,
       {"warning: the station cell (26,42) is dry (depth 0.5 m): its series will stay 0",
        "0 errors, 2 warnings"}},
      {"no open boundary",
       [](const fs::path& d) {
         edit_lines(d / "Bathymetry.dat", [](int i, int j, const std::string& l) {
           const bool edge = i == 1 || j == 1 || i >= NX - 1 || j >= 45;
           return edge ? edit_grid_line(l, [](std::vector<double>& v) { v[6] = -2; }) : l;
         });
       },
       0,
       {"warning: no open boundary"}},
      {"cells too small for the 1 s step",
       [](const fs::path& d) {
         edit_lines(d / "Bathymetry.dat", [](int, int, const std::string& l) {
           return edit_grid_line(l, [](std::vector<double>& v) { v[4] = v[5] = 40.0; });
         });
       },
       1,
       {"error: Courant number 1.213 at (2,2), depth 120 m, cell 40 m by 40 m", "the 1 s step is unstable"}},
      {"the model's own uniform wind in the files",
       [](const fs::path& d) {
         scale_values(d / "Uwind.dat", 0.0);
         edit_lines(d / "Vwind.dat", [](int, int, const std::string&) { return std::string("-2"); });
       },
       0,
       {"0 errors, 0 warnings"}},
      {"a wind file missing",
       [](const fs::path& d) { fs::remove(d / "Vwind.dat"); },
       1,
       {"Vwind.dat: missing; surge would create it empty"}},
      {"a pressure file cut short",
       [](const fs::path& d) {
         write_file(d / "pressure.dat", read_file(d / "pressure.dat").substr(0, 1000));
       },
       1,
       {"unit 20, file pressure.dat (surge would stop here)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    copy_example(dir.path());
    c.change(dir.path());
    std::vector<std::string> before;
    for (const auto& e : fs::directory_iterator(dir.path())) before.push_back(read_file(e.path()));
    const auto r = run_program(SURGE_CHECK_EXE, {"."}, dir.path());
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const auto& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(dir.path())) after.push_back(read_file(e.path()));
    EXPECT_EQ(before, after) << "the check changes and creates nothing";
  }
}

// The files of a bundled case copied into dir.
void copy_files(const fs::path& example, const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(example)) fs::copy_file(e.path(), dir / e.path().filename());
}

// Replaces the first `from` in a text file by `to`.
void replace_in(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = read_file(file);
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  write_file(file, text.replace(at, from.size(), to));
}

// examples/storm-surge (files and stations, the file winds) in dir.
fs::path storm_surge(const fs::path& dir) {
  copy_files(fs::path(SURGE_SOURCE_DIR) / "examples" / "storm-surge", dir);
  return "run.toml";
}

// examples/moving-storm (a track) in dir, with the grid beside it.
fs::path moving_storm(const fs::path& dir) {
  const fs::path examples = fs::path(SURGE_SOURCE_DIR) / "examples";
  fs::copy_file(examples / "moving-storm" / "run.toml", dir / "run.toml");
  fs::copy_file(examples / "moving-storm" / "track.dat", dir / "track.dat");
  fs::copy_file(examples / "coastal-low" / "Bathymetry.dat", dir / "Bathymetry.dat");
  replace_in(dir / "run.toml", "../coastal-low/Bathymetry.dat", "Bathymetry.dat");
  return "run.toml";
}

#if SURGE_HAVE_NETCDF
// examples/storm-surge forced by a gridded file on its cells, from its start
// for `hours`: 1000 hPa and 5 m/s toward the east.
fs::path gridded(const fs::path& dir, double hours) {
  const fs::path config = storm_surge(dir);
  netcdf_fixture::Fixture f;
  f.time_units = "hours since 2024-10-09 12:00:00";
  f.times = {0.0, hours};
  f.y = {"eta_center", netcdf_fixture::steps(1, 1, 46), "", "", false};
  f.x = {"xi_center", netcdf_fixture::steps(1, 1, NX), "", "", false};
  f.variables = netcdf_fixture::standard_variables([](double, double, double) { return 100000.0; },
                                                   [](double, double, double) { return 5.0; },
                                                   [](double, double, double) { return 0.0; });
  netcdf_fixture::write(dir / "forcing.nc", f);
  replace_in(dir / config, "[forcing]\n", "[forcing]\nsource = \"netcdf\"\nnetcdf = \"forcing.nc\"\n");
  return config;
}
#endif

TEST(Check, ConfiguredRunsGetTheModelsOwnChecks) {
  using Edit = std::tuple<std::string, std::string, std::string>;  // in file, replace text by text
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> make;  // the case in a folder; returns its configuration
    std::vector<Edit> edits;
    int status;
    std::vector<std::string> lines;  // each must appear in the report
    bool model_refuses = false;      // surge stops at start-up with the report's first error
  };
  const auto bundled = [](const char* name) {
    return [name](const fs::path&) { return fs::path(SURGE_SOURCE_DIR) / "examples" / name / "run.toml"; };
  };
  const Edit long_step{"run.toml", "step_seconds = \"auto\"", "step_seconds = 120"};
  const Edit uniform_wind{"run.toml", "[forcing]\n", "[forcing]\nwind = \"uniform\"\n"};
  const auto hpa = [](const fs::path& d) {
    const fs::path config = storm_surge(d);
    scale_values(d / "pressure.dat", 0.01);
    return config;
  };
  const Case cases[] = {
    {"the bundled storm surge, which uses its file winds",
     bundled("storm-surge"),
     {},
     0,
     {"station Bay (26,42): depth 5.3 m",
      "time step 40 s (auto: stability limit 86.16 s x 0.5 safety); the limit set by cell (23,16); rounded "
      "down to divide the 1800 s output interval",
      "Courant number 0.464 at (23,16)", "0 errors, 0 warnings\n"}},
    {"the bundled moving storm, a track",
     bundled("moving-storm"),
     {},
     0,
     {"track.dat at the start: 100329 to 100768 Pa", "0 errors, 0 warnings\n"}},
    {"the bundled flooding case, stations on land",
     bundled("flooding"),
     {},
     0,
     {"station Quay (35,44): dry at the start (bed 0.50 m above the still water)", "0 errors, 0 warnings\n"}},
    {"pressures in hPa",
     hpa,
     {},
     1,
     {"error: run.toml: forcing.pressure (default): pressure.dat holds 1004.56 at I = 1, J = 1 (line 1), "
      "which looks like hPa; the air pressure must be in Pa",
      "1 error, 0 warnings"},
     true},
    {"a step above the gravity-wave limit",
     storm_surge,
     {long_step},
     1,
     {"error: run.toml:4: time.step_seconds: a step of 120 s is above the gravity-wave stability limit: "
      "Courant number 1.393 at cell I = 23, J = 16 (H = 60 m, DX = 2912.45 m, DY = 3002.26 m); the step may "
      "be at most 86.16 s",
      "step_seconds = \"auto\" would take 40 s (auto: stability limit 86.16 s x 0.5 safety)",
      "1 error, 0 warnings"},
     true},
    {"both, each reported",
     hpa,
     {long_step},
     1,
     {"error: run.toml:4: time.step_seconds: a step of 120 s", "which looks like hPa", "2 errors"},
     true},
    {"the uniform wind over file winds",
     storm_surge,
     {{"run.toml", "wind = \"files\"", "wind = \"uniform\""}},
     0,
     {"warning: Uwind.dat, Vwind.dat: winds up to 38.5 m/s (at (14,24)) will be ignored after the first step",
      "forcing.wind = \"files\" would use them", "0 errors, 1 warning\n"}},
    {"the uniform wind over a track's winds",
     moving_storm,
     {uniform_wind},
     0,
     {"warning: track.dat at the start: winds up to ", "set only the drag coefficient",
      "forcing.wind = \"files\" would use them", "0 errors, 1 warning\n"}},
    {"a station on land",
     storm_surge,
     {{"stations.csv", "Point,12.9,55.02", "Point,47,37"}},
     1,
     {"error: run.toml:14: output.stations: stations.csv:4: station Point at cell (47,37) is on land"},
     true},
    {"a track that ends before the run",
     moving_storm,
     {{"run.toml", "hours = 24.0", "hours = 48.0"}},
     1,
     {"error: track.dat: the track covers 2000-01-01T00:00:00Z to 2000-01-02T00:00:00Z, the run needs "
      "2000-01-01T00:00:00Z to 2000-01-03T00:00:00Z"},
     true},
    {"a configuration the model refuses",
     storm_surge,
     {{"run.toml", "[output]\n", "[output]\nbogus = 1\n"}},
     1,
     {"error: run.toml:13: output.bogus: unknown key", "1 error, 0 warnings"},
     true},
    {"a forcing file missing",
     [](const fs::path& d) {
       const fs::path config = storm_surge(d);
       fs::remove(d / "Uwind.dat");
       return config;
     },
     {},
     1,
     {"Uwind.dat: missing; surge would create it empty"}},
#if SURGE_HAVE_NETCDF
    {"a gridded file that covers the run",
     [](const fs::path& d) { return gridded(d, 26.0); },
     {},
     0,
     {"forcing.nc at the start: 100000 to 100000 Pa", "0 errors, 0 warnings\n"}},
    {"a gridded file that ends before the run",
     [](const fs::path& d) { return gridded(d, 12.0); },
     {},
     1,
     {"error: forcing.nc: variable msl: the file covers 2024-10-09T12:00:00Z to 2024-10-10T00:00:00Z, the "
      "run needs 2024-10-09T12:00:00Z to 2024-10-10T13:00:00Z",
      "1 error"},
     true},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path config = c.make(dir.path());
    for (const auto& [file, from, to] : c.edits) replace_in(dir / file, from, to);
    const auto files = [&] {
      std::vector<std::string> all;
      for (const auto& e : fs::directory_iterator(dir.path())) all.push_back(read_file(e.path()));
      return all;
    };
    const auto before = files();
    const auto r = run_program(SURGE_CHECK_EXE, {config.string()}, dir.path());
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const auto& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(before, files()) << "the check changes and creates nothing";
    if (!c.model_refuses) continue;
    // The model stops at start-up with the first error of the report.
    const auto model = run_program(SURGE_EXE, {config.string()}, dir.path());
    EXPECT_NE(model.status, 0);
    const std::string report = model.err.substr(0, model.err.find('\n'));
    ASSERT_EQ(report.rfind("surge: ", 0), 0u) << model.err;
    EXPECT_NE(r.out.find("surge-check: error: " + report.substr(7) + "\n"), std::string::npos)
        << report << "\n"
        << r.out;
  }
}

TEST(Check, CommandLine) {
  TempDir dir;
  for (const auto& [args, status, text] : std::vector<std::tuple<std::vector<std::string>, int, std::string>>{
           {{"--help"}, 0, "Usage: surge-check"},
           {{"--bogus"}, 2, "unknown option --bogus"},
           {{"a", "b"}, 2, "give one case directory or configuration file"},
           {{"--", "-case"}, 1, "-case/Bathymetry.dat: missing"},
           {{"no-such.toml"}, 1, "error: cannot read no-such.toml"},
       }) {
    const auto r = run_program(SURGE_CHECK_EXE, args, dir.path());
    EXPECT_EQ(r.status, status);
    EXPECT_NE((r.out + r.err).find(text), std::string::npos) << r.out << r.err;
  }
}

}  // namespace
}  // namespace surge::testing
