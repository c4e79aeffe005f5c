// The configuration file: its values, its defaults and its refusals.
#include "input/config_file.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "input/stations.hpp"
#include "support/fatal.hpp"
#include "support/process.hpp"

namespace surge {
namespace {

using testing::fatal_text;

RunConfig parse(const std::string& text) {
  return parse_config(text, "case/run.toml");
}

TEST(ConfigFile, EmptyFileGivesTheFixedProgram) {
  const RunConfig c = parse("");
  const RunConfig d;
  EXPECT_EQ(c.grid.file, d.grid.file);
  EXPECT_EQ(c.grid.nx, 62);
  EXPECT_EQ(c.grid.ny, 46);
  EXPECT_EQ(c.time.step_seconds, 1.0);
  EXPECT_EQ(c.step_count(), 90000);
  EXPECT_EQ(c.output_every(), 3600);
  EXPECT_EQ(c.time.start.iso(), "2000-01-01T00:00:00Z");
  EXPECT_EQ(c.time.ramp_hours, 0.0);
  EXPECT_EQ(c.forcing.wind, WindChoice::uniform);
  EXPECT_EQ(c.forcing.reference_pressure, 101200.0);
  EXPECT_TRUE(c.output.text);
  EXPECT_TRUE(c.output.netcdf.empty());
  EXPECT_TRUE(c.output.stations.empty());
  EXPECT_TRUE(c.output.maxima);
  EXPECT_TRUE(c.initial.netcdf.empty());
  // Paths are taken relative to the folder of the file.
  EXPECT_EQ(c.resolve(c.grid.file), std::filesystem::path("case/Bathymetry.dat"));
  EXPECT_EQ(c.resolve("/abs/p.dat"), std::filesystem::path("/abs/p.dat"));
}

TEST(ConfigFile, EveryKeyIsRead) {
  const RunConfig c = parse(R"(# a storm
[grid]
file = "grid/b.dat"
nx = 300
ny = 200
[time]
step_seconds = 2
hours = 48.5
start = "2024-10-09T18:30:00+02:00"
ramp_hours = 6
[forcing]
pressure = "p.dat"
uwind = "u.dat"
vwind = "v.dat"
wind = "files"
reference_pressure = 101325.0
[output]
interval_minutes = 30
text = false
netcdf = "surge.nc"
stations = "st.csv"
maxima = false
[initial]
netcdf = "state.nc"
[tide]
boundary = "tide.csv"
nodal = false
potential = true
[boundary]
form = "flather"
)");
  EXPECT_EQ(c.resolve(c.grid.file), std::filesystem::path("case/grid/b.dat"));
  EXPECT_EQ(c.grid.nx, 300);
  EXPECT_EQ(c.grid.ny, 200);
  EXPECT_EQ(c.time.step_seconds, 2.0);
  EXPECT_EQ(c.step_count(), 87300);
  EXPECT_EQ(c.output_every(), 900);
  EXPECT_EQ(c.time.start.iso(), "2024-10-09T16:30:00Z");
  EXPECT_EQ(c.time.ramp_hours, 6.0);
  EXPECT_EQ(c.forcing.pressure, "p.dat");
  EXPECT_EQ(c.forcing.uwind, "u.dat");
  EXPECT_EQ(c.forcing.vwind, "v.dat");
  EXPECT_EQ(c.forcing.wind, WindChoice::files);
  EXPECT_EQ(c.forcing.reference_pressure, 101325.0);
  EXPECT_EQ(c.output.interval_minutes, 30.0);
  EXPECT_FALSE(c.output.text);
  EXPECT_EQ(c.output.netcdf, "surge.nc");
  EXPECT_EQ(c.output.stations, "st.csv");
  EXPECT_FALSE(c.output.maxima);
  EXPECT_EQ(c.resolve(c.initial.netcdf), std::filesystem::path("case/state.nc"));
  EXPECT_EQ(c.resolve(c.tide.boundary), std::filesystem::path("case/tide.csv"));
  EXPECT_FALSE(c.tide.nodal);
  EXPECT_TRUE(c.tide.potential);
  EXPECT_EQ(c.boundary.form, BoundaryForm::flather);
  EXPECT_EQ(c.origin.where("time.hours"), "case/run.toml:8: time.hours");
  EXPECT_EQ(c.origin.where("grid.bogus"), "case/run.toml: grid.bogus (default)");
}

// "auto" leaves the step to start-up, and with it every whole-steps check:
// the step it takes divides the intervals.
TEST(ConfigFile, AutoStepIsChosenLater) {
  const RunConfig c = parse(
      "[time]\nstep_seconds = \"auto\"\nhours = 2\n[output]\ninterval_minutes = 0.01\n"
      "checkpoint = \"r.nc\"\ncheckpoint_hours = 1e-4");
  EXPECT_TRUE(c.time.auto_step);
  EXPECT_EQ(c.time.step_seconds, 1.0);
  EXPECT_EQ(c.origin.values.at("time.step_seconds"), "'auto'");
  EXPECT_FALSE(parse("[time]\nstep_seconds = 30").time.auto_step);
}

TEST(ConfigFile, PhysicsKeysAreRead) {
  const RunConfig d = parse("");
  EXPECT_EQ(d.physics.scheme, Scheme::fixed);
  EXPECT_EQ(d.physics.bottom_friction, BottomFriction::log);
  EXPECT_TRUE(d.physics.coriolis);
  EXPECT_TRUE(d.physics.viscosity);
  const RunConfig c = parse(R"([physics]
scheme = "flooding"
dry_depth = 0.1
mean_sea_level = -0.4
bottom_friction = "manning"
manning = 0.03
coriolis = false
viscosity = false
)");
  EXPECT_EQ(c.physics.scheme, Scheme::flooding);
  EXPECT_EQ(c.physics.dry_depth, 0.1);
  EXPECT_EQ(c.physics.mean_sea_level, -0.4);
  EXPECT_EQ(c.physics.bottom_friction, BottomFriction::manning);
  EXPECT_EQ(c.physics.manning, 0.03);
  EXPECT_TRUE(c.physics.manning_file.empty());
  EXPECT_FALSE(c.physics.coriolis);
  EXPECT_FALSE(c.physics.viscosity);
  EXPECT_EQ(parse("[physics]\nmanning = \"n.txt\"").physics.manning_file, "n.txt");
}

TEST(ConfigFile, TimeVaryingForcingTakesItsFileAndItsWinds) {
  const RunConfig files = parse("");
  EXPECT_EQ(files.forcing.source, ForcingKind::files);
  EXPECT_EQ(files.forcing.update_minutes, 10.0);
  struct Case {
    const char* toml;
    ForcingKind source;
    WindChoice wind;
  };
  const Case cases[] = {
      {"[forcing]\nsource = \"track\"\ntrack = \"al.dat\"\nupdate_minutes = 5\n", ForcingKind::track,
       WindChoice::files},
      {"[forcing]\nsource = \"netcdf\"\nnetcdf = \"era.nc\"\n", ForcingKind::netcdf, WindChoice::files},
      // The built-in wind stays a choice: the storm's pressure alone.
      {"[forcing]\nsource = \"track\"\ntrack = \"al.dat\"\nwind = \"uniform\"\n", ForcingKind::track,
       WindChoice::uniform},
  };
  for (const Case& k : cases) {
    const RunConfig c = parse(k.toml);
    EXPECT_EQ(c.forcing.source, k.source) << k.toml;
    EXPECT_EQ(c.forcing.wind, k.wind) << k.toml;
  }
  const RunConfig track = parse(cases[0].toml);
  EXPECT_EQ(track.resolve(track.forcing.track), std::filesystem::path("case/al.dat"));
  EXPECT_EQ(track.forcing.update_minutes, 5.0);
  EXPECT_EQ(track.forcing.wind_model, WindModel::holland1980);
  EXPECT_EQ(track.forcing.wind_averaging_minutes, 10.0);
  EXPECT_EQ(track.physics.wind_drag, DragLaw::fixed);
  const RunConfig storm = parse(
      "[forcing]\nsource = \"track\"\ntrack = \"al.dat\"\nwind_model = \"willoughby2006\"\n"
      "wind_averaging_minutes = 1\n[physics]\nwind_drag = \"large-pond\"\nwind_drag_max = 0.0025\n");
  EXPECT_EQ(storm.forcing.wind_model, WindModel::willoughby2006);
  EXPECT_EQ(storm.forcing.wind_averaging_minutes, 1.0);
  EXPECT_EQ(storm.physics.wind_drag, DragLaw::large_pond);
  EXPECT_EQ(storm.physics.wind_drag_max, 0.0025);
}

TEST(ConfigFile, StartTimeForms) {
  const struct {
    const char* value;
    const char* utc;
  } cases[] = {
      {"\"2000-01-01T00:00:00Z\"", "2000-01-01T00:00:00Z"},
      {"\"1999-12-31 23:00:00-01:30\"", "2000-01-01T00:30:00Z"},
      {"\"2024-02-29T12:00:00\"", "2024-02-29T12:00:00Z"},
      {"\"2024-02-29t12:00:00+05:30\"", "2024-02-29T06:30:00Z"},
      {"\"2024-02-29 12:00:00z\"", "2024-02-29T12:00:00Z"},
      {"1969-07-20T20:17:40Z", "1969-07-20T20:17:40Z"},  // a TOML date-time
      {"2010-03-01", "2010-03-01T00:00:00Z"},            // a TOML date
  };
  for (const auto& k : cases) {
    EXPECT_EQ(parse(std::string("[time]\nstart = ") + k.value).time.start.iso(), k.utc) << k.value;
  }
}

// A bad file, and the one line that refuses it.
struct Refusal {
  const char* file;
  const char* report;
};

const Refusal REFUSALS[] = {
    {"[grid\nnx = 3",
     "case/run.toml:1: not a valid TOML file: Error while parsing table header: expected ']', saw '\\n'"},
    {"[gird]\nnx = 40",
     "case/run.toml:1: gird: unknown section (the sections are grid, time, forcing, physics, output, "
     "initial, tide, boundary)"},
    {"nx = 40",
     "case/run.toml:1: nx: unknown key outside any section (the sections are grid, time, forcing, physics, "
     "output, initial, tide, boundary)"},
    {"grid = 5", "case/run.toml:1: grid: wrong type: the section [grid] is needed, not an integer"},
    {"[grid]\nnx = 40\nnyy = 30",
     "case/run.toml:3: grid.nyy: unknown key (the keys of [grid] are file, nx, ny)"},
    {"[output]\nstation = \"s.csv\"",
     "case/run.toml:2: output.station: unknown key (the keys of [output] are interval_minutes, text, netcdf, "
     "stations, "
     "maxima, checkpoint, checkpoint_hours)"},
    {"[grid]\nnx = \"62\"", "case/run.toml:2: grid.nx: wrong type: an integer is needed, not a string"},
    {"[grid]\nnx = 62.0", "case/run.toml:2: grid.nx: wrong type: an integer is needed, not a real number"},
    {"[grid]\nny = 20001", "case/run.toml:2: grid.ny: 20001 is out of range 5..20000"},
    {"[grid]\nnx = 4", "case/run.toml:2: grid.nx: 4 is out of range 5..20000"},
    {"[grid]\nfile = \"\"", "case/run.toml:2: grid.file: the file name is empty"},
    {"[time]\nstep_seconds = 0",
     "case/run.toml:2: time.step_seconds: 0 s is out of range: at least 0.001 and at most 3600 s"},
    {"[time]\nstep_seconds = nan",
     "case/run.toml:2: time.step_seconds: nan s is out of range: at least 0.001 and at most 3600 s"},
    {"[time]\nstep_seconds = true",
     "case/run.toml:2: time.step_seconds: wrong type: a number of seconds or \"auto\" is needed, not a "
     "boolean"},
    {"[time]\nstep_seconds = \"fast\"",
     "case/run.toml:2: time.step_seconds: \"fast\" is not a step: a number of seconds or \"auto\""},
    {"[time]\nstep_seconds = \"auto\"\n[output]\ninterval_minutes = 45",
     "case/run.toml:4: output.interval_minutes: 45 min does not divide the run of 25 h"},
    {"[time]\nhours = -1", "case/run.toml:2: time.hours: -1 h is out of range: above 0 and at most 87600 h"},
    {"[time]\nhours = true", "case/run.toml:2: time.hours: wrong type: a number is needed, not a boolean"},
    {"[time]\nramp_hours = -0.5",
     "case/run.toml:2: time.ramp_hours: -0.5 h is out of range: at least 0 and at most 87600 h"},
    {"[time]\nstart = \"yesterday\"",
     "case/run.toml:2: time.start: \"yesterday\" is not a date and time in UTC such as "
     "\"2000-01-01T00:00:00Z\""},
    {"[time]\nstart = \"2023-02-29T00:00:00Z\"", "case/run.toml:2: time.start: no such date or time"},
    {"[time]\nstart = \"0000-01-01T00:00:00Z\"", "case/run.toml:2: time.start: no such date or time"},
    // Seconds and a zone of +HH:MM, unlike the dates of forcing files.
    {"[time]\nstart = \"2023-02-28T00:00 UTC\"",
     "case/run.toml:2: time.start: \"2023-02-28T00:00 UTC\" is not a date and time in UTC such as "
     "\"2000-01-01T00:00:00Z\""},
    {"[time]\nstart = \"2023-02-28T00:00:00+0100\"",
     "case/run.toml:2: time.start: \"2023-02-28T00:00:00+0100\" is not a date and time in UTC such as "
     "\"2000-01-01T00:00:00Z\""},
    {"[time]\nstart = 12:00:00",
     "case/run.toml:2: time.start: wrong type: a date and time in UTC such as \"2000-01-01T00:00:00Z\" is "
     "needed, not "
     "a time"},
    {"[forcing]\nwind = \"file\"",
     "case/run.toml:2: forcing.wind: \"file\" is not a wind choice: \"uniform\" or \"files\""},
    {"[forcing]\nreference_pressure = 1012",
     "case/run.toml:2: forcing.reference_pressure: 1012 looks like hPa; the reference pressure is in Pa "
     "(1012 hPa = "
     "101200 Pa)"},
    {"[forcing]\nreference_pressure = 12000",
     "case/run.toml:2: forcing.reference_pressure: 12000 Pa is out of range: at least 50000 and at most "
     "150000 Pa"},
    {"[forcing]\nsource = \"track\"\ntrack = \"t.dat\"\nwind_model = \"rankine\"",
     "case/run.toml:4: forcing.wind_model: \"rankine\" is not a wind model: \"holland1980\", \"holland2010\" "
     "or "
     "\"willoughby2006\""},
    {"[forcing]\nsource = \"track\"\ntrack = \"t.dat\"\nwind_averaging_minutes = 3",
     "case/run.toml:4: forcing.wind_averaging_minutes: 3 min is not an averaging period with a conversion at "
     "sea: 1 or 10 min"},
    {"[forcing]\nwind_model = \"holland2010\"",
     "case/run.toml:2: forcing.wind_model: not used with forcing.source = \"files\": it shapes the vortex of "
     "a track"},
    {"[physics]\nwind_drag = \"charnock\"",
     "case/run.toml:2: physics.wind_drag: \"charnock\" is not a drag law: \"fixed\", \"garratt\", "
     "\"large-pond\" or \"powell\""},
    {"[physics]\nwind_drag_max = 0.003",
     "case/run.toml:2: physics.wind_drag_max: the fixed drag law takes no cap (set physics.wind_drag)"},
    {"[physics]\nwind_drag = \"garratt\"\nwind_drag_max = 0.02",
     "case/run.toml:3: physics.wind_drag_max: 0.02 is out of range: above 0 and at most 0.01"},
    {"[physics]\nscheme = \"wet\"",
     "case/run.toml:2: physics.scheme: \"wet\" is not a scheme: \"fixed\" or \"flooding\""},
    {"[physics]\ndry_depth = 0",
     "case/run.toml:2: physics.dry_depth: 0 m is out of range: above 0 and at most 1 m"},
    {"[physics]\ndry_depth = 1.5",
     "case/run.toml:2: physics.dry_depth: 1.5 m is out of range: above 0 and at most 1 m"},
    {"[physics]\nmanning = -0.01",
     "case/run.toml:2: physics.manning: -0.01 s m^-1/3 is out of range: at least 0 and at most 0.2 s m^-1/3"},
    {"[physics]\nmanning = 0.25",
     "case/run.toml:2: physics.manning: 0.25 s m^-1/3 is out of range: at least 0 and at most 0.2 s m^-1/3"},
    {"[physics]\nmanning = true",
     "case/run.toml:2: physics.manning: wrong type: a number is needed, not a boolean"},
    {"[physics]\nmanning = \"\"", "case/run.toml:2: physics.manning: the file name is empty"},
    {"[physics]\nbottom_friction = \"chezy\"",
     "case/run.toml:2: physics.bottom_friction: \"chezy\" is not a bottom friction law: \"log\", "
     "\"manning\" or \"none\""},
    {"[tide]\nboundary = 5",
     "case/run.toml:2: tide.boundary: wrong type: a string is needed, not an integer"},
    {"[tide]\npotential = 1",
     "case/run.toml:2: tide.potential: wrong type: true or false is needed, not an integer"},
    {"[physics]\nmean_sea_level = nan",
     "case/run.toml:2: physics.mean_sea_level: nan m is out of range: at least -1000 and at most 1000 m"},
    {"[physics]\ncoriolis = \"no\"",
     "case/run.toml:2: physics.coriolis: wrong type: true or false is needed, not a string"},
    {"[physics]\nviscous = false",
     "case/run.toml:2: physics.viscous: unknown key (the keys of [physics] are scheme, dry_depth, "
     "mean_sea_level, bottom_friction, manning, coriolis, viscosity, wind_drag, wind_drag_max)"},
    {"[output]\ntext = 1",
     "case/run.toml:2: output.text: wrong type: true or false is needed, not an integer"},
    {"[output]\nnetcdf = [\"a.nc\"]",
     "case/run.toml:2: output.netcdf: wrong type: a string is needed, not an array"},
    {"[grid]\nnx = 40\nnx = 41",
     "case/run.toml:3: not a valid TOML file: Error while parsing key-value pair: cannot redefine existing "
     "integer "
     "'nx'"},
    // Checks between keys.
    {"[time]\nstep_seconds = 7",
     "case/run.toml: time.hours (default): 25 h is not a whole number of 7 s steps (at most "
     "2147483647)"},
    {"[time]\nhours = 1e-4",
     "case/run.toml:2: time.hours: 0.0001 h is not a whole number of 1 s steps (at most "
     "2147483647)"},
    {"[output]\ninterval_minutes = 0.01",
     "case/run.toml:2: output.interval_minutes: 0.01 min is not a whole number of 1 s steps"},
    {"[output]\ninterval_minutes = 45",
     "case/run.toml:2: output.interval_minutes: 45 min does not divide the run of 25 h"},
    {"[time]\nhours = 2\n[output]\ninterval_minutes = 180",
     "case/run.toml:4: output.interval_minutes: 180 min does not divide the run of 2 h"},
};

TEST(ConfigFile, RefusalsNameTheKeyItsLineAndTheReason) {
  for (const Refusal& r : REFUSALS) {
    bool config_error = false;
    const std::string report = fatal_text([&] {
      try {
        parse(r.file);
      } catch (const ConfigError&) {
        config_error = true;
        throw;
      }
    });
    EXPECT_EQ(report, r.report) << r.file;
    EXPECT_TRUE(config_error) << r.file;
  }
}

// Manning's n from a number or a file of one value per cell, row by row
// from the south; a file of another size or with a bad value is refused on
// the key's line.
TEST(ConfigFile, ManningFileGivesEachCellItsValue) {
  testing::TempDir dir;
  const auto state = [] {
    auto s = std::make_unique<ModelState>();
    s->NX = 3;
    s->NY = 2;
    return s;
  };
  const auto config = [&](const std::string& text) {
    testing::write_file(dir / "run.toml", "[physics]\nbottom_friction = \"manning\"\n" + text);
    return read_config_file(dir / "run.toml");
  };
  auto s = state();
  set_manning(config("manning = 0.04\n"), *s);
  EXPECT_EQ(s->MANN(3, 2), 0.04);
  testing::write_file(dir / "n.txt", "0.01 0.02 0.03\n0.04,0.05,0.06\n");
  set_manning(config("manning = \"n.txt\"\n"), *s);
  EXPECT_EQ(s->MANN(1, 1), 0.01);
  EXPECT_EQ(s->MANN(3, 1), 0.03);
  EXPECT_EQ(s->MANN(1, 2), 0.04);
  EXPECT_EQ(s->MANN(3, 2), 0.06);
  const std::string where = (dir / "run.toml").string() + ":3: physics.manning: " + (dir / "n.txt").string();
  const Refusal bad[] = {
      {"0.01 0.02 0.03 0.04 0.05", ": holds 5 values, not one per cell of the 3 x 2 grid (6)"},
      {"0.01 0.02 0.03 0.04 0.05 0.06 0.07", ": holds 7 values, not one per cell of the 3 x 2 grid (6)"},
      {"0.01 0.02 x 0.04 0.05 0.06", ": value 3 is not a number"},
      {"0.01 0.02 0.03 0.04 0.5 0.06",
       ": value 5 (0.5) is out of range: at least 0 and at most 0.2 s m^-1/3"},
  };
  for (const Refusal& r : bad) {
    testing::write_file(dir / "n.txt", r.file);
    EXPECT_EQ(fatal_text([&] { set_manning(config("manning = \"n.txt\"\n"), *state()); }), where + r.report)
        << r.file;
  }
}

TEST(ConfigFile, RefusesALongStartInOneShortLine) {
  const std::string start = "2000-01-01T00:00:00" + std::string(100000, '0');
  EXPECT_EQ(fatal_text([&] { parse("[time]\nstart = \"" + start + "\""); }),
            "case/run.toml:2: time.start: \"" + start.substr(0, QUOTE_CHARS / 2) +
                "...\" (100019 characters) is not a date and time in UTC such as \"2000-01-01T00:00:00Z\"");
}

TEST(ConfigFile, UnreadableFiles) {
  testing::TempDir dir;
  EXPECT_EQ(fatal_text([&] { read_config_file(dir / "none.toml"); }),
            "cannot read " + (dir / "none.toml").string() + ": No such file or directory");
  EXPECT_EQ(fatal_text([&] { read_config_file(dir.path()); }),
            "cannot read " + dir.path().string() + ": it is a directory");
  testing::write_file(dir / "run.toml", "[time]\nhours = 2\n");
  EXPECT_EQ(read_config_file(dir / "run.toml").step_count(), 7200);
}

std::vector<StationRequest> stations(const std::string& csv) {
  RunConfig c = parse("[output]\nstations = \"st.csv\"");
  return parse_station_list(csv, c);
}

TEST(StationList, CellsAndPositions) {
  const auto list = stations("name,lon,lat\r\n# harbour gauges\nA,26,42\n\n  B , 12.25 , 54.5 \nC,-3,1e1\n");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "A");
  EXPECT_TRUE(list[0].by_cell);
  EXPECT_EQ(list[0].i, 26);
  EXPECT_EQ(list[0].j, 42);
  EXPECT_EQ(list[1].name, "B");
  EXPECT_FALSE(list[1].by_cell);
  EXPECT_EQ(list[1].lon, 12.25);
  EXPECT_EQ(list[1].lat, 54.5);
  EXPECT_EQ(list[1].line, 5);
  EXPECT_FALSE(list[2].by_cell);  // 1e1 is written as a real
  EXPECT_EQ(list[2].lat, 10.0);
}

TEST(StationList, HeaderOnlyWhenTheFirstFieldIsNameAndUtf8NamesWithOrWithoutAMark) {
  struct Case {
    const char* file;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"name_east,1,2\nB,3,4\n", {"name_east", "B"}},
      {"name,i,j\nname_east,1,2\n", {"name_east"}},
      {"\xef\xbb\xbfname,i,j\nA,1,2\n", {"A"}},
      {"\xef\xbb\xbfK\xc3\xb8"
       "benhavn,1,2\n",
       {"K\xc3\xb8"
        "benhavn"}},
      {"\xe6\x9d\xb1\xe4\xba\xac,1,2\nGda\xc5\x84sk,3,4\n", {"\xe6\x9d\xb1\xe4\xba\xac", "Gda\xc5\x84sk"}},
  };
  for (const Case& k : cases) {
    std::vector<std::string> names;
    for (const auto& st : stations(k.file)) names.push_back(st.name);
    EXPECT_EQ(names, k.names) << k.file;
  }
}

TEST(StationList, Refusals) {
  const Refusal cases[] = {
      {"", "case/run.toml:2: output.stations: st.csv: no station in the file"},
      {"A,1\n", "case/run.toml:2: output.stations: st.csv:1: a station line is name,lon,lat or name,i,j"},
      {"A,1,2,3\n", "case/run.toml:2: output.stations: st.csv:1: a station line is name,lon,lat or name,i,j"},
      {"A,x,2\n",
       "case/run.toml:2: output.stations: st.csv:1: \"x\", \"2\" are neither a cell (two integers) nor a "
       "position (two numbers)"},
      {"A,1,2\nA,3,4\n", "case/run.toml:2: output.stations: st.csv:2: the station name \"A\" is used twice"},
      {"New York,1,2\n",
       "case/run.toml:2: output.stations: st.csv:1: the station name \"New York\" must be one word of "
       "printable "
       "characters"},
      {"A,10.5,91\n", "case/run.toml:2: output.stations: st.csv:1: latitude 91 is not within -90..90"},
      {"Bad\xff,1,2\n",
       "case/run.toml:2: output.stations: st.csv:1: the station name \"Bad\\xff\" must be one word of "
       "printable "
       "characters"},
      {"A\x1b[2J,1,2\n",
       "case/run.toml:2: output.stations: st.csv:1: the station name \"A\\x1b[2J\" must be one word of "
       "printable characters"},
  };
  for (const Refusal& r : cases) EXPECT_EQ(fatal_text([&] { stations(r.file); }), r.report) << r.file;
}

}  // namespace
}  // namespace surge
