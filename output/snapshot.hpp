#pragma once

#include <filesystem>
#include <string>

#include "core/model_state.hpp"
#include "output/console.hpp"

namespace surge {

// One snapshot record, I5, I5 and five F9.4, without its CR LF.
inline constexpr int SNAPSHOT_RECORD_WIDTH = 55;

// Writes the record of cell (I,J): I, J, LON, LAT, U, V, ETA.
void put_snapshot_record(char* out, const ModelState& s, int I, int J);

// "Horizontal_fields_" + HH + ".dat".
std::string snapshot_name(const ModelState& s);

// Writes the snapshot file of the hour (unit 983) in dir, or in the working
// directory when dir is empty: opened, its name echoed on the console, NX*NY
// records rows south to north, closed. An older file of that name is
// replaced completely.
void write_snapshot(const ModelState& s, Console& console, const std::filesystem::path& dir = {});

}  // namespace surge
