#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/run_config.hpp"

namespace surge {

// Reads the stations file of the configuration (output.stations), a CSV of
// one station a line: "name,lon,lat" (degrees) or "name,i,j" (a cell, both
// written as integers). Blank lines and lines starting with '#' are skipped,
// and so is a first line starting with "name". Names are one word of
// printable characters, each used once. A file that cannot be read or holds
// anything else is refused with a ConfigError naming the key, the file and
// its line.
std::vector<StationRequest> read_station_list(const RunConfig& c);

// The same for the text of such a file.
std::vector<StationRequest> parse_station_list(std::string_view text, const RunConfig& c);

}  // namespace surge
