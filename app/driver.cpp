#include "app/driver.hpp"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "app/hot_start.hpp"
#include "app/run_memory.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "dynamics/run_checks.hpp"
#include "dynamics/static_fields.hpp"
#include "forcing/run_forcing.hpp"
#include "forcing/track.hpp"
#include "input/config_file.hpp"
#include "input/initial_state.hpp"
#include "input/readers.hpp"
#include "input/stations.hpp"
#include "loader/netcdf_library.hpp"
#include "output/netcdf_output.hpp"
#include "output/terminal_report.hpp"

namespace surge {

namespace {

// PA, UW and VW at model time 0: the text files, read into the state once
// (in a configured run, checked for hPa), or the configured source
// evaluated, with its time levels when it varies in time.
void set_forcing(ModelState& s, Session& run) {
  const RunConfig& c = run.config;
  if (c.forcing.source == ForcingKind::files) {
    read_forcing(s, c.base_dir,
                 {c.forcing.pressure.string(), c.forcing.uwind.string(), c.forcing.vwind.string()});
    if (run.start == StartUp::configured) check_pressure(c, s);
    return;
  }
  const double duration = model_seconds(s, s.NSTEPS);
  run.forcing = std::make_unique<CheckedForcing>(open_forcing(c, s, duration),
                                                 static_cast<double>(c.time.start.unix_seconds));
  run.forcing->evaluate(0.0, s, s.PA, s.UW, s.VW);
  if (!run.forcing->steady())
    run.forcing_levels =
        std::make_unique<ForcingLevels>(*run.forcing, c.forcing.update_minutes * 60.0, duration, s.H.shape());
}

// The points of the best track of a track-forced run, for the NetCDF file.
std::vector<netcdf::TrackPosition> track_positions(const RunConfig& c) {
  std::vector<netcdf::TrackPosition> track;
  if (c.forcing.source != ForcingKind::track) return track;
  for (const TrackPoint& p : read_track(c.resolve(c.forcing.track)))
    track.push_back(
        {p.time - static_cast<double>(c.time.start.unix_seconds), p.lon, p.lat, p.central_hpa * 100.0});
  return track;
}

// Whether a configured run reads or writes a NetCDF file: only such a run
// opens the netCDF-C library, and before it writes anything.
bool reads_or_writes_netcdf(const RunConfig& c) {
  return c.forcing.source == ForcingKind::netcdf || !c.initial.netcdf.empty() || !c.boundary.levels.empty() ||
         !c.output.netcdf.empty() || !c.output.checkpoint.empty();
}

// The checks of a configured run that need no input read: the environment,
// its files (every input there, no output replacing one, output names the
// folders allow) and the lock on its output folders, then a warning when its
// outputs will be large.
void check_configured_run(const ModelState& s, Session& run) {
  const RunConfig& c = run.config;
  check_run_files(c, s);
  if (reads_or_writes_netcdf(c)) load_netcdf_library();
  run.lock = FolderLock(output_folders(c));
  const double bytes = output_bytes(c, s);
  if (bytes > OUTPUT_WARNING_BYTES) {
    run.console.flush();
    std::fprintf(stderr, "surge: warning: the outputs of this run will take about %.1f GB (%d outputs)\n",
                 bytes / 1e9, s.NOUT > 0 ? s.NSTEPS / s.NOUT : 0);
  }
}

// The outputs of a configured run, once everything has been read and
// checked: its stations placed, the text files unless output.text is off,
// the NetCDF files when output.netcdf names them, and on a terminal the
// progress line and the summary of the peaks. The start line comes once
// every check has passed.
void open_outputs(ModelState& s, Session& run, const Checkpoint* hot) {
  const RunConfig& c = run.config;
  const std::vector<Station> stations =
      place_stations(c, c.output.stations.empty() ? std::vector<StationRequest>{} : read_station_list(c), s);
  check_netcdf_output(c);
  run.console.line("Simulation started");
  const std::int32_t kept_outputs = hot ? hot->nstep / s.NOUT : -1;
  if (c.output.text)
    run.outputs.push_back(
        std::make_unique<TextOutput>(s, run.console, stations, std::filesystem::path(), kept_outputs));
  if (!c.output.netcdf.empty())
    run.outputs.push_back(open_netcdf_output(c, s, stations, run.forcing_levels != nullptr,
                                             track_positions(c), hot ? hot->seconds : -1.0));
  if (hot && hot->maxima)
    for (const auto& out : run.outputs)
      if (Maxima* m = out->maxima()) m->restore(*hot->maxima);
  if (run.console.interactive()) run.outputs.push_back(open_terminal_report(c, s, run.console, stations));
  run.writer = std::make_unique<OutputWriter>([&run] {
    for (const auto& out : run.outputs) out->write();
  });
}

// Returns once the outputs hold every output taken so far; throws the
// failure of their last write.
void finish_writes(Session& run) {
  if (run.writer) run.writer->wait();
}

// The blend of the forcing's levels and the boundary tide are done in the
// step, row by row, unless the parent's levels, set before the step, need
// this step's pressure (and come after the tide).
bool sets_in_step(const Session& run) {
  return !run.parent;
}
bool blends_in_step(const Session& run) {
  return run.forcing_levels && sets_in_step(run);
}

// The work of every step that the step does by rows: the equilibrium tide,
// the boundary tide and the blend of the forcing before it, the maxima of
// the outputs after it.
StepTasks step_tasks(Session& run) {
  StepTasks tasks;
  if (run.potential)
    tasks.before.push_back({[](void* potential, ModelState& s, double t, double, int j0, int j1) {
                              static_cast<const TidePotential*>(potential)->set_rows(s, t, j0, j1);
                            },
                            run.potential.get()});
  if (run.tide && sets_in_step(run))
    tasks.before.push_back({[](void* tide, ModelState& s, double t, double ramp, int j0, int j1) {
                              static_cast<const BoundaryTide*>(tide)->set_rows(s, t, ramp, j0, j1);
                            },
                            run.tide.get()});
  if (blends_in_step(run))
    tasks.before.push_back({[](void* levels, ModelState& s, double t, double, int j0, int j1) {
                              static_cast<const ForcingLevels*>(levels)->blend_rows(s, t, j0, j1);
                            },
                            run.forcing_levels.get()});
  tasks.forcing = blends_in_step(run);
  tasks.potential = run.potential != nullptr;
  for (const auto& out : run.outputs)
    if (Maxima* m = out->maxima()) {
      m->by_rows();
      tasks.after.push_back(
          {[](void* maxima, const ModelState& s, const Field& U, const Field& V, double t, int j0, int j1) {
             static_cast<Maxima*>(maxima)->update_rows(s, U, V, t, j0, j1);
           },
           m});
    }
  return tasks;
}

// Whether the run's steps go in batches: nothing serial between them but
// the evaluations of the forcing's source at its updates. Nesting goes step
// by step: the parent's levels need each step's pressure first.
bool batched(const Session& run) {
  return !run.parent && !(run.start == StartUp::configured && run.console.interactive());
}

}  // namespace

std::unique_ptr<ModelState> make_state(const Session& run) {
  const RunConfig& c = run.config;
  if (run.start == StartUp::configured) check_run_memory(c);
  return std::make_unique<ModelState>(grid_shape(c.grid.nx, c.grid.ny));
}

Dynamics start_up(ModelState& s, Session& run) {
  const RunConfig& c = run.config;
  const bool configured = run.start == StartUp::configured;
  if (!configured) run.console.line("Simulation started");
  set_configuration(s, c);
  const int threads = thread_setting(std::getenv("SURGE_THREADS"));
  if (configured) check_configured_run(s, run);
  run.grid = read_grid(s, c.base_dir, c.grid.file.string());
  set_manning(c, s);
  if (configured && c.time.auto_step) run.console.line("Time step: " + set_auto_step(run.config, s).note);
  if (configured) check_grid(c, s);
  static_fields(s);
  std::optional<Checkpoint> hot;
  if (configured && !c.initial.netcdf.empty()) {
    hot = read_hot_start(c, s);
    if (!hot) read_initial_state(c, s);
    check_grid(c, s);  // the step limit of the state the run starts from
  }
  if (!configured)
    run.outputs.push_back(std::make_unique<TextOutput>(s, run.console, std::vector{DEFAULT_STATION}));
  set_forcing(s, run);
  if (configured && !c.tide.boundary.empty())
    run.tide = std::make_unique<BoundaryTide>(read_boundary_tide(c, s));
  if (configured && !c.boundary.levels.empty())
    run.parent = open_parent_levels(c, s, model_seconds(s, s.NSTEPS));
  if (configured && c.tide.potential)
    run.potential =
        std::make_unique<TidePotential>(static_cast<double>(c.time.start.unix_seconds), c.tide.nodal);
  // A hot start: the state of the checkpoint, its clock and its envelope.
  if (hot) restore_checkpoint(*hot, s);
  if (configured) open_outputs(s, run, hot ? &*hot : nullptr);
  s.NSTEP = hot ? hot->nstep : 0;
  Dynamics dynamics(s, default_kernel_path(), {threads, true, batched(run)});
  dynamics.set_tasks(step_tasks(run));
  return dynamics;
}

void check_finite_state(const ModelState& s) {
  const std::pair<const char*, const Field*> fields[] = {{"ETA", &s.ETA}, {"U", &s.U}, {"V", &s.V}};
  for (int j = 1; j <= s.NY; ++j)
    for (int i = 1; i <= s.NX; ++i)
      for (const auto& [name, f] : fields)
        if (!std::isfinite((*f)(i, j))) {
          char what[200];
          std::snprintf(what, sizeof what,
                        "the state is no longer finite at step %d: %s = %g at cell (%d,%d); the outputs hold "
                        "the outputs before this step",
                        s.NSTEP, name, (*f)(i, j), i, j);
          throw FatalError(what);
        }
}

void time_step(ModelState& s, Dynamics& dynamics, Session& run) {
  advance_clock(s);
  const double t = model_seconds(s);
  s.RAMP = forcing_ramp(t, run.config.time.ramp_hours * 3600.0);
  if (run.tide && !sets_in_step(run)) run.tide->set_levels(s, t);
  if (blends_in_step(run))
    run.forcing_levels->prepare(t, s);
  else if (run.forcing_levels)
    run.forcing_levels->set(t, s);
  // The parent's levels less the inverse barometer of this step's pressure.
  if (run.parent) run.parent->set_levels(s, t);
  // The terms that follow from the pressure and the potential, formed once
  // in the step: forcing_changed forms them all and makes the wind pass.
  if (run.forcing_levels)
    dynamics.forcing_changed(s);
  else if (run.potential)
    dynamics.potential_changed(s);
  AlarmAfterWrites alarm(run.console, run.writer.get());
  dynamics.step(s, alarm);
  end_steps(s, run);
}

void end_steps(ModelState& s, Session& run) {
  const double t = model_seconds(s);
  for (const auto& out : run.outputs) out->after_step(s, t);
  if (!is_output_step(s)) return;
  finish_writes(run);
  if (run.start == StartUp::configured) check_finite_state(s);
  for (const auto& out : run.outputs) out->take(s, t);
  if (run.writer)
    run.writer->post();
  else
    for (const auto& out : run.outputs) out->write();
}

namespace {

// The steps up to the next output, checkpoint or the end of the run.
std::int32_t steps_to_next_stop(const ModelState& s, std::int32_t checkpoint_every) {
  std::int32_t n = std::min(s.NOUT - s.NSTEP % s.NOUT, s.NSTEPS - s.NSTEP);
  if (checkpoint_every > 0) n = std::min(n, checkpoint_every - s.NSTEP % checkpoint_every);
  return std::max(n, 1);
}

// How many of the coming steps (up to the next output, checkpoint or the
// end) may go together: none unless the driver has nothing to do between
// them but what the step does by rows (no nesting, no report on the
// terminal, whose peaks take every step), and only those whose forcing
// needs no evaluation of its source first. The first step of a run is made
// alone: it starts the maxima.
std::int32_t steps_together(const ModelState& s, const Session& run, std::int32_t first_step,
                            std::int32_t checkpoint_every) {
  if (s.NSTEP == first_step || !batched(run)) return 0;
  const std::int32_t n = steps_to_next_stop(s, checkpoint_every);
  if (!run.forcing_levels) return n;
  std::int32_t k = 0;
  while (k < n && run.forcing_levels->prepared_for(model_seconds(s, s.NSTEP + k + 1))) ++k;
  return k;
}

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void note_stop_signal(int sig) {
  stop_signal = sig;
}

// While a run has an output that wants it (the NetCDF files), an interrupt,
// termination or hang-up ends it after the step under way, with its outputs
// closed (the NetCDF files with their maxima of the steps so far) instead of
// cut off in the middle of an output.
class StopSignals {
 public:
  explicit StopSignals(bool wanted) : active_(wanted) {
    if (!active_) return;
    struct sigaction a {};
    a.sa_handler = note_stop_signal;
    a.sa_flags = SA_RESTART;
    sigemptyset(&a.sa_mask);
    for (int k = 0; k < 3; ++k) sigaction(SIGNALS[k], &a, &old_[k]);
  }
  ~StopSignals() {
    if (!active_) return;
    for (int k = 0; k < 3; ++k) sigaction(SIGNALS[k], &old_[k], nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static constexpr int SIGNALS[3] = {SIGINT, SIGTERM, SIGHUP};
  bool active_;
  struct sigaction old_[3];
};

void close_outputs(Session& run) {
  finish_writes(run);
  for (const auto& out : run.outputs) out->close();
}

bool wants_orderly_stop(const Session& run) {
  for (const auto& out : run.outputs)
    if (out->wants_orderly_stop()) return true;
  return false;
}

}  // namespace

void run_model(ModelState& s, Session& run) {
  Dynamics dynamics = start_up(s, run);
  const RunConfig& c = run.config;
  const StopSignals signals(wants_orderly_stop(run) || !c.output.checkpoint.empty());
  const std::int32_t checkpoint_every = c.checkpoint_every();
  stop_signal = 0;
  const std::int32_t first_step = s.NSTEP;
  do {
    if (const std::int32_t n = steps_together(s, run, first_step, checkpoint_every); n > 0) {
      AlarmAfterWrites alarm(run.console, run.writer.get());
      dynamics.run_steps(s, n, c.time.ramp_hours * 3600.0, alarm);
      end_steps(s, run);
    } else {
      time_step(s, dynamics, run);
    }
    if (stop_signal != 0) {
      close_outputs(run);
      save_checkpoint(c, s, run.outputs);
      throw FatalError(
          "stopped by signal " + std::to_string(stop_signal) + " after step " + std::to_string(s.NSTEP) +
          "; the output files hold the outputs so far" +
          (c.output.checkpoint.empty() ? "" : ", " + c.output.checkpoint.string() + " the state"));
    }
    // A hot start from the checkpoint goes on in the files as they stand.
    if (checkpoint_every > 0 && s.NSTEP % checkpoint_every == 0 && !stop_rule(s)) {
      finish_writes(run);
      save_checkpoint(c, s, run.outputs);
    }
  } while (!stop_rule(s));
  close_outputs(run);
  save_checkpoint(c, s, run.outputs);
}

}  // namespace surge
