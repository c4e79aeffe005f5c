#pragma once

#include <filesystem>
#include <string>

#include "core/model_state.hpp"
#include "input/input_file.hpp"

namespace surge {

// Opens the grid file name (unit 60) in dir, or in the working directory
// when dir is empty, reads NX*NY statements of I, J, LON, LAT, DX, DY, H into
// the state, checks the cell sizes the scheme divides by, and returns the
// file, which the run keeps open until it ends.
InputFile read_grid(ModelState& s, const std::filesystem::path& dir = {},
                    const std::string& name = "Bathymetry.dat");

// Reads NX*NY grid statements from f. Each stores its five reals at the (I,J)
// it names; I and J carry over from one statement to the next, so a null
// index keeps the previous one. The index check comes with the first real
// value stored.
void read_grid_statements(ModelState& s, InputFile& f);

// Stops the run unless every cell size the scheme divides by is above zero:
// DX at I = 1..NX-2, J = 2..NY-2 and DY at I = 2..NX-2, J = 1..NY-2. The
// sea-level update and both momentum equations divide by the sizes of the
// cells I = 2..NX-2, J = 2..NY-2 they update; the vorticity reaches one cell
// further, to DX(I-1,J) and DY(I,J-1). DX of row 1 and DY of column 1 are
// never divided by. The report names the first cell in reading order with
// such a size and the grid file f.
void check_cell_sizes(const ModelState& s, const InputFile& f);

// The names of the three forcing files.
struct ForcingFiles {
  std::string pressure = "pressure.dat";
  std::string uwind = "Uwind.dat";
  std::string vwind = "Vwind.dat";
};

// Opens the pressure, x wind and y wind files (units 20, 21, 22) in dir, or
// in the working directory when dir is empty, all three before the first
// read, reads PA, UW, VW in step, one value from each in turn, and closes
// them in order.
void read_forcing(ModelState& s, const std::filesystem::path& dir = {}, const ForcingFiles& names = {});

// Reads NX*NY single-value statements from each file in step into PA, UW,
// VW, row by row from the south, west to east within a row.
void read_forcing_values(ModelState& s, InputFile& pa, InputFile& uw, InputFile& vw);

}  // namespace surge
