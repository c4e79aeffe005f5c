#include "dynamics/phases.hpp"

namespace surge {

void eddy_viscosity(ModelState&) {}

}  // namespace surge
