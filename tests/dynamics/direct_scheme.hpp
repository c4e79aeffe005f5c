#pragma once

#include "basin.hpp"
#include "core/friction_alarm.hpp"
#include "core/model_state.hpp"

// The phases of a step as direct transcriptions of the scheme, the reference
// the model's phases must match bit for bit.
namespace surge::testing::direct {

void wind_stress(ModelState& s);
void sea_level(ModelState& s);
void u_momentum(ModelState& s, FrictionAlarm& alarm);
void v_momentum(ModelState& s);
void eddy_viscosity(ModelState& s);

extern const Scheme DIRECT;

}  // namespace surge::testing::direct
