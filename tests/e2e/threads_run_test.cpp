// Whole runs of the real program at several thread counts: the console and
// every file must be the bytes of the run on one thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace surge::testing {
namespace {

namespace fs = std::filesystem;

struct Inputs {
  std::string grid, pressure, uwind, vwind;
};

// A 62 x 46 case from depth(i, j), cell size and pressure(i, j), calm.
template <class Depth, class Pressure>
Inputs make_case(Depth depth, double cell, Pressure pressure) {
  Inputs in;
  for (int j = 1; j <= 46; ++j)
    for (int i = 1; i <= 62; ++i) {
      char line[128];
      std::snprintf(line, sizeof line, "%d %d %.4f %.4f %g %g %g\n", i, j, 22.0 + i * 0.01, 40.0 + j * 0.01,
                    cell, cell, depth(i, j));
      in.grid += line;
      in.pressure += std::to_string(pressure(i, j)) + "\n";
      in.uwind += "0.0\n";
      in.vwind += "0.0\n";
    }
  return in;
}

// Three small deep pools of 1 m cells under a pressure gradient, far apart
// in J so that different threads' rows raise friction alarms in one step;
// the scheme is violently unstable there.
Inputs alarm_pools() {
  return make_case(
      [](int i, int j) {
        const bool pool =
            i >= 20 && i <= 24 && ((j >= 4 && j <= 7) || (j >= 20 && j <= 24) || (j >= 39 && j <= 42));
        return pool ? 100.0 : 0.0;
      },
      1.0, [](int i, int) { return 101200.0 + 10.0 * i; });
}

struct Outputs {
  std::string console;
  std::map<std::string, std::string> files;
};

// The program without arguments, or with case.toml holding toml (not
// run.toml, whose NetCDF title would name each run's own folder).
Outputs run_with_threads(const Inputs& in, const std::string& threads, const std::string& stdin_text,
                         const std::string& toml = "") {
  TempDir dir;
  std::vector<std::string> args{"SURGE_THREADS=" + threads, SURGE_EXE};
  if (!toml.empty()) {
    write_file(dir / "case.toml", toml);
    args.push_back("case.toml");
  }
  write_file(dir / "Bathymetry.dat", in.grid);
  write_file(dir / "pressure.dat", in.pressure);
  write_file(dir / "Uwind.dat", in.uwind);
  write_file(dir / "Vwind.dat", in.vwind);
  const RunResult r = run_program("/usr/bin/env", args, dir.path(), stdin_text);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Outputs run{r.out, {}};
  for (const auto& f : fs::directory_iterator(dir.path()))
    run.files[f.path().filename()] = read_file(f.path());
  return run;
}

// Friction alarms, pauses and commands read from standard input; open
// boundaries on every side are the in-process tests' (threads_test.cpp).
TEST(ThreadsRun, EveryThreadCountGivesTheBytesOfOneThread) {
  // An empty line continues; a command runs at the pause and shows what is
  // on disk there; at the end of input every later alarm shows one prompt.
  const std::string pauses = "\necho from the command; wc -c Stations_Elevations.dat; ls >> marker\n\n";
  const Outputs one = run_with_threads(alarm_pools(), "1", pauses);
  ASSERT_EQ(one.files.size(), 4u + 2u + 25u + 1u);
  // The pools raise alarms in rows far apart in one step.
  for (int J : {4, 22, 39}) {
    char record[64];
    std::snprintf(record, sizeof record, " FRICT=%12d%12d%12d ", 4, 22, J);
    EXPECT_NE(one.console.find(record), std::string::npos) << J;
  }
  for (const char* threads : {"2", "3", "4", "8", ""}) {
    SCOPED_TRACE(std::string("SURGE_THREADS=") + threads);
    const Outputs other = run_with_threads(alarm_pools(), threads, pauses);
    EXPECT_TRUE(other.console == one.console);
    ASSERT_EQ(other.files.size(), one.files.size());
    for (const auto& [name, text] : one.files) EXPECT_TRUE(other.files.at(name) == text) << name;
  }
}

// A flooding run: a bay whose shore rises to 3 m of land, flooded by a low
// and a wind from the sea, with NetCDF output where the build writes it;
// every file the bytes of one thread.
TEST(ThreadsRun, FloodingRunGivesTheBytesOfOneThreadAtEveryCount) {
  const Inputs in =
      make_case([](int i, int) { return 12.0 - 0.3 * i; }, 1000.0,
                [](int i, int j) {
                  return 101200.0 - 3000.0 * std::exp(-((i - 30) * (i - 30) + (j - 23) * (j - 23)) / 200.0);
                });
#if SURGE_HAVE_NETCDF
  const std::string netcdf = "[output]\nnetcdf = \"f.nc\"\n";
#else
  const std::string netcdf;  // this build writes no NetCDF: the text files alone
#endif
  const std::string toml = "[time]\nstep_seconds = 20\nhours = 1\n[forcing]\nwind = \"files\"\n" + netcdf +
                           "[physics]\nscheme = \"flooding\"\nbottom_friction = \"manning\"\n";
  Inputs windy = in;
  windy.uwind.clear();
  for (int k = 0; k < 62 * 46; ++k) windy.uwind += "20.0\n";
  const Outputs one = run_with_threads(windy, "1", "", toml);
  for (const char* threads : {"3", "4", ""}) {
    SCOPED_TRACE(std::string("SURGE_THREADS=") + threads);
    const Outputs other = run_with_threads(windy, threads, "", toml);
    EXPECT_TRUE(other.console == one.console);
    ASSERT_EQ(other.files.size(), one.files.size());
    for (const auto& [name, text] : one.files) EXPECT_TRUE(other.files.at(name) == text) << name;
  }
}

TEST(ThreadsRun, BadSettingIsOneLineAndNoRun) {
  TempDir dir;
  const Inputs in = alarm_pools();
  write_file(dir / "Bathymetry.dat", in.grid);
  write_file(dir / "pressure.dat", in.pressure);
  write_file(dir / "Uwind.dat", in.uwind);
  write_file(dir / "Vwind.dat", in.vwind);
  const RunResult r = run_program("/usr/bin/env", {"SURGE_THREADS=two", SURGE_EXE}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "surge: SURGE_THREADS: expected a whole number of threads from 1 to 1024, got \"two\"\n");
  EXPECT_FALSE(fs::exists(dir / "Horizontal_fields_01.dat"));
}

}  // namespace
}  // namespace surge::testing
