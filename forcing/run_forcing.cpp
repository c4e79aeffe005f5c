#include "forcing/run_forcing.hpp"

#include <filesystem>

#include "forcing/track.hpp"
#if SURGE_HAVE_NETCDF
#include "forcing/gridded.hpp"
#endif

namespace surge {

std::unique_ptr<ForcingSource> open_forcing(const RunConfig& c, const ModelState& s, double duration) {
  const RunWindow window{static_cast<double>(c.time.start.unix_seconds), duration};
  if (c.forcing.source == ForcingKind::track) {
    const std::filesystem::path file = c.resolve(c.forcing.track);
    VortexOptions vortex;
    vortex.model = c.forcing.wind_model;
    vortex.averaging_minutes = c.forcing.wind_averaging_minutes;
    return std::make_unique<TrackForcing>(read_track(file), file.string(), window, vortex);
  }
#if SURGE_HAVE_NETCDF
  return std::make_unique<GriddedForcing>(c.resolve(c.forcing.netcdf), window, s);
#else
  (void)s;
  refuse(c.origin, "forcing.source", "this build of surge reads no NetCDF (netCDF-C was not found)");
#endif
}

std::unique_ptr<ParentLevels> open_parent_levels(const RunConfig& c, const ModelState& s, double duration) {
  if (!c.tide.boundary.empty())
    refuse(c.origin, "boundary.levels",
           "cannot be given with [tide] boundary: the parent's levels already hold the parent's tide");
  if (c.boundary.form == BoundaryForm::incoming)
    refuse(c.origin, "boundary.levels",
           "cannot be given with boundary.form = \"incoming\": a parent's level holds the waves leaving as "
           "well as those coming in; use \"flather\" (the parent's velocity as w_ext) or \"clamped\"");
#if SURGE_HAVE_NETCDF
  const std::filesystem::path file = c.resolve(c.boundary.levels);
  return std::make_unique<ParentLevels>(file, c.origin.where("boundary.levels"),
                                        RunWindow{static_cast<double>(c.time.start.unix_seconds), duration},
                                        s, c.boundary.form == BoundaryForm::flather);
#else
  (void)s, (void)duration;
  refuse(c.origin, "boundary.levels", "this build of surge reads no NetCDF (netCDF-C was not found)");
#endif
}

#if !SURGE_HAVE_NETCDF
// The parent's reader is built only with netCDF-C; without it no ParentLevels
// is ever made (open_parent_levels refuses), and the driver's call links here.
void ParentLevels::set_levels(ModelState&, double) const {}
#endif

}  // namespace surge
