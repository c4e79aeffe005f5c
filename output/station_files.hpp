#pragma once

#include <filesystem>
#include <string>

#include "core/model_state.hpp"
#include "output/output_file.hpp"

namespace surge {

// The station lines, without their CR LF: ETA as F10.5, and U, V as
// F10.5, 1X, F10.5.
std::string elevation_line(double eta);
std::string current_line(double u, double v);

// "Stations_Elevations.dat" (unit 10) and "Stations_Currents.dat" (unit 11):
// open for the whole run, a header line each, then one line each per output
// hour with ETA, U and V at the station point. Every line is in the file as
// soon as it is written.
class StationFiles {
 public:
  // Opens both files in dir (the working directory when empty), each
  // followed by its header line.
  void open(const std::filesystem::path& dir = {});
  // Appends the elevation line, then the current line.
  void append(const ModelState& s);

 private:
  OutputFile elevations_;
  OutputFile currents_;
};

}  // namespace surge
