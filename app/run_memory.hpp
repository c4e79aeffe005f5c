#pragma once

#include <string>

#include "core/run_config.hpp"

// The memory a configured run needs, estimated from its configuration before
// anything is allocated, and the machine's.
namespace surge {

// The bytes the run of c takes at most, roughly: the fields of the state,
// the sweep plan (in the form plan_form gives the grid), the vorticity rows
// of the threaded step (one field in all), the flooding scheme's fluxes,
// the two time levels of forcing that varies in time, the snapshots'
// buffers, the NetCDF output's arrays and a checkpoint's copy of the fields
// (some of the state's: counted as all).
double run_memory_bytes(const RunConfig& c);

// The machine's physical memory, bytes.
double machine_memory_bytes();

// Why a run of c that needs `needed` bytes does not fit into `machine`
// bytes, with both figures; empty when it fits (or the machine's memory is
// not known).
std::string memory_refusal(const RunConfig& c, double needed, double machine);

// Refuses (ConfigError, at grid.nx) a run that needs more than the machine's
// memory.
void check_run_memory(const RunConfig& c);

}  // namespace surge
