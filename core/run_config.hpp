#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/calendar.hpp"
#include "core/constants.hpp"
#include "core/error.hpp"
#include "core/model_state.hpp"

namespace surge {

// Where the atmospheric forcing comes from: the three text files, constant
// in time; a gridded NetCDF file; or a vortex moving along a best track.
enum class ForcingKind { files, netcdf, track };

// The radial wind profile of a track's vortex: Holland (1980), Holland et
// al. (2010) or Willoughby et al. (2006) (forcing/profiles.hpp).
enum class WindModel { holland1980, holland2010, willoughby2006 };

// Where the values of a configuration came from: the file and the line of
// each key it sets. A run without a file has an empty path and no lines.
struct ConfigOrigin {
  std::filesystem::path file;
  std::map<std::string, int> lines;  // "section.key" -> line in the file
  // "section.key" -> its value as TOML text, for every key the file sets: the
  // identity of the configuration that a checkpoint records.
  std::map<std::string, std::string> values;

  // "FILE:LINE: section.key" for a key the file sets, "FILE: section.key
  // (default)" for one it leaves out.
  std::string where(const std::string& key) const;
};

// A refused configuration: the report names the key, its line and the
// reason. The program ends with status 2 before it touches any output file.
class ConfigError : public FatalError {
 public:
  using FatalError::FatalError;
};

// [ConfigError] "<where key>: <reason>".
[[noreturn]] void refuse(const ConfigOrigin& origin, const std::string& key, const std::string& reason);

// The limits of the physics keys: a dry depth above 0 and at most 1 m,
// Manning's n from 0 to 0.2 s m^-1/3, a mean sea level within 1000 m of the
// datum.
inline constexpr double DRY_DEPTH_MAX = 1.0;
inline constexpr double MANNING_MIN = 0.0, MANNING_MAX = 0.2;
inline constexpr double MEAN_SEA_LEVEL_MAX = 1000.0;

// The values of a run. Each default is the value of the fixed program, so
// a run with these values is that program. Paths are as given, relative to
// the folder of the configuration file (see base_dir).
struct RunConfig {
  struct Grid {
    std::filesystem::path file = "Bathymetry.dat";
    std::int32_t nx = 62;
    std::int32_t ny = 46;
  } grid;

  struct Time {
    // With auto_step (step_seconds = "auto") the step is chosen once the
    // grid is read (set_auto_step); until then step_seconds holds 1.0.
    double step_seconds = 1.0;
    bool auto_step = false;
    double hours = 25.0;
    UtcTime start;
    double ramp_hours = 0.0;
  } time;

  struct Forcing {
    ForcingKind source = ForcingKind::files;
    std::filesystem::path netcdf;  // source "netcdf": the gridded file
    std::filesystem::path track;   // source "track": the best track
    double update_minutes = 10.0;  // how often a time-varying source is evaluated
    std::filesystem::path pressure = "pressure.dat";
    std::filesystem::path uwind = "Uwind.dat";
    std::filesystem::path vwind = "Vwind.dat";
    WindChoice wind = WindChoice::uniform;
    double reference_pressure = PAMB;               // Pa, the still-water level of the open boundaries
    WindModel wind_model = WindModel::holland1980;  // source "track": the vortex's profile
    double wind_averaging_minutes = 10.0;  // source "track": the averaging period of the model's winds
  } forcing;

  // The scheme and its physics switches. The defaults are the fixed
  // program's scheme, so a run that leaves them out is that scheme.
  struct Physics {
    Scheme scheme = Scheme::fixed;
    double dry_depth = 0.05;      // m (flooding): a cell whose total depth is below this is dry
    double mean_sea_level = 0.0;  // m above the grid's datum: the still-water level at rest
    BottomFriction bottom_friction = BottomFriction::log;
    double manning = 0.025;              // s m^-1/3, with bottom_friction = manning
    std::filesystem::path manning_file;  // empty: the number above everywhere
    bool coriolis = true;                // false: FCOR = 0 everywhere
    bool viscosity = true;               // false: no horizontal eddy viscosity
    DragLaw wind_drag = DragLaw::fixed;  // the drag law of the surface stress
    double wind_drag_max = 0.0035;       // cap of the drag coefficient of the laws but "fixed"
  } physics;

  // The tide through the open boundaries: a file of harmonic constants
  // (empty: none), and whether the nodal factors and angles of the run's
  // start apply (false: f = 1, u = 0); and whether the equilibrium tidal
  // potential enters the momentum equations.
  struct Tide {
    std::filesystem::path boundary;
    bool nodal = true;
    bool potential = false;
  } tide;

  // The form of the open boundaries that take a prescribed level, and the
  // NetCDF output of a parent run whose levels they take (empty: none).
  struct Boundary {
    BoundaryForm form = BoundaryForm::radiation;
    std::filesystem::path levels;
  } boundary;

  // The state a run starts from: empty, rest; else a NetCDF file with zeta
  // (and optionally u, v) on the model grid.
  struct Initial {
    std::filesystem::path netcdf;
  } initial;

  struct Output {
    double interval_minutes = 60.0;
    bool text = true;
    std::filesystem::path netcdf;    // empty: none
    std::filesystem::path stations;  // empty: the one station of the fixed program
    bool maxima = true;
    // The checkpoint (empty: none), written every checkpoint_hours of model
    // time (0: never on the way), at the end of the run and at a stop signal.
    std::filesystem::path checkpoint;
    double checkpoint_hours = 0.0;
  } output;

  // The folder the paths above are relative to (the configuration file's).
  std::filesystem::path base_dir;
  ConfigOrigin origin;

  // A path of the configuration as the run opens it.
  std::filesystem::path resolve(const std::filesystem::path& p) const;

  // Steps of the run and steps between outputs; both exact whole numbers
  // once the configuration has been accepted.
  std::int32_t step_count() const;
  std::int32_t output_every() const;
  // Steps between checkpoints on the way; 0 when none are written on the way.
  std::int32_t checkpoint_every() const;

  // The intervals that a step "auto" divides so that each falls on a step:
  // the outputs, the updates of a forcing that varies in time, the
  // checkpoints on the way.
  struct Interval {
    const char* what;  // "output", "forcing update", "checkpoint"
    double seconds;
  };
  std::vector<Interval> step_intervals() const;
};

// The largest step of at most at_most seconds (and STEP_SECONDS_MAX) that
// divides every interval: whole seconds when there is one, else whole
// milliseconds; 0 when no step of at least STEP_SECONDS_MIN does.
double largest_dividing_step(double at_most, const std::vector<RunConfig::Interval>& intervals);

// A station of the time-series files: its name and the cell whose values
// it records.
struct Station {
  std::string name;
  std::int32_t i = 0;
  std::int32_t j = 0;
};

// A station as a stations file names it: by its cell, or by a position
// that the run places on the nearest cell where the sea level is computed.
struct StationRequest {
  std::string name;
  int line = 0;  // in the stations file
  bool by_cell = false;
  std::int32_t i = 0, j = 0;
  double lon = 0.0, lat = 0.0;
};

// The one station of the fixed program.
inline const Station DEFAULT_STATION{"Dornavicksby", ISTA, JSTA};

// Limits of the values a configuration accepts.
inline constexpr double STEP_SECONDS_MIN = 0.001, STEP_SECONDS_MAX = 3600.0;
inline constexpr std::int32_t CONFIG_MIN_CELLS = 5;
inline constexpr std::int32_t CONFIG_MAX_CELLS = 20000;

}  // namespace surge
