#include "input/readers.hpp"

namespace surge {

InputFile InputFile::open(const std::string&, int) { return {}; }

InputFile read_grid(ModelState&) { return {}; }

void read_forcing(ModelState&) {}

}  // namespace surge
