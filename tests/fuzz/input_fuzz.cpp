// libFuzzer target for the input reader: arbitrary bytes as the grid file,
// as the three forcing files, or as statements of mixed integer and real
// variables. The first byte picks the mode (and the variable pattern).
// Reports are expected; crashes, hangs, out-of-bounds accesses and
// non-finite values are not.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/constants.hpp"
#include "core/error.hpp"
#include "input/readers.hpp"

namespace {

surge::ModelState& state() {
  static surge::ModelState* s = [] {
    auto* p = new surge::ModelState;  // 48 MB, kept for the whole session
    surge::set_configuration(*p);
    return p;
  }();
  return *s;
}

void read_mixed(const std::string& text, std::uint8_t pattern) {
  surge::ListReader r(text);
  const int per_statement = 1 + (pattern >> 5);
  for (int n = 0; n < 256; ++n) {
    r.begin_statement();
    for (int k = 0; k < per_statement; ++k) {
      if ((pattern >> (k % 5)) & 1) {
        std::int32_t v = 0;
        r.read(v);
      } else {
        double v = 0.0;
        if (r.read(v) && !std::isfinite(v)) __builtin_trap();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  surge::ModelState& s = state();
  try {
    switch (mode % 3) {
      case 0: {
        surge::InputFile f = surge::InputFile::from_text(text, surge::UNIT_GRID, "Bathymetry.dat");
        surge::read_grid_statements(s, f);
        surge::check_cell_sizes(s, f);
        break;
      }
      case 1: {
        surge::InputFile pa = surge::InputFile::from_text(text, surge::UNIT_PRESSURE, "pressure.dat");
        surge::InputFile uw = surge::InputFile::from_text(text, surge::UNIT_UWIND, "Uwind.dat");
        surge::InputFile vw = surge::InputFile::from_text(text, surge::UNIT_VWIND, "Vwind.dat");
        surge::read_forcing_values(s, pa, uw, vw);
        break;
      }
      default:
        read_mixed(text, static_cast<std::uint8_t>(mode / 3));
    }
  } catch (const surge::FatalError&) {
  } catch (const surge::ReadFailure&) {
  }
  return 0;
}
