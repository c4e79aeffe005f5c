#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model_state.hpp"
#include "output/console.hpp"
#include "output/output_file.hpp"

namespace surge {

// One snapshot record, I5, I5 and five F9.4, without its CR LF.
inline constexpr int SNAPSHOT_RECORD_WIDTH = 55;

// Writes the record of cell (I,J): I, J, LON, LAT, U, V, ETA.
void put_snapshot_record(char* out, const ModelState& s, int I, int J);
// The first columns of that record, its place (I, J, LON, LAT), and the
// width they take; the rest are the values (U, V, ETA).
inline constexpr int SNAPSHOT_PLACE_WIDTH = 28;
void put_snapshot_place(char* out, const ModelState& s, int I, int J);
void put_snapshot_values(char* out, double u, double v, double eta);

// The names of the snapshot files of a run: "Horizontal_fields_", the
// elapsed time of the output, ".dat". The time is the hour, in as many digits
// as the last output's hour needs and at least two, then "_MM" when the
// outputs are not all on whole hours, "_SS" when not all on whole minutes and
// "_mmm" (milliseconds) when not all on whole seconds. So the names of one
// run never collide and sort in time order, and the fixed program's 25 hourly
// outputs are Horizontal_fields_01.dat to Horizontal_fields_25.dat.
class SnapshotNames {
 public:
  // The fixed program's: hourly outputs of a one-second step over 25 hours.
  SnapshotNames() : SnapshotNames(1.0, 3600, 90000) {}
  // Outputs every output_every steps of step_seconds, up to step last_step.
  SnapshotNames(double step_seconds, std::int32_t output_every, std::int32_t last_step);

  // The name of the output at step n.
  std::string name(std::int32_t n) const;
  // The name of the output at the end of hour `hour` of the run.
  std::string at_hour(std::int32_t hour) const;

 private:
  std::string name_at(std::int64_t milliseconds) const;

  double step_seconds_;
  int hour_digits_;
  int parts_;  // 1: hours; 2: and minutes; 3: and seconds; 4: and milliseconds
};

// Writes the snapshot files. The whole file is built in one buffer, sized
// once, and written with one call. An output step comes in two halves:
// begin() opens the file, echoes its name and copies the values it needs
// from the state; finish() formats and writes them, and may run on another
// thread while the state changes.
class SnapshotWriter {
 public:
  explicit SnapshotWriter(SnapshotNames names = {}) : names_(names) {}
  // For the outputs of the grid of s, which stays as it is: the buffers are
  // sized and the places of the records formatted here, once.
  SnapshotWriter(SnapshotNames names, const ModelState& grid);

  // Writes the snapshot file of the output at step NSTEP (unit 983) in dir,
  // or in the working directory when dir is empty: opened, its name echoed on
  // the console, NX*NY records rows south to north, closed. An older file of
  // that name is replaced completely.
  void write(const ModelState& s, Console& console, const std::filesystem::path& dir = {}) {
    begin(s, console, dir);
    finish();
  }
  // The first half: the file opened, its name echoed, U, V and ETA copied.
  void begin(const ModelState& s, Console& console, const std::filesystem::path& dir = {});
  // The second half: the records written and the file closed.
  void finish();

  // The bytes it keeps per cell: a record with its line end, and the three
  // values copied.
  static constexpr std::size_t BYTES_PER_CELL = SNAPSHOT_RECORD_WIDTH + 2 + 3 * sizeof(double);

 private:
  void lay_out(const ModelState& grid);

  SnapshotNames names_;
  bool fixed_grid_ = false;  // the places in buffer_ stay from output to output
  std::vector<char> buffer_;
  std::vector<double> u_, v_, eta_;  // rows south to north
  OutputFile file_;
};

}  // namespace surge
