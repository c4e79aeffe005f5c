// Checkpoints and hot starts through the real program: a run stopped at a
// checkpoint (at its end, by a signal, or killed) and continued from it
// leaves the folder of the run that never stopped; a checkpoint that is not
// of the run is refused with the key that differs.
#include <gtest/gtest.h>

#if SURGE_HAVE_NETCDF
#include <fcntl.h>
#include <netcdf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace surge::testing {
namespace {

namespace fs = std::filesystem;

constexpr int NX = 24, NY = 12;

// An open basin of 10 m with a storm crossing it along a track of `hours`
// and two stations.
void write_basin(const fs::path& dir, int hours, double depth = 10.0) {
  fs::create_directories(dir);
  std::string grid, flat;
  char line[128];
  for (int j = 1; j <= NY; ++j)
    for (int i = 1; i <= NX; ++i) {
      std::snprintf(line, sizeof line, "%d %d %.4f %.4f 1000 1000 %.3f\n", i, j, 10.0 + 0.01 * (i - 1),
                    0.01 * (j - 1), i == 12 && j == 6 ? depth : 10.0);
      grid += line;
      flat += "0\n";
    }
  write_file(dir / "Bathymetry.dat", grid);
  write_file(dir / "pressure.dat", flat);
  write_file(dir / "Uwind.dat", flat);
  write_file(dir / "Vwind.dat", flat);
  write_file(dir / "t.csv",
             "time,lon,lat,central_pressure_hpa,max_wind_ms,rmax_km\n"
             "2000-01-01T00:00,10.0,0.0,990,25,30\n2000-01-02T00:00,10.12,0.06,975.5,30,25\n" +
                 std::string("2000-01-") + std::to_string(2 + hours / 24) + "T06:00,10.25,0.12,985,25,30\n");
  write_file(dir / "st.csv", "Mid,12,6\nEdge,3,3\n");
}

// The run: a moving storm evaluated every 45 min, a ramp over the first 36 h
// (so across the checkpoints), hourly outputs with NetCDF and its maxima.
std::string config(double hours, double step, const std::string& more = "", bool netcdf = true) {
  char head[400];
  std::snprintf(
      head, sizeof head,
      "[grid]\nnx = 24\nny = 12\n[time]\nstep_seconds = %g\nhours = %g\nstart = \"2000-01-01T00:00:00Z\"\n"
      "ramp_hours = 36\n[forcing]\nsource = \"track\"\ntrack = \"t.csv\"\nupdate_minutes = 45\n"
      "[output]\nstations = \"st.csv\"\n",
      step, hours);
  return head + std::string(netcdf ? "netcdf = \"run.nc\"\n" : "") + more;
}

// The configuration with step_seconds = "auto" for its number.
std::string auto_step(std::string toml) {
  const std::string step = "step_seconds = 30\n";
  return toml.replace(toml.find(step), step.size(), "step_seconds = \"auto\"\n");
}

const std::string CHECKPOINT = "checkpoint = \"restart.nc\"\n";
const std::string HOT_START = "[initial]\nnetcdf = \"restart.nc\"\n";

std::string attribute_text(int nc, int var, const char* name) {
  nc_type type = NC_NAT;
  std::size_t len = 0;
  nc_inq_att(nc, var, name, &type, &len);
  if (type == NC_CHAR) {
    std::string t(len, '\0');
    nc_get_att_text(nc, var, name, t.data());
    return t;
  }
  std::vector<double> v(len);
  nc_get_att_double(nc, var, name, v.data());
  std::string t;
  for (double x : v) t += std::to_string(x) + " ";
  return t;
}

// Everything a NetCDF file says (dimensions, variables with their types,
// dimensions, attributes and values to the last bit), as text; the layout
// of the HDF5 bytes aside.
std::string netcdf_contents(const fs::path& path) {
  int nc = 0;
  if (nc_open(path.c_str(), NC_NOWRITE, &nc) != NC_NOERR) return "unreadable";
  std::ostringstream out;
  int ndims = 0, nvars = 0, natts = 0;
  nc_inq(nc, &ndims, &nvars, &natts, nullptr);
  char name[NC_MAX_NAME + 1];
  for (int d = 0; d < ndims; ++d) {
    std::size_t len = 0;
    nc_inq_dim(nc, d, name, &len);
    out << "dim " << name << " " << len << "\n";
  }
  for (int var = -1; var < nvars; ++var) {
    int n = 0, dims[NC_MAX_VAR_DIMS], atts = natts;
    nc_type type = NC_NAT;
    std::size_t size = 1;
    if (var >= 0) {
      nc_inq_var(nc, var, name, &type, &n, dims, &atts);
      out << "var " << name << " " << type;
      for (int k = 0; k < n; ++k) {
        std::size_t len = 0;
        nc_inq_dimlen(nc, dims[k], &len);
        size *= len;
        out << " " << dims[k];
      }
      out << "\n";
    }
    for (int a = 0; a < atts; ++a) {
      nc_inq_attname(nc, var, a, name);
      out << " @" << name << " = " << attribute_text(nc, var, name) << "\n";
    }
    if (var < 0 || size == 0) continue;
    if (type == NC_CHAR) {
      std::string t(size, '\0');
      nc_get_var_text(nc, var, t.data());
      out << t << "\n";
    } else {
      std::vector<double> v(size);
      nc_get_var_double(nc, var, v.data());
      char x[32];
      for (double value : v) std::snprintf(x, sizeof x, " %a", value), out << x;
      out << "\n";
    }
  }
  nc_close(nc);
  return out.str();
}

// Every file of the folder but the configuration and the checkpoint, by
// name: its bytes, or the contents of a NetCDF file.
std::map<std::string, std::string> folder(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == "run.toml" || name.rfind("restart.nc", 0) == 0) continue;
    files[name] = e.path().extension() == ".nc" ? netcdf_contents(e.path()) : read_file(e.path());
  }
  return files;
}

void expect_same_folders(const fs::path& a, const fs::path& b) {
  const auto fa = folder(a), fb = folder(b);
  std::vector<std::string> names_a, names_b;
  for (const auto& kv : fa) names_a.push_back(kv.first);
  for (const auto& kv : fb) names_b.push_back(kv.first);
  ASSERT_EQ(names_a, names_b);
  for (const auto& [name, contents] : fa) EXPECT_TRUE(contents == fb.at(name)) << name << " differs";
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

RunResult run_with(const fs::path& dir, const std::string& toml) {
  write_file(dir / "run.toml", toml);
  return run_program(SURGE_EXE, {"run.toml"}, dir);
}

// Starts the run of dir/run.toml, sends sig once its station file holds
// `outputs` outputs and returns its exit status (-1 for a signal's end).
int stopped_run(const fs::path& dir, const std::string& toml, int sig, std::size_t outputs) {
  write_file(dir / "run.toml", toml);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(SURGE_EXE, SURGE_EXE, "run.toml", static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto lines = [&] {
    const std::string t =
        fs::exists(dir / "Stations_Elevations.dat") ? read_file(dir / "Stations_Elevations.dat") : "";
    std::size_t n = 0;
    for (char ch : t) n += ch == '\n';
    return n;
  };
  for (int k = 0; k < 6000 && lines() < outputs + 1; ++k) usleep(2000);
  kill(pid, sig);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Copies the files of the bundled examples (examples/NAME) into dir.
void copy_example_files(const fs::path& dir, const std::vector<std::string>& files) {
  fs::create_directories(dir);
  for (const std::string& f : files)
    fs::copy_file(fs::path(SURGE_SOURCE_DIR) / "examples" / f, dir / fs::path(f).filename());
}

TEST(HotStart, ARunInTwoPartsLeavesTheFolderOfOneRun) {
  // The whole run, against its first part with a checkpoint at its end and
  // then the whole configuration from that checkpoint, in the same folder.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> inputs;
    std::string whole, first;  // configurations, the second part's is whole + CHECKPOINT + HOT_START
    const char* threads;       // SURGE_THREADS of the second part
  };
  std::string flooding = read_file(fs::path(SURGE_SOURCE_DIR) / "examples" / "flooding" / "run.toml");
  flooding = replaced(flooding, "[time]\n", "[time]\nstep_seconds = 10\nhours = 12\n");
  for (std::size_t at; (at = flooding.find("../storm-surge/")) != std::string::npos;) flooding.erase(at, 15);
  const std::string uniform = "[time]\nstep_seconds = 20\nhours = 10\n[output]\nnetcdf = \"run.nc\"\n";
  const Case cases[] = {
      // A storm along a track, its forcing updated every 45 min, a ramp
      // across the checkpoint: two days in one run or in two.
      {"track", [](const fs::path& d) { write_basin(d, 48); }, config(48, 30),
       config(24, 30, CHECKPOINT + "checkpoint_hours = 24\n"), "1"},
      // The same with the step "auto" takes, 30 s (the limit of the 10 m
      // cells 71.39 s x 0.5, rounded down to divide 2700 s updates).
      {"auto step", [](const fs::path& d) { write_basin(d, 48); }, auto_step(config(48, 30)),
       auto_step(config(24, 30, CHECKPOINT + "checkpoint_hours = 24\n")), "1"},
      // The bundled basin with the uniform wind whose stress the planned
      // sweeps keep from step to step.
      {"uniform wind",
       [](const fs::path& d) {
         copy_example_files(d, {"coastal-low/Bathymetry.dat", "coastal-low/pressure.dat",
                                "coastal-low/Uwind.dat", "coastal-low/Vwind.dat"});
       },
       uniform, replaced(uniform, "hours = 10", "hours = 4") + CHECKPOINT, "1"},
      // The flooding example, the second part on three threads: the depth
      // maxima and first wetting of the flooded cells come from both parts.
      {"flooding",
       [](const fs::path& d) {
         copy_example_files(d,
                            {"flooding/Bathymetry.dat", "flooding/stations.csv", "storm-surge/pressure.dat",
                             "storm-surge/Uwind.dat", "storm-surge/Vwind.dat"});
       },
       flooding, replaced(flooding, "hours = 12", "hours = 5") + CHECKPOINT, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path whole = tmp / "whole" / "run", parts = tmp / "parts" / "run";
    c.inputs(whole);
    c.inputs(parts);
    ASSERT_EQ(run_with(whole, c.whole).status, 0);
    ASSERT_EQ(run_with(parts, c.first).status, 0);
    setenv("SURGE_THREADS", c.threads, 1);
    const RunResult second = run_with(parts, c.whole + CHECKPOINT + HOT_START);
    unsetenv("SURGE_THREADS");
    ASSERT_EQ(second.status, 0) << second.err;
    expect_same_folders(whole, parts);
  }
}

TEST(HotStart, ARunStoppedBySignalOrKilledGoesOnFromItsCheckpoint) {
  // A stop signal writes the checkpoint at the step under way; a killed
  // run leaves its last periodic one, with station lines, snapshots and
  // NetCDF records after it that the continued run writes over.
  struct Case {
    const char* name;
    int sig;
    std::string keys;
    bool netcdf;
  } cases[] = {
      {"SIGTERM", SIGTERM, CHECKPOINT, true},
      {"SIGKILL", SIGKILL, CHECKPOINT + "checkpoint_hours = 2\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path whole = tmp / "whole" / "run", stopped = tmp / "stopped" / "run";
    write_basin(whole, 120);
    write_basin(stopped, 120);
    ASSERT_EQ(run_with(whole, config(120, 10, "", c.netcdf)).status, 0);
    const int status = stopped_run(stopped, config(120, 10, c.keys, c.netcdf), c.sig, 5);
    EXPECT_EQ(status, c.sig == SIGTERM ? 1 : -1);
    ASSERT_TRUE(fs::exists(stopped / "restart.nc"));
    ASSERT_NE(read_file(stopped / "Stations_Elevations.dat"), read_file(whole / "Stations_Elevations.dat"));
    const RunResult rest = run_with(stopped, config(120, 10, c.keys + HOT_START, c.netcdf));
    ASSERT_EQ(rest.status, 0) << rest.err;
    expect_same_folders(whole, stopped);
  }
}

TEST(HotStart, AnEarlierCheckpointWritesOverWhatTheFolderHoldsAfterIt) {
  // The folder of a run to 24 h, continued from its checkpoint of 12 h: the
  // station lines after 12 h are cut, the NetCDF records and snapshots after
  // it written over.
  TempDir tmp;
  const fs::path whole = tmp / "whole" / "run", parts = tmp / "parts" / "run";
  write_basin(whole, 48);
  write_basin(parts, 48);
  ASSERT_EQ(run_with(whole, config(48, 30)).status, 0);
  ASSERT_EQ(run_with(parts, config(12, 30, CHECKPOINT)).status, 0);
  fs::copy_file(parts / "restart.nc", parts / "restart.nc.12h");
  ASSERT_EQ(run_with(parts, config(24, 30, CHECKPOINT + HOT_START)).status, 0);
  const RunResult r =
      run_with(parts, config(48, 30, CHECKPOINT + "[initial]\nnetcdf = \"restart.nc.12h\"\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Horizontal_fields_13.dat"), std::string::npos);
  expect_same_folders(whole, parts);
}

TEST(HotStart, ACheckpointOfAnotherRunIsRefusedWithTheKeyThatDiffers) {
  TempDir tmp;
  const fs::path dir = tmp / "run";
  write_basin(dir, 48);
  ASSERT_EQ(run_with(dir, config(24, 30, CHECKPOINT)).status, 0);
  const std::string hot = CHECKPOINT + HOT_START;
  struct Case {
    std::string toml;
    std::string report;  // what the one line says
    double depth = 10.0;
  } cases[] = {
      {config(48, 30, "checkpoint_hours = 2\n"), "output.checkpoint_hours: no checkpoint to write"},
      {config(48, 30, CHECKPOINT + "checkpoint_hours = 0.001\n"),
       "output.checkpoint_hours: 0.001 h is not a whole"},
      {replaced(config(48, 30, hot), "update_minutes = 45", "update_minutes = 60"),
       "forcing.update_minutes: the checkpoint restart.nc is of a run with forcing.update_minutes = 45, not "
       "60"},
      {config(48, 30, "interval_minutes = 30\n" + hot), "output.interval_minutes: the checkpoint"},
      {config(48, 30, hot) + "[physics]\ncoriolis = false\n", "physics.coriolis: the checkpoint"},
      {config(48, 30, hot),
       "grid.file (default): the checkpoint restart.nc is of another grid: its H differs", 12.0},
      {config(24, 30, hot), "time.hours: the checkpoint restart.nc is at 24 h, the run ends at 24 h"},
      {config(48, 30, "checkpoint = \"t.csv\"\n"), "output.checkpoint: the output t.csv is the input"},
      {config(48, 30, "checkpoint = \"no/restart.nc\"\n"), "output.checkpoint: the folder no does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    write_basin(dir, 48, c.depth);
    const std::string before = read_file(dir / "Stations_Elevations.dat");
    const RunResult r = run_with(dir, c.toml);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(read_file(dir / "Stations_Elevations.dat"), before);
  }
}

// checkpoint_hours may change in a hot start, and with it the intervals
// that "auto" divides: a checkpoint of another step is refused.
TEST(HotStart, ACheckpointOfAnotherAutoStepIsRefused) {
  TempDir tmp;
  const fs::path dir = tmp / "run";
  write_basin(dir, 48);
  ASSERT_EQ(run_with(dir, auto_step(config(24, 30, CHECKPOINT))).status, 0);
  const RunResult r =
      run_with(dir, auto_step(config(48, 30, CHECKPOINT + "checkpoint_hours = 0.005\n" + HOT_START)));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(
      r.err.find("run.toml:5: time.step_seconds: the checkpoint restart.nc is of a run with a step of 30 "
                 "s, not 18 s: a hot start goes on with the same step"),
      std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace surge::testing
#endif
