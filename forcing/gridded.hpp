#pragma once

// Gridded atmospheric forcing from a NetCDF file: mean-sea-level pressure
// and the 10 m wind on (time, latitude, longitude) or on the model's own
// cells (time, eta_center, xi_center), bilinear in space to the cell centres
// and linear in time.
//
// The variables are found by standard_name (air_pressure_at_mean_sea_level;
// eastward_wind or x_wind; northward_wind or y_wind) or else by the names
// msl, u10 and v10. Units are read from the file (Pa or hPa; m s-1),
// scale_factor and add_offset unpack, _FillValue and missing_value mark
// missing values, and the time coordinate is decoded by its CF units and
// calendar. Latitudes may run either way and longitudes may be given in
// -180..180 or 0..360; a global longitude axis wraps around.

#include <filesystem>
#include <vector>

#include "forcing/forcing.hpp"

namespace surge {

class GriddedForcing final : public ForcingSource {
 public:
  // Reads the records of `file` that the run needs. Throws FatalError, with
  // the file and the variable, when a variable is missing, its units or
  // dimensions are not understood, the file does not cover the run's time
  // span or every cell centre of s, or a missing value would be used.
  GriddedForcing(const std::filesystem::path& file, const RunWindow& run, const ModelState& s);

  void evaluate(double t, const ModelState& s, Field& pa, Field& uw, Field& vw) const override;
  // True when all the records read are the same.
  bool steady() const override { return steady_; }

  // Where a cell centre falls among the values of one record: the offsets of
  // the four values around it (k10 is next to k00 along the longitudes, k01
  // along the latitudes) and the weights of the second of each pair. A
  // centre on a node's longitude or latitude uses that node alone, so a
  // file whose nodes are the cell centres gives its values exactly.
  struct Corners {
    std::size_t k00, k10, k01, k11;
    double wx, wy;
  };

 private:
  double at_cell(const std::vector<double>& data, std::size_t record, const Corners& c) const;

  RunWindow run_;
  int nx_ = 0, ny_ = 0;
  std::vector<Corners> cells_;  // row by row from the south, west to east
  std::vector<double> times_;   // of the records read, seconds since 1970
  std::size_t record_size_ = 0;
  std::vector<double> data_[3];  // PA (Pa), UW, VW (m/s): record after record
  bool steady_ = false;
};

}  // namespace surge
