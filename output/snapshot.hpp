#pragma once

#include "core/model_state.hpp"
#include "output/console.hpp"

namespace surge {

// Writes "Horizontal_fields_" + HH + ".dat" (unit 983): opened, its name
// echoed on the console, NX*NY records rows south to north, closed.
void write_snapshot(const ModelState& s, Console& console);

}  // namespace surge
