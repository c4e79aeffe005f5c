// One-way nesting through the real program: a child grid at three times the
// resolution of the bundled basin, its open cells driven by the levels of a
// coarse run of the whole basin, against one fine run of the whole basin
// under the same storm; and the parent files and children it refuses.
#include <gtest/gtest.h>

#if SURGE_HAVE_NETCDF
#include <netcdf.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace surge::testing {
namespace {

namespace fs = std::filesystem;

struct Cell {
  int i, j;
  double lon, lat, dx, dy, h;
};

// The cells of a grid file, row by row from the south.
std::vector<Cell> read_grid(const fs::path& file) {
  std::vector<Cell> cells;
  std::ifstream in(file);
  Cell c{};
  while (in >> c.i >> c.j >> c.lon >> c.lat >> c.dx >> c.dy >> c.h) cells.push_back(c);
  return cells;
}

constexpr int NX = 62, NY = 46;  // the bundled basin

// Cells i0..i1, j0..j1 of the basin, each divided into 3 x 3, each part's
// depth bilinear between the centres of the basin's cells around it. Land
// stays land, and a part is land too where one of those cells is (so no
// sea cell lies between land centres of the basin), unless `coast_of_cells`.
// Writes the grid file and returns its size.
std::pair<int, int> write_fine_grid(const std::vector<Cell>& basin, int i0, int i1, int j0, int j1,
                                    const fs::path& file, bool coast_of_cells = false) {
  const auto at = [&](int i, int j) -> const Cell& {
    return basin[static_cast<std::size_t>((std::clamp(j, 1, NY) - 1) * NX + std::clamp(i, 1, NX) - 1)];
  };
  std::string text;
  char line[160];
  const int nx = 3 * (i1 - i0 + 1), ny = 3 * (j1 - j0 + 1);
  for (int fj = 1; fj <= ny; ++fj)
    for (int fi = 1; fi <= nx; ++fi) {
      const int i = i0 + (fi - 1) / 3, j = j0 + (fj - 1) / 3;
      const int a = (fi - 1) % 3 - 1, b = (fj - 1) % 3 - 1;  // -1, 0, 1 within the coarse cell
      const Cell& c = at(i, j);
      double h = c.h;
      if (c.h > 0.0 && (a != 0 || b != 0)) {
        bool land = false;
        const auto depth = [&](int di, int dj) {
          const double d = at(i + di, j + dj).h;
          land = land || d <= 0.0;
          return d > 0.0 ? d : c.h;
        };
        const double wx = std::abs(a) / 3.0, wy = std::abs(b) / 3.0;
        h = (1 - wy) * ((1 - wx) * c.h + wx * depth(a, 0)) + wy * ((1 - wx) * depth(0, b) + wx * depth(a, b));
        if (land && !coast_of_cells) h = -2.0;
      }
      const double dlon = at(2, 1).lon - at(1, 1).lon, dlat = at(1, 2).lat - at(1, 1).lat;
      std::snprintf(line, sizeof line, "%d %d %.6f %.6f %.3f %.3f %.3f\n", fi, fj, c.lon + a * dlon / 3.0,
                    c.lat + b * dlat / 3.0, c.dx / 3.0, c.dy / 3.0, h);
      text += line;
    }
  write_file(file, text);
  return {nx, ny};
}

// A run of grid.dat under the bundled ensemble's storm: 12 h from rest from
// 00:10 (the parent's first output: the parent starts at 00:00 and runs
// 13 h) with a ramp of 1 h, the three coastal stations by their position.
std::string config(std::pair<int, int> size, double step, const std::string& more = "",
                   const char* start = "00:10", double hours = 12.0) {
  char head[600];
  std::snprintf(head, sizeof head,
                "[grid]\nfile = \"grid.dat\"\nnx = %d\nny = %d\n[time]\nstep_seconds = %g\nhours = %g\n"
                "start = \"2024-10-01T%s:00Z\"\nramp_hours = 1.0\n[forcing]\nsource = \"track\"\n"
                "track = \"track.csv\"\nupdate_minutes = 10.0\n",
                size.first, size.second, step, hours, start);
  return head + more + "[output]\ninterval_minutes = 10.0\nstations = \"stations.csv\"\n";
}

void write_case(const fs::path& dir, const std::string& toml) {
  fs::create_directories(dir);
  fs::copy_file(fs::path(SURGE_SOURCE_DIR) / "examples/ensemble/track.csv", dir / "track.csv",
                fs::copy_options::overwrite_existing);
  // The cell centres of the bundled ensemble's stations (i,j 26,42; 15,40; 40,40).
  write_file(dir / "stations.csv",
             "name,lon,lat\nDornavicksby,12.125,55.107\nWest_Bay,11.63,55.053\n"
             "East_Bay,12.755,55.053\n");
  write_file(dir / "run.toml", toml);
}

// The highest level at each station over the run.
std::vector<double> station_peaks(const fs::path& dir) {
  std::istringstream in(read_file(dir / "Stations_Elevations.dat"));
  std::string line;
  std::getline(in, line);  // the header
  std::vector<double> peaks;
  while (std::getline(in, line)) {
    std::istringstream values(line);
    double v = 0.0;
    for (std::size_t k = 0; values >> v; ++k) {
      if (k == peaks.size()) peaks.push_back(v);
      peaks[k] = std::max(peaks[k], v);
    }
  }
  return peaks;
}

RunResult run_in(const fs::path& dir, const std::string& threads = "1") {
  return run_program("/usr/bin/env", {"SURGE_THREADS=" + threads, SURGE_EXE, "run.toml"}, dir);
}

// The coarse parent, the whole basin at three times its resolution, and the
// child: the basin's cells 12..52 by 30..46 (its north coast and the three
// stations) at three times its resolution.
class Nesting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const std::vector<Cell> basin =
        read_grid(fs::path(SURGE_SOURCE_DIR) / "examples/coastal-low/Bathymetry.dat");
    write_case(path("parent"), config({NX, NY}, 40.0, "", "00:00", 13.0) + "netcdf = \"parent.nc\"\n");
    fs::copy_file(fs::path(SURGE_SOURCE_DIR) / "examples/coastal-low/Bathymetry.dat",
                  path("parent") / "grid.dat");
    write_case(path("fine"), "");
    write_case(path("fine"), config(write_fine_grid(basin, 1, NX, 1, NY, path("fine") / "grid.dat"), 15.0));
    write_case(path("child"), "");
    child_size_ = write_fine_grid(basin, 12, 52, 30, 46, path("child") / "grid.dat");
    write_case(path("child"), config(child_size_, 15.0,
                                     "[boundary]\nform = \"flather\"\nlevels = \"../parent/parent.nc\"\n"));
    for (const char* run : {"parent", "fine", "child"}) {
      const RunResult r = run_in(path(run));
      ASSERT_EQ(r.status, 0) << run << ": " << r.err;
    }
  }
  static void TearDownTestSuite() { delete dir_; }
  static fs::path path(const std::string& name) { return dir_->path() / name; }
  static TempDir* dir_;
  static std::pair<int, int> child_size_;
};
TempDir* Nesting::dir_ = nullptr;
std::pair<int, int> Nesting::child_size_;

TEST_F(Nesting, ChildPeaksWithinFivePercentOfTheFineRunOfTheWholeBasin) {
  const std::vector<double> fine = station_peaks(path("fine")), child = station_peaks(path("child")),
                            parent = station_peaks(path("parent"));
  ASSERT_EQ(fine.size(), 3u);
  ASSERT_EQ(child.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    std::printf("station %zu: peak fine %.4f m, nested %.4f m (%+.2f %%), parent %.4f m\n", k + 1, fine[k],
                child[k], 100.0 * (child[k] - fine[k]) / fine[k], parent[k]);
    EXPECT_GT(fine[k], 0.2);
    EXPECT_NEAR(child[k], fine[k], 0.05 * fine[k]) << "station " << k + 1;
  }
}

TEST_F(Nesting, EveryThreadCountAndKernelPathGivesTheSameBytes) {
  const std::string one = read_file(path("child") / "Stations_Elevations.dat");
  for (const char* threads : {"3", "7"}) {
    const RunResult r = run_in(path("child"), threads);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(path("child") / "Stations_Elevations.dat"), one) << "SURGE_THREADS=" << threads;
  }
  // The program held to each kernel path (built beside the tests; 77 where the processor lacks it).
  for (const char* kernel : {"scalar", "sse2", "avx2"}) {
    const fs::path exe = fs::path(SURGE_EXE).parent_path() / "tests" / (std::string("surge-") + kernel);
    if (!fs::exists(exe)) continue;
    const RunResult r = run_program(exe.string(), {"run.toml"}, path("child"));
    if (r.status == 77) continue;
    ASSERT_EQ(r.status, 0) << kernel << ": " << r.err;
    EXPECT_EQ(read_file(path("child") / "Stations_Elevations.dat"), one) << kernel;
  }
}

TEST_F(Nesting, Refusals) {
  struct Case {
    const char* name;
    std::string toml;  // the child's [boundary] and what else differs
    const char* why;
    const char* grid;  // the run whose grid the child takes
  };
  const std::string levels = "[boundary]\nlevels = \"../parent/parent.nc\"\n";
  const std::string config_child = config(child_size_, 15.0, levels);
  std::string longer = config_child;
  longer.replace(longer.find("hours = 12"), 10, "hours = 13");
  const Case cases[] = {
      {"a parent file that ends before the run", longer,
       "the file covers 2024-10-01T00:10:00Z to 2024-10-01T13:00:00Z, the run needs 2024-10-01T00:10:00Z to "
       "2024-10-01T13:10:00Z",
       "child"},
      {"a child not inside the parent", config_child, "lies outside the parent's cells", "shifted"},
      {"a parent's fill value at a needed node", "", "has the fill value", ""},
      {"a file without zeta", config(child_size_, 15.0, "[boundary]\nlevels = \"levels.nc\"\n"),
       "no variable zeta", "child"},
      {"with a tide at the boundary", config(child_size_, 15.0, levels + "[tide]\nboundary = \"tide.csv\"\n"),
       "cannot be given with [tide] boundary", "child"},
      {"with the incoming form",
       config(child_size_, 15.0, "[boundary]\nform = \"incoming\"\nlevels = \"../parent/parent.nc\"\n"),
       "cannot be given with boundary.form = \"incoming\"", "child"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = path(std::string("refused-") + std::to_string(&c - cases));
    if (c.toml.empty()) {
      // Sea between the basin's land centres: open cells beside the coast need parent nodes on land.
      write_case(dir, "");
      const std::vector<Cell> basin = read_grid(path("parent") / "grid.dat");
      write_case(dir, config(write_fine_grid(basin, 12, 52, 30, 46, dir / "grid.dat", true), 15.0, levels));
    } else {
      write_case(dir, c.toml);
      if (std::string(c.grid) == "shifted") {
        // The child 1.5 degrees east: its east side beyond the parent's.
        std::string text;
        char line[160];
        for (const Cell& k : read_grid(path("child") / "grid.dat")) {
          std::snprintf(line, sizeof line, "%d %d %.6f %.6f %.3f %.3f %.3f\n", k.i, k.j, k.lon + 1.5, k.lat,
                        k.dx, k.dy, k.h);
          text += line;
        }
        write_file(dir / "grid.dat", text);
      } else {
        fs::copy_file(path(c.grid) / "grid.dat", dir / "grid.dat");
      }
      write_file(dir / "tide.csv", "side,constituent,amplitude_m,phase_deg\nsouth,M2,0.5,0\n");
    }
    // A NetCDF file with a time axis and no zeta.
    int nc = 0, dim = 0, var = 0;
    ASSERT_EQ(nc_create((dir / "levels.nc").c_str(), NC_NETCDF4, &nc), NC_NOERR);
    nc_def_dim(nc, "time", 2, &dim);
    nc_def_var(nc, "time", NC_INT, 1, &dim, &var);
    nc_close(nc);
    const RunResult r = run_in(dir);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("boundary.levels"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir / "Stations_Elevations.dat"));
  }
}

}  // namespace
}  // namespace surge::testing
#endif
