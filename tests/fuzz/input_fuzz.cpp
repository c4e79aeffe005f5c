// libFuzzer target for the input reader: arbitrary bytes as the grid file,
// as the three forcing files, or as statements of mixed integer and real
// variables, read both from the text held whole and from a pipe in small
// blocks. The first byte picks the mode (and the variable pattern).
// Reports are expected; crashes, hangs, out-of-bounds accesses and
// non-finite values are not.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

// Reads up to 256 statements of the pattern's variables and returns the
// values read, then the fault that ended the reading, if any.
std::vector<double> read_mixed(surge::ListReader r, std::uint8_t pattern) {
  std::vector<double> out;
  const int per_statement = 1 + (pattern >> 5);
  try {
    for (int n = 0; n < 256; ++n) {
      r.begin_statement();
      for (int k = 0; k < per_statement; ++k) {
        if ((pattern >> (k % 5)) & 1) {
          std::int32_t v = 0;
          out.push_back(r.read(v) ? v : -0.5);
        } else {
          double v = 0.0;
          if (r.read(v) && !std::isfinite(v)) __builtin_trap();
          out.push_back(v);
        }
      }
    }
  } catch (const surge::ReadFailure& e) {
    out.push_back(1000.0 + static_cast<double>(e.fault));
  }
  return out;
}

// The text held whole and the text read from a pipe in small blocks must
// give the same values and the same fault.
void read_mixed_both_ways(const std::string& text, std::uint8_t pattern) {
  const std::vector<double> whole = read_mixed(surge::ListReader(text), pattern);
  int fds[2];
  if (pipe(fds) != 0) return;
  // The text fits into the pipe: inputs are shorter than its capacity.
  const bool written = write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fds[1]);
  if (written) {
    const std::size_t block = 1 + text.size() % 13;
    const std::vector<double> streamed = read_mixed(surge::ListReader(fds[0], block), pattern);
    if (whole.size() != streamed.size() ||
        std::memcmp(whole.data(), streamed.data(), whole.size() * sizeof(double)) != 0)
      __builtin_trap();
  }
  close(fds[0]);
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
        read_mixed_both_ways(text, static_cast<std::uint8_t>(mode / 3));
    }
  } catch (const surge::FatalError&) {
  } catch (const surge::ReadFailure&) {
  }
  return 0;
}
