#include "input/readers.hpp"

#include <cstdio>

#include "core/constants.hpp"

namespace surge {

void read_grid_statements(ModelState& s, InputFile& f) {
  std::int32_t i = 0, j = 0;
  Field* const reals[] = {&s.LON, &s.LAT, &s.DX, &s.DY, &s.H};
  for (int l = 1; l <= s.NY; ++l) {
    for (int k = 1; k <= s.NX; ++k) {
      f.begin_statement();
      f.read(i);
      f.read(j);
      // Any index up to grid_index_limit is accepted; the values of a
      // cell beyond NX by NY are stored nowhere, since nothing would read
      // them.
      for (Field* field : reals) {
        double v;
        if (!f.read(v)) continue;
        check_grid_index(i, j, s.NX, s.NY);
        if (i <= s.NX && j <= s.NY) (*field)(i, j) = v;
      }
    }
  }
}

void check_cell_sizes(const ModelState& s, const InputFile& f) {
  for (int j = 1; j <= s.NY - 2; ++j) {
    for (int i = 1; i <= s.NX - 2; ++i) {
      const double dx = s.DX(i, j), dy = s.DY(i, j);
      const bool dx_divides = j >= 2, dy_divides = i >= 2;
      if ((!dx_divides || dx > 0.0) && (!dy_divides || dy > 0.0)) continue;
      char what[160];
      std::snprintf(what, sizeof what, "cell size not above zero at I = %d, J = %d (DX = %g, DY = %g)", i, j,
                    dx, dy);
      f.report(what);
    }
  }
}

InputFile read_grid(ModelState& s, const std::filesystem::path& dir, const std::string& name) {
  InputFile f = InputFile::open(name, UNIT_GRID, dir);
  read_grid_statements(s, f);
  check_cell_sizes(s, f);
  return f;
}

void read_forcing_values(ModelState& s, InputFile& pa, InputFile& uw, InputFile& vw) {
  const auto read_one = [](InputFile& f, double& cell) {
    f.begin_statement();
    f.read(cell);
  };
  for (int l = 1; l <= s.NY; ++l) {
    for (int k = 1; k <= s.NX; ++k) {
      read_one(pa, s.PA(k, l));
      read_one(uw, s.UW(k, l));
      read_one(vw, s.VW(k, l));
    }
  }
}

void read_forcing(ModelState& s, const std::filesystem::path& dir, const ForcingFiles& names) {
  InputFile pa = InputFile::open(names.pressure, UNIT_PRESSURE, dir);
  InputFile uw = InputFile::open(names.uwind, UNIT_UWIND, dir);
  InputFile vw = InputFile::open(names.vwind, UNIT_VWIND, dir);
  read_forcing_values(s, pa, uw, vw);
  pa.close();
  uw.close();
  vw.close();
}

}  // namespace surge
