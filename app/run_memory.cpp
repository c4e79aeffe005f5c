#include "app/run_memory.hpp"

#include <unistd.h>

#include <cstdio>

#include "core/field.hpp"
#include "core/model_state.hpp"
#include "dynamics/sea_level.hpp"
#include "dynamics/sweep_plan.hpp"
#include "forcing/forcing.hpp"
#include "output/netcdf_output.hpp"
#include "output/snapshot.hpp"

namespace surge {

double run_memory_bytes(const RunConfig& c) {
  const int nx = c.grid.nx, ny = c.grid.ny;
  const FieldShape shape = grid_shape(nx, ny);
  const double field = static_cast<double>(Field::bytes(shape));
  const double cells = static_cast<double>(nx + 1) * static_cast<double>(ny + 1);
  double bytes = (ModelState::FIELD_COUNT + 1) * field + static_cast<double>(sweep_plan_bytes(shape, nx, ny));
  if (c.physics.scheme == Scheme::flooding) bytes += static_cast<double>(FloodingWork::bytes(shape));
  if (c.forcing.source != ForcingKind::files) bytes += static_cast<double>(ForcingLevels::bytes(shape));
  if (c.output.text) bytes += SnapshotWriter::BYTES_PER_CELL * cells;
  if (!c.output.netcdf.empty()) bytes += NETCDF_VALUES_PER_CELL * cells * sizeof(double);
  if (!c.output.checkpoint.empty() || !c.initial.netcdf.empty())
    bytes += ModelState::FIELD_COUNT * cells * sizeof(double);  // a subset of them, copied
  return bytes;
}

double machine_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<double>(pages) * static_cast<double>(size) : 0.0;
}

std::string memory_refusal(const RunConfig& c, double needed, double machine) {
  if (machine <= 0.0 || needed <= machine) return "";
  char what[200];
  std::snprintf(what, sizeof what,
                "a grid of %d x %d cells needs about %.1f GB of memory, more than the machine's %.1f GB",
                c.grid.nx, c.grid.ny, needed / 1e9, machine / 1e9);
  return what;
}

void check_run_memory(const RunConfig& c) {
  const std::string why = memory_refusal(c, run_memory_bytes(c), machine_memory_bytes());
  if (!why.empty()) refuse(c.origin, "grid.nx", why);
}

}  // namespace surge
