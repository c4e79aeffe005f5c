// Input failures through the real program: the one report line, the exit
// status and what is left behind in the working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "input/input_fixtures.hpp"
#include "support/process.hpp"

namespace surge::testing {
namespace {

namespace fs = std::filesystem;

struct InputSet {
  std::vector<std::string> grid = grid_lines();
  std::vector<std::string> pressure = forcing_lines(101200.0, 0.0);
  std::vector<std::string> uwind = forcing_lines(0.0, 0.0);
  std::vector<std::string> vwind = forcing_lines(0.0, 0.0);
  std::set<std::string> missing;
  std::set<std::string> directories;           // made as directories instead
  std::map<std::string, std::string> links{};  // made as symbolic links to these paths
};

void write_inputs(const TempDir& dir, const InputSet& in) {
  const std::pair<const char*, const std::vector<std::string>*> files[] = {{"Bathymetry.dat", &in.grid},
                                                                           {"pressure.dat", &in.pressure},
                                                                           {"Uwind.dat", &in.uwind},
                                                                           {"Vwind.dat", &in.vwind}};
  for (const auto& [name, lines] : files) {
    if (in.missing.contains(name)) continue;
    if (in.directories.contains(name))
      fs::create_directory(dir / name);
    else if (in.links.contains(name))
      fs::create_symlink(in.links.at(name), dir / name);
    else
      write_file(dir / name, join_lines(*lines));
  }
}

std::set<std::string> files_in(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
  return names;
}

// Index of the grid record of cell (i,j) in grid_lines().
std::size_t record_of(int i, int j) {
  return static_cast<std::size_t>((j - 1) * 62 + (i - 1));
}

struct ErrorCase {
  const char* what;
  std::function<void(InputSet&)> change;
  std::string report;        // the whole of standard error
  std::string left_empty{};  // a missing input left behind empty
  // Stops while reading the forcing, when the station files hold their
  // headers; otherwise before any output file exists.
  bool in_forcing = false;
};

// Far below what reading an endless input whole would take, far above the
// model and one record of the longest kind (with sanitizer overhead).
constexpr long MEMORY_BOUND_KB = 512 * 1024;

const ErrorCase ERROR_CASES[] = {
    {"missing grid file", [](InputSet& in) { in.missing = {"Bathymetry.dat"}; },
     "surge: end-of-file during read, unit 60, file Bathymetry.dat\n", "Bathymetry.dat"},
    {"grid of 2851 records", [](InputSet& in) { in.grid.pop_back(); },
     "surge: end-of-file during read, unit 60, file Bathymetry.dat\n"},
    {"I of 0", [](InputSet& in) { in.grid[record_of(5, 5)] = grid_line(0, 5, 0.0); },
     "surge: Program Exception - array bounds exceeded\n"},
    {"I of 501", [](InputSet& in) { in.grid[record_of(5, 5)] = grid_line(501, 5, 0.0); },
     "surge: Program Exception - array bounds exceeded\n"},
    {"inner cell left unnamed", [](InputSet& in) { in.grid[record_of(30, 20)] = grid_line(100, 20, 0.0); },
     "surge: cell size not above zero at I = 30, J = 20 (DX = 0, DY = 0), unit 60, file Bathymetry.dat\n"},
    {"letters in a real", [](InputSet& in) { in.grid[record_of(7, 3)] = "7 3 22.5 4O.5 1000 1000 0"; },
     "surge: input conversion error, unit 60, file Bathymetry.dat\n"},
    {"point in J", [](InputSet& in) { in.grid[record_of(7, 3)] = "7 3.0 22.5 40.5 1000 1000 0"; },
     "surge: input conversion error, unit 60, file Bathymetry.dat\n"},
    {"Uwind of 2851 lines", [](InputSet& in) { in.uwind.pop_back(); },
     "surge: end-of-file during read, unit 21, file Uwind.dat\n", "", true},
    {"missing Vwind", [](InputSet& in) { in.missing = {"Vwind.dat"}; },
     "surge: end-of-file during read, unit 22, file Vwind.dat\n", "Vwind.dat", true},
    {"missing pressure still creates Vwind",
     [](InputSet& in) {
       in.missing = {"pressure.dat", "Vwind.dat"};
     },
     "surge: end-of-file during read, unit 20, file pressure.dat\n", "Vwind.dat", true},
    {"pressure a directory still creates Vwind",
     [](InputSet& in) {
       in.directories = {"pressure.dat"};
       in.missing = {"Vwind.dat"};
     },
     "surge: cannot read file: Is a directory, unit 20, file pressure.dat\n", "Vwind.dat", true},
    // An endless input stops at the bound of one record, in bounded memory.
    {"endless grid",
     [](InputSet& in) {
       in.links = {{"Bathymetry.dat", "/dev/zero"}};
     },
     "surge: record longer than 16 MiB, unit 60, file Bathymetry.dat\n"},
    {"endless Uwind",
     [](InputSet& in) {
       in.links = {{"Uwind.dat", "/dev/zero"}};
     },
     "surge: record longer than 16 MiB, unit 21, file Uwind.dat\n", "", true},
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.what;
}

class InputErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(InputErrors, OneReportLineAndFailureStatus) {
  const ErrorCase& c = GetParam();
  TempDir dir;
  InputSet in;
  c.change(in);
  write_inputs(dir, in);
  const RunResult r = run_surge(dir.path());
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err, c.report);
  EXPECT_LT(r.max_rss_kb, MEMORY_BOUND_KB);
  EXPECT_NE(r.out.find("Simulation started"), std::string::npos);
  if (!c.left_empty.empty()) {
    ASSERT_TRUE(fs::exists(dir / c.left_empty));
    EXPECT_EQ(fs::file_size(dir / c.left_empty), 0u);
  }
  if (c.in_forcing) {
    EXPECT_EQ(read_file(dir / "Stations_Elevations.dat"), "Dornavicksby\r\n");
    EXPECT_EQ(read_file(dir / "Stations_Currents.dat"), "Dornavicksby_U Dornavicksby_V\r\n");
  } else {
    const std::set<std::string> inputs = {"Bathymetry.dat", "pressure.dat", "Uwind.dat", "Vwind.dat"};
    for (const std::string& name : files_in(dir)) EXPECT_TRUE(inputs.contains(name)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, InputErrors, ::testing::ValuesIn(ERROR_CASES), [](const auto& info) {
  std::string name;
  for (const char ch : std::string(info.param.what))
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

TEST(InputErrors, CellsNeverDividedByMayBeLeftUnnamed) {
  // A grid of sea that names no statement for cell (1,1) (its sizes stay
  // 0.0), and a grid of land whose last statement names a cell outside the
  // grid, run as any other: no size of zero is divided by, so every value
  // written is a number.
  struct Unnamed {
    int i, j;
    double depth;
  };
  for (const Unnamed u : {Unnamed{1, 1, 10.0}, Unnamed{62, 46, 0.0}}) {
    TempDir dir;
    InputSet in;
    in.grid = grid_lines(u.depth);
    in.grid[record_of(u.i, u.j)] = grid_line(100, u.j, u.depth);
    write_inputs(dir, in);
    const RunResult r = run_surge(dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string last = read_file(dir / "Horizontal_fields_25.dat");
    EXPECT_EQ(last.size(), 162564u);
    EXPECT_EQ(last.find_first_not_of("0123456789.- \r\n"), std::string::npos) << u.i << "," << u.j;
  }
}

}  // namespace
}  // namespace surge::testing
