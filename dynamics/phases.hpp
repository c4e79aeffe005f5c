#pragma once

#include "core/friction_alarm.hpp"
#include "core/model_state.hpp"

// The phases of the scheme, one unit each, called by the driver in this order:
// static_fields once at start-up and, once the forcing is read,
// prepare_static_structure; then every step wind_stress, sea_level,
// u_momentum, v_momentum (with the commit of UNEW and VNEW) and
// eddy_viscosity.
namespace surge {

void static_fields(ModelState& s);
// Builds s.statics from the depths, cell sizes, pressure, drag and
// configuration (see StaticStructure). The phases build it on first use if
// it has not been built; it must be built again if any of those change.
void prepare_static_structure(ModelState& s);
void wind_stress(ModelState& s);
void sea_level(ModelState& s);
void u_momentum(ModelState& s, FrictionAlarm& alarm);
void v_momentum(ModelState& s);
void eddy_viscosity(ModelState& s);

}  // namespace surge
