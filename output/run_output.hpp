#pragma once

#include <filesystem>
#include <vector>

#include "core/model_state.hpp"
#include "core/run_config.hpp"
#include "output/console.hpp"
#include "output/maxima.hpp"
#include "output/snapshot.hpp"
#include "output/station_files.hpp"

namespace surge {

// A writer of a run's outputs. The runner holds a list of them, opened at
// start-up, and hands each the state at the end of every step and of every
// output step, t seconds of model time into the run. An output step comes
// in two halves: take() on the loop's thread, with the state, and write()
// after it, on the writer's thread of a configured run (OutputWriter) while
// the loop goes on, so write() sees only what take() kept.
class RunOutput {
 public:
  virtual ~RunOutput() = default;

  // Takes in the state at the end of every step.
  virtual void after_step(const ModelState&, double) {}
  // Takes what the output of an output step needs from the state, into
  // buffers of its own; what goes to the console goes there now, so that the
  // console keeps the loop's order.
  virtual void take(const ModelState& s, double t) = 0;
  // Writes what take() kept.
  virtual void write() {}
  // Ends the run's output; the files hold everything written. A writer that
  // is destroyed without it (a run that ends in an error) leaves its files as
  // written so far.
  virtual void close() {}
  // True when a file cut off in the middle of a write would be unreadable:
  // a stop signal then ends the run after the step under way, with close().
  virtual bool wants_orderly_stop() const { return false; }
  // The envelope of every step the output keeps, if any (a checkpoint
  // carries it).
  virtual Maxima* maxima() { return nullptr; }
};

// The text files: the two station files, open for the whole run (each line
// is in its file as soon as it is written), and a snapshot file per output,
// its name echoed on the console.
class TextOutput final : public RunOutput {
 public:
  // Opens the station files in dir (the working directory when empty) with
  // their header lines, for the steps and outputs of s. With kept_outputs
  // (not negative), a run continued from a checkpoint: the station files an
  // earlier run left keep their header and that many outputs, and grow from
  // there.
  TextOutput(const ModelState& s, Console& console, std::vector<Station> stations,
             const std::filesystem::path& dir = {}, std::int32_t kept_outputs = -1);

  // The station lines, then the snapshot file opened, its name echoed and
  // its values copied: a snapshot that cannot be opened leaves the station
  // lines of its output, as the fixed program does.
  void take(const ModelState& s, double t) override;
  // The snapshot's records.
  void write() override;

 private:
  Console& console_;
  std::filesystem::path dir_;
  StationFiles stations_;
  SnapshotWriter snapshots_;
};

}  // namespace surge
