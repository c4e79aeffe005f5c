#include "dynamics/phases.hpp"

namespace surge {

void v_momentum(ModelState&) {}

}  // namespace surge
