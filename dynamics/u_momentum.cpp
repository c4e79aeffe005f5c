#include "dynamics/phases.hpp"

namespace surge {

void u_momentum(ModelState&, FrictionAlarm&) {}

}  // namespace surge
