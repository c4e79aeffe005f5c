#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "core/model_state.hpp"
#include "core/run_config.hpp"
#include "output/netcdf_writer.hpp"
#include "output/run_output.hpp"

namespace surge {

// The NetCDF output of a configured run (output/run_netcdf.hpp): the fields
// file and the station file, appended at every output, with the maxima of
// every step when the configuration asks for them, written at the close.
// Without netCDF-C the build has none and refuses a configuration that asks
// for it.

// The doubles per cell the NetCDF output of a run keeps at most: the
// elevation and velocities of an output, the forcing that varies in time, the
// maxima of every step and their times, a flooding run's depths, and the
// arrays of the maxima when the files are closed.
inline constexpr int NETCDF_VALUES_PER_CELL = 24;

// "DIR/NAME_stations.nc", the station file beside the fields file "DIR/NAME.nc".
std::filesystem::path netcdf_stations_path(const std::filesystem::path& fields);
// The name a file is written under until it holds its first whole record.
std::filesystem::path partial_path(const std::filesystem::path& file);
// The fields file, the station file and their partial names.
std::vector<std::filesystem::path> netcdf_output_paths(const std::filesystem::path& fields);

// Refuses output.netcdf unless each of the two files is a new name in an
// existing folder or replaces a regular file; called before any output file
// is opened.
void check_netcdf_output(const RunConfig& c);

// Creates both files for the run of s at the stations, as it stands before
// step 1; forcing_in_time: the forcing varies in time and is written with
// every output; track: the points of the best track the forcing follows;
// resume_after (seconds, not negative): the run goes on from a checkpoint at
// that time in the files an earlier run left (RunNetcdf).
std::unique_ptr<RunOutput> open_netcdf_output(const RunConfig& c, const ModelState& s,
                                              const std::vector<Station>& stations, bool forcing_in_time,
                                              std::vector<netcdf::TrackPosition> track = {},
                                              double resume_after = -1.0);

}  // namespace surge
