#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/model_state.hpp"
#include "output/console.hpp"

namespace surge {

// One snapshot record, I5, I5 and five F9.4, without its CR LF.
inline constexpr int SNAPSHOT_RECORD_WIDTH = 55;

// Writes the record of cell (I,J): I, J, LON, LAT, U, V, ETA.
void put_snapshot_record(char* out, const ModelState& s, int I, int J);

// "Horizontal_fields_" + HH + ".dat".
std::string snapshot_name(const ModelState& s);

// Writes the hourly snapshot files. The whole file is built in one buffer,
// kept from hour to hour so that only the first snapshot allocates, and
// written with one call.
class SnapshotWriter {
 public:
  // Writes the snapshot file of the hour (unit 983) in dir, or in the working
  // directory when dir is empty: opened, its name echoed on the console,
  // NX*NY records rows south to north, closed. An older file of that name is
  // replaced completely.
  void write(const ModelState& s, Console& console, const std::filesystem::path& dir = {});

 private:
  std::vector<char> buffer_;
};

}  // namespace surge
