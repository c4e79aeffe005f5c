#include "dynamics/phases.hpp"

namespace surge {

void sea_level(ModelState&) {}

}  // namespace surge
