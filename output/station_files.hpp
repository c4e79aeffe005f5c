#pragma once

#include "core/model_state.hpp"

namespace surge {

// "Stations_Elevations.dat" (unit 10) and "Stations_Currents.dat" (unit 11):
// open for the whole run, a header line each, then one line each per output
// hour with ETA, U and V at the station point.
class StationFiles {
 public:
  // Opens both files in the working directory and writes their headers.
  void open();
  // Appends the elevation line, then the current line.
  void append(const ModelState& s);
};

}  // namespace surge
