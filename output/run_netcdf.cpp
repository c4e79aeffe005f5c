#include "output/run_netcdf.hpp"

#include <sys/statvfs.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "core/computed_points.hpp"
#include "core/error.hpp"
#include "core/point_statuses.hpp"
#include "output/netcdf_output.hpp"
#include "output/output_file.hpp"

namespace surge {

namespace {

namespace fs = std::filesystem;

constexpr const char* VALUES_COMMENT = "as computed by the model, in double precision";

// The field over 1..NX by 1..NY, rows south to north, into out.
void rows_of(const Field& f, int nx, int ny, std::vector<double>& out) {
  out.resize(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
  std::size_t k = 0;
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) out[k++] = f(i, j);
}

std::vector<double> rows_of(const Field& f, int nx, int ny) {
  std::vector<double> out;
  rows_of(f, nx, ny, out);
  return out;
}

// The partial name of p, free for a new file: one left by a run that ended
// before its first record is removed; NetCDF creates only new files.
fs::path fresh_partial(const fs::path& p) {
  const fs::path partial = partial_path(p);
  std::error_code ec;
  if (fs::symlink_status(partial, ec).type() == fs::file_type::regular) fs::remove(partial, ec);
  return partial;
}

// The statuses of s: of the still-water depths, or in a flooding run those
// of its total depths at this time.
ComputedPoints statuses_of(const ModelState& s, const std::vector<double>& h) {
  if (s.SCHEME != Scheme::flooding) return computed_points(h, s.NX, s.NY);
  return flooding_points(h, rows_of(s.ETA, s.NX, s.NY), s.MSL, s.DRYD, s.NX, s.NY);
}

netcdf::FileInfo file_info(const RunDescription& about, const std::string& title) {
  netcdf::FileInfo info;
  info.title = title;
  info.history = about.history;
  info.comment = "written by the model as the run went, one output time at a time";
  info.time_units = about.time_units;
  info.time_comment = about.time_comment;
  info.whole_seconds = about.whole_seconds;
  info.attributes = about.choices;
  return info;
}

netcdf::FieldsDefinition fields_definition(const ModelState& s, const RunDescription& about) {
  netcdf::FieldsDefinition def;
  def.info = file_info(about, about.title);
  def.nx = s.NX;
  def.ny = s.NY;
  def.lon = rows_of(s.LON, s.NX, s.NY);
  def.lat = rows_of(s.LAT, s.NX, s.NY);
  def.position_comment = "cell centre, from the grid file";
  def.h = rows_of(s.H, s.NX, s.NY);
  def.points = statuses_of(s, *def.h);
  if (s.SCHEME == Scheme::flooding) {
    char wet[160];
    std::snprintf(wet, sizeof wet,
                  "a cell is wet while its total water depth h + %g m + zeta is at least %g m", s.MSL,
                  s.DRYD);
    def.flooding = true;
    def.wetting_comment = wet;
  }
  def.forcing =
      netcdf::Forcing{rows_of(s.PA, s.NX, s.NY), rows_of(s.UW, s.NX, s.NY), rows_of(s.VW, s.NX, s.NY),
                      about.pressure_comment,    about.wind_comment,        about.forcing_source};
  def.values_comment = VALUES_COMMENT;
  def.step_maxima = about.maxima;
  def.track = about.track;
  return def;
}

netcdf::StationDefinition station_definition(const ModelState& s, const std::vector<Station>& stations,
                                             const RunDescription& about) {
  netcdf::StationDefinition def;
  def.info = file_info(about, "Time series at the stations of " + about.title);
  const ComputedPoints points = statuses_of(s, rows_of(s.H, s.NX, s.NY));
  for (const Station& st : stations) {
    const std::size_t at = static_cast<std::size_t>(st.j - 1) * static_cast<std::size_t>(s.NX) +
                           static_cast<std::size_t>(st.i - 1);
    // A pressure that varies in time is in the fields file, at every output.
    std::optional<double> pa;
    if (about.forcing_source.empty()) pa = s.PA(st.i, st.j);
    def.stations.push_back({st.name, st.i, st.j, s.LON(st.i, st.j), s.LAT(st.i, st.j), points.eta[at],
                            points.u[at], points.v[at], pa});
  }
  def.position_comment = "cell centre, from the grid file";
  def.pressure_comment = about.pressure_comment;
  def.values_comment = VALUES_COMMENT;
  return def;
}

}  // namespace

fs::path RunNetcdf::stations_path(const fs::path& fields) {
  return netcdf_stations_path(fields);
}

RunNetcdf::RunNetcdf(const fs::path& fields, const ModelState& s, const std::vector<Station>& stations,
                     const RunDescription& about, double resume_after)
    : nx_(s.NX),
      ny_(s.NY),
      stations_(stations),
      fields_path_(fields),
      partial_(resume_after < 0.0),
      fields_(partial_ ? netcdf::FieldsFile(fresh_partial(fields), fields_definition(s, about))
                       : netcdf::FieldsFile(fields, fields_definition(s, about), resume_after)),
      station_file_(partial_ ? netcdf::StationFile(fresh_partial(stations_path(fields)),
                                                   station_definition(s, stations, about))
                             : netcdf::StationFile(stations_path(fields),
                                                   station_definition(s, stations, about), resume_after)),
      at_eta_(stations.size()),
      at_u_(stations.size()),
      at_v_(stations.size()),
      forcing_in_time_(!about.forcing_source.empty()),
      flooding_(s.SCHEME == Scheme::flooding),
      msl_(s.MSL),
      dryd_(s.DRYD) {
  if (flooding_) h_ = rows_of(s.H, nx_, ny_), at_status_.resize(stations.size());
  // The buffers of an output, sized before the first.
  const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
  for (std::vector<double>* b : {&eta_, &u_, &v_}) b->resize(cells);
  if (forcing_in_time_)
    for (std::vector<double>* b : {&forcing_.pa, &forcing_.uw, &forcing_.vw}) b->resize(cells);
}

void RunNetcdf::take(const ModelState& s, double t) {
  t_ = t;
  rows_of(s.ETA, nx_, ny_, eta_);
  rows_of(s.U, nx_, ny_, u_);
  rows_of(s.V, nx_, ny_, v_);
  if (forcing_in_time_) {
    rows_of(s.PA, nx_, ny_, forcing_.pa);
    rows_of(s.UW, nx_, ny_, forcing_.uw);
    rows_of(s.VW, nx_, ny_, forcing_.vw);
  }
  for (std::size_t k = 0; k < stations_.size(); ++k) {
    const Station& st = stations_[k];
    at_eta_[k] = s.ETA(st.i, st.j);
    at_u_[k] = s.U(st.i, st.j);
    at_v_[k] = s.V(st.i, st.j);
  }
}

void RunNetcdf::write() {
  check_room();
  if (flooding_) {
    wetting_.eta = flooding_points(h_, eta_, msl_, dryd_, nx_, ny_).eta;
    wetting_.depth.resize(eta_.size());
    for (std::size_t k = 0; k < eta_.size(); ++k)
      wetting_.depth[k] = wetting_.eta[k] == PointStatus::wet ? total_depth(h_[k], msl_, eta_[k]) : 0.0;
  }
  fields_.append(t_, eta_, u_, v_, forcing_in_time_ ? &forcing_ : nullptr, flooding_ ? &wetting_ : nullptr);
  if (flooding_)
    for (std::size_t k = 0; k < stations_.size(); ++k) {
      const Station& st = stations_[k];
      at_status_[k] = wetting_.eta[static_cast<std::size_t>(st.j - 1) * nx_ + (st.i - 1)];
    }
  station_file_.append(t_, at_eta_, at_u_, at_v_, flooding_ ? &at_status_ : nullptr);
  if (partial_) publish();
}

void RunNetcdf::check_room() const {
  // An output's values, twice over for the library's chunks and metadata,
  // and a margin: a write that the disk cannot take may leave a record torn.
  const double values =
      static_cast<double>(nx_) * ny_ * (3.0 + (forcing_in_time_ ? 3.0 : 0.0) + (flooding_ ? 1.0 : 0.0)) +
      3.0 * stations_.size();
  const double needed = 2.0 * 8.0 * values + 65536.0;
  const fs::path folder = fields_path_.has_parent_path() ? fields_path_.parent_path() : fs::path(".");
  struct statvfs v {};
  if (::statvfs(folder.c_str(), &v) != 0) return;
  const double free = static_cast<double>(v.f_bavail) * static_cast<double>(v.f_frsize);
  if (free < needed)
    throw FatalError("netCDF: " + fields_path_.string() + ": " + std::strerror(ENOSPC) +
                     " for the next output (" + std::to_string(static_cast<long long>(needed)) +
                     " bytes needed, " + std::to_string(static_cast<long long>(free)) +
                     " free); the files hold the outputs so far");
}

void RunNetcdf::publish() {
  // The station file first: killed in between, the run leaves its new
  // station file of one output beside the fields file of the earlier run.
  const fs::path stations = stations_path(fields_path_);
  for (const fs::path& to : {stations, fields_path_}) {
    std::error_code ec;
    fs::rename(partial_path(to), to, ec);
    if (ec) throw FatalError("netCDF: " + partial_path(to).string() + ": " + ec.message());
  }
  fields_.renamed(fields_path_);
  station_file_.renamed(stations);
  partial_ = false;
}

void RunNetcdf::close(const Maxima* maxima, double end) {
  if (maxima != nullptr) {
    netcdf::StepMaxima m;
    m.zeta = maxima->zeta();
    m.time = maxima->time();
    m.speed = maxima->speed();
    m.end = end;
    if (flooding_) {
      m.depth = maxima->depth();
      m.first_wetting = maxima->first_wetting();
      const std::vector<PointStatus> computed = computed_points_without_depths(nx_, ny_).eta;
      const auto within = [&](const std::vector<bool>& wet) {
        std::vector<PointStatus> p(computed.size());
        for (std::size_t k = 0; k < p.size(); ++k)
          p[k] = computed[k] == PointStatus::not_computed ? PointStatus::not_computed
                 : wet[k]                                 ? PointStatus::wet
                                                          : PointStatus::dry;
        return p;
      };
      m.reached = within(maxima->ever_wet());
      m.wetted = within(maxima->wetted());
    }
    fields_.close(&m);
  } else {
    fields_.close();
  }
  station_file_.close();
  if (partial_) publish();
}

namespace {

// The run's name: its configuration file's, or the folder's for a file
// named run.toml.
std::string run_name(const fs::path& config) {
  const fs::path folder = fs::absolute(config).lexically_normal().parent_path();
  return config.stem() == "run" && !folder.filename().empty() ? folder.filename().string()
                                                              : config.stem().string();
}

// What the files say about the run of c; in_time: the forcing varies in time.
RunDescription describe(const RunConfig& c, bool in_time, std::vector<netcdf::TrackPosition> track_points) {
  RunDescription d;
  d.title = "Storm surge run " + run_name(c.origin.file);
  d.history = "surge " + c.origin.file.string();
  std::string start = c.time.start.iso();  // YYYY-MM-DDTHH:MM:SSZ
  start[10] = ' ';
  start.pop_back();
  d.time_units = "seconds since " + start;
  const double interval = c.output.interval_minutes * 60.0;
  d.whole_seconds = interval == std::floor(interval);
  char every[160];
  std::snprintf(every, sizeof every,
                "the model starts at rest at time 0; output every %g minutes, at the end of the step",
                c.output.interval_minutes);
  d.time_comment = every;
  if (in_time) {
    const bool track = c.forcing.source == ForcingKind::track;
    d.forcing_source = (track ? c.forcing.track : c.forcing.netcdf).filename().string();
    char from[200];
    std::snprintf(
        from, sizeof from,
        "%s, evaluated every %g minutes and linear in time between; the value of the step that ends "
        "at the output time",
        track ? "a Holland vortex moving along the best track"
              : "the gridded file, bilinear at the cell centres",
        c.forcing.update_minutes);
    d.forcing_comment = from;
  }
  char pressure[320];
  std::snprintf(pressure, sizeof pressure,
                "%s%s. The open boundaries take the inverse-barometer level (%g Pa - p) / "
                "10055.25 m, measured from %g Pa",
                in_time ? d.forcing_comment.c_str() : "constant for the run",
                c.time.ramp_hours > 0 ? ", its departure from the reference brought in over the ramp" : "",
                c.forcing.reference_pressure, c.forcing.reference_pressure);
  d.pressure_comment = pressure;
  if (c.forcing.wind == WindChoice::files) {
    d.wind_comment = std::string(in_time ? d.forcing_comment : "the file wind at the cell centre") +
                     "; the surface stress follows it for the whole run" +
                     (c.time.ramp_hours > 0 ? ", brought in over the ramp" : "");
  }
  d.maxima = c.output.maxima;
  const ForcingKind k = c.forcing.source;
  const bool from_track = k == ForcingKind::track;
  d.choices = {
      {"wind", c.forcing.wind == WindChoice::files ? "files" : "uniform"},
      {"forcing_source", k == ForcingKind::files ? "files"
                         : from_track            ? "track"
                                                 : "netcdf"},
      {"forcing_file", k == ForcingKind::files ? c.forcing.pressure.filename().string() + " " +
                                                     c.forcing.uwind.filename().string() + " " +
                                                     c.forcing.vwind.filename().string()
                       : from_track ? c.forcing.track.filename().string()
                                    : c.forcing.netcdf.filename().string()},
      {"scheme", c.physics.scheme == Scheme::flooding ? "flooding" : "fixed"},
  };
  d.track = std::move(track_points);
  return d;
}

// The files, and the maxima of every step when they are to hold them.
class NetcdfOutput final : public RunOutput {
 public:
  NetcdfOutput(const RunConfig& c, const ModelState& s, const std::vector<Station>& stations,
               bool forcing_in_time, std::vector<netcdf::TrackPosition> track, double resume_after)
      : files_(c.output.netcdf, s, stations, describe(c, forcing_in_time, std::move(track)), resume_after),
        last_step_(resume_after < 0.0 ? 0.0 : resume_after) {
    if (c.output.maxima) maxima_ = std::make_unique<Maxima>(s);
  }

  void after_step(const ModelState& s, double t) override {
    if (maxima_) maxima_->update(s, t);
    last_step_ = t;
  }
  void take(const ModelState& s, double t) override { files_.take(s, t); }
  void write() override { files_.write(); }
  void close() override { files_.close(maxima_.get(), last_step_); }
  bool wants_orderly_stop() const override { return true; }
  Maxima* maxima() override { return maxima_.get(); }

 private:
  RunNetcdf files_;
  std::unique_ptr<Maxima> maxima_;
  double last_step_ = 0;
};

}  // namespace

void check_netcdf_output(const RunConfig& c) {
  const fs::path& p = c.output.netcdf;
  if (p.empty()) return;
  for (const fs::path& f : {p, RunNetcdf::stations_path(p)})
    if (const std::string why = output_path_fault(f); !why.empty()) refuse(c.origin, "output.netcdf", why);
}

std::unique_ptr<RunOutput> open_netcdf_output(const RunConfig& c, const ModelState& s,
                                              const std::vector<Station>& stations, bool forcing_in_time,
                                              std::vector<netcdf::TrackPosition> track, double resume_after) {
  return std::make_unique<NetcdfOutput>(c, s, stations, forcing_in_time, std::move(track), resume_after);
}

}  // namespace surge
