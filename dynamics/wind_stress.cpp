#include "dynamics/phases.hpp"

namespace surge {

void wind_stress(ModelState&) {}

}  // namespace surge
