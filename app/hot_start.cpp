#include "app/hot_start.hpp"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "core/clock.hpp"
#include "core/error.hpp"

namespace surge {

namespace {

std::string value_of(const std::map<std::string, std::string>& settings, const std::string& key) {
  const auto it = settings.find(key);
  return it == settings.end() ? "its default" : it->second;
}

std::string number(double v) {
  char t[40];
  std::snprintf(t, sizeof t, "%.10g", v);
  return t;
}

}  // namespace

bool may_differ_in_hot_start(const std::string& key) {
  return key == "time.hours" || key == "output.checkpoint" || key == "output.checkpoint_hours" ||
         key.rfind("initial.", 0) == 0;
}

std::optional<Checkpoint> read_hot_start(const RunConfig& c, const ModelState& s) {
  const std::filesystem::path path = c.resolve(c.initial.netcdf);
  std::optional<Checkpoint> cp;
  try {
    cp = read_checkpoint(path);
  } catch (const FatalError& e) {
    refuse(c.origin, "initial.netcdf", e.what());
  }
  if (!cp) return cp;
  const std::string name = path.filename().string();
  std::set<std::string> keys;
  for (const auto& m : {cp->settings, c.origin.values})
    for (const auto& kv : m) keys.insert(kv.first);
  for (const std::string& key : keys)
    if (!may_differ_in_hot_start(key) && value_of(cp->settings, key) != value_of(c.origin.values, key))
      refuse(c.origin, key,
             "the checkpoint " + name + " is of a run with " + key + " = " + value_of(cp->settings, key) +
                 ", not " + value_of(c.origin.values, key) +
                 ": a hot start goes on with the same configuration");
  if (cp->nx != s.NX || cp->ny != s.NY)
    refuse(c.origin, "grid.file",
           "the checkpoint " + name + " is of a grid of " + std::to_string(cp->nx) + " x " +
               std::to_string(cp->ny) + " cells, the grid is " + std::to_string(s.NX) + " x " +
               std::to_string(s.NY));
  const Checkpoint here = make_checkpoint(s, {}, nullptr);
  for (std::size_t k = 0; k < CHECKPOINT_GRID_FIELDS; ++k)
    if (here.fields[k].second != cp->fields[k].second)
      refuse(c.origin, "grid.file",
             "the checkpoint " + name + " is of another grid: its " + here.fields[k].first +
                 " differs from the grid file's");
  // The same step_seconds = "auto" takes another step when the intervals
  // it divides have changed (checkpoint_hours).
  if (cp->nstep > 0 && std::fabs(cp->seconds - model_seconds(s, cp->nstep)) > 1e-6)
    refuse(c.origin, "time.step_seconds",
           "the checkpoint " + name + " is of a run with a step of " + number(cp->seconds / cp->nstep) +
               " s, not " + number(s.DT) + " s: a hot start goes on with the same step");
  if (cp->nstep >= s.NSTEPS)
    refuse(c.origin, "time.hours",
           "the checkpoint " + name + " is at " + number(cp->seconds / 3600.0) + " h, the run ends at " +
               number(c.time.hours) + " h: nothing to go on with");
  return cp;
}

void save_checkpoint(const RunConfig& c, const ModelState& s,
                     const std::vector<std::unique_ptr<RunOutput>>& outputs) {
  if (c.output.checkpoint.empty()) return;
  const Maxima* maxima = nullptr;
  for (const auto& out : outputs)
    if (out->maxima() != nullptr) maxima = out->maxima();
  write_checkpoint(c.output.checkpoint, make_checkpoint(s, c.origin.values, maxima));
}

}  // namespace surge
