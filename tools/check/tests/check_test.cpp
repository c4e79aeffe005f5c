// surge-check through its executable, on the bundled example and on copies of
// it with one thing wrong each.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/process.hpp"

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
       {"error: pressure.dat: 2852 of 2852 values lie between 870 and 1085, which are hPa; surge expects Pa",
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

TEST(Check, CommandLine) {
  TempDir dir;
  for (const auto& [args, status, text] : std::vector<std::tuple<std::vector<std::string>, int, std::string>>{
           {{"--help"}, 0, "Usage: surge-check"},
           {{"--bogus"}, 2, "unknown option --bogus"},
           {{"a", "b"}, 2, "give one case directory"},
           {{"--", "-case"}, 1, "-case/Bathymetry.dat: missing"},
       }) {
    const auto r = run_program(SURGE_CHECK_EXE, args, dir.path());
    EXPECT_EQ(r.status, status);
    EXPECT_NE((r.out + r.err).find(text), std::string::npos) << r.out << r.err;
  }
}

}  // namespace
}  // namespace surge::testing
