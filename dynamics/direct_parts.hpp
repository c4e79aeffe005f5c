#pragma once

#include "core/model_state.hpp"

// The parts of the phases that run point by point exactly as the scheme
// writes them: too few points, or too much order between them, for the
// vector sweeps to pay. The tests' reference scheme uses them as well.
namespace surge {

// Both passes of the wind stress; true when the pass started from the
// uniform wind.
bool wind_stress_passes(ModelState& s);

// The incoming-wave form of the sea level at open-boundary cell (I,J) of
// side 0 south, 1 north, 2 west, 3 east, reading its inward neighbour as the
// in-place sweep has left it.
void incoming_wave(ModelState& s, int I, int J, int side);

// The zero-gradient copies of UNEW and VNEW onto the edges.
void u_edge_copies(ModelState& s);
void v_edge_copies(ModelState& s);

// Both passes of the eddy viscosity, one corner at a time.
void eddy_viscosity_by_point(ModelState& s);

}  // namespace surge
