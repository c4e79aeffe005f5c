#include "dynamics/phases.hpp"

namespace surge {

void static_fields(ModelState&) {}

}  // namespace surge
