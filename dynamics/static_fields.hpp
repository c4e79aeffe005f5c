#pragma once

#include "core/model_state.hpp"

// Static coefficients and the rest state, once at start-up, over the cells
// I = 1..NX-1, J = 1..NY-1 (column NX and row NY stay 0.0):
//
//   LATR  = (PI · LAT) / 180
//   OMEGA = (PI · 2) / 86400                  with the widened single-precision PI
//   FCOR  = sin(LATR) · (OMEGA · 2)
//   CDB   = q · q, q = KAPPA / (ln(H / Z0) - 1)   where H > 1, else 0
//   AH    = 0
//
// and U = V = ETA = 0 (with UNEW = VNEW = 0) over I = 1..NX, J = 1..NY.
namespace surge {

void static_fields(ModelState& s);

}  // namespace surge
