#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/model_state.hpp"
#include "core/run_config.hpp"
#include "output/maxima.hpp"
#include "output/netcdf_writer.hpp"

namespace surge {

// What a run's NetCDF files say about it beyond the fields.
struct RunDescription {
  std::string title, history;
  std::string time_units;        // "seconds since ..."
  bool whole_seconds = true;     // every output time is a whole number of seconds
  std::string time_comment;      // when the outputs are
  std::string pressure_comment;  // what the run does with the forcing;
  std::string wind_comment;      // empty: what the fixed program does
  std::string forcing_source;    // forcing that varies in time: its file; empty: constant
  std::string forcing_comment;   // and how it is evaluated
  bool maxima = false;           // close() is given the maxima of every step
  // What the run chose (global attributes: wind, forcing, scheme).
  std::vector<std::pair<std::string, std::string>> choices;
  std::vector<netcdf::TrackPosition> track;  // the best track, when the forcing is one
};

// The NetCDF files a run writes as it goes: the fields file (CF, SGRID) and,
// beside it, the station file stations_path(fields). Each output appends
// the elevation and velocities of the whole grid and the station values, so
// an interrupted run leaves readable files of the outputs so far. Values are
// the model's doubles; the statuses of the points come from the depths.
class RunNetcdf {
 public:
  // Creates both files under their partial names (netcdf_output.hpp) with
  // the grid, depths and forcing of s, as they stand before step 1; forcing
  // that varies in time is written with every output instead. The first
  // whole output (or the close) gives them their names, replacing the files
  // of an earlier run: a run killed at any moment leaves the earlier files or
  // readable new ones.
  //
  // With resume_after (seconds, not negative), a run continued from a
  // checkpoint at that time: the files the run left under their names are
  // opened for writing instead, to go on after their outputs up to then.
  RunNetcdf(const std::filesystem::path& fields, const ModelState& s, const std::vector<Station>& stations,
            const RunDescription& about, double resume_after = -1.0);

  // "DIR/NAME_stations.nc" beside "DIR/NAME.nc".
  static std::filesystem::path stations_path(const std::filesystem::path& fields);

  // Appends the output of s at t seconds since model time zero: take(),
  // then write().
  void append(const ModelState& s, double t) {
    take(s, t);
    write();
  }
  // Copies the values of that output from s, into buffers sized once.
  void take(const ModelState& s, double t);
  // Writes the output taken last; s may have changed since.
  void write();

  // Writes the maxima (of every step up to model time end when given, else
  // of the outputs) and closes both files.
  void close(const Maxima* maxima, double end = 0);

 private:
  // Renames both files from their partial names.
  void publish();
  // Refuses an output the file system has no room for, before it is begun.
  void check_room() const;

  int nx_, ny_;
  std::vector<Station> stations_;
  std::filesystem::path fields_path_;
  bool partial_ = true;  // still under the partial names
  netcdf::FieldsFile fields_;
  netcdf::StationFile station_file_;
  double t_ = 0;                                            // of the output taken
  std::vector<double> eta_, u_, v_, at_eta_, at_u_, at_v_;  // kept from output to output
  bool forcing_in_time_ = false;
  netcdf::Forcing forcing_;  // its fields at the output under way
  // A flooding run: the still-water depths, the wetting at the output under
  // way and the statuses of the station cells then.
  bool flooding_ = false;
  std::vector<double> h_;
  netcdf::Wetting wetting_;
  std::vector<PointStatus> at_status_;
  double msl_, dryd_;
};

}  // namespace surge
