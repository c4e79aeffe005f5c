#pragma once

#include "core/model_state.hpp"
#include "input/input_file.hpp"

namespace surge {

// Opens "Bathymetry.dat" in the working directory (unit 60), reads NX*NY
// statements of I, J, LON, LAT, DX, DY, H into the state, checks the cell
// sizes the scheme divides by, and returns the file, which the run keeps open
// until it ends.
InputFile read_grid(ModelState& s);

// Opens "pressure.dat", "Uwind.dat", "Vwind.dat" (units 20, 21, 22), reads
// PA, UW, VW in step, one value from each in turn, and closes them in order.
void read_forcing(ModelState& s);

}  // namespace surge
