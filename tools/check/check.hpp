#pragma once

// surge-check: what a modeller wants to know about a case before a run, read
// with the model's own readers.

#include <filesystem>
#include <string>
#include <vector>

namespace surge::check {

struct Finding {
  enum Kind { note, warning, error } kind;  // error: the run would stop or be ruined
  std::string text;
};

// The fixed program's case: reads the four input files in dir as `surge`
// without arguments reads them and checks them. Never creates or changes a
// file.
std::vector<Finding> check_case(const std::filesystem::path& dir);

// A configured run: reads the configuration file with the model's reader,
// then its grid, forcing and stations as `surge FILE` does, and makes the
// model's own checks of them (the step that step_seconds = "auto" takes or
// would take, the step against the gravity-wave limit,
// pressures in Pa, the track or gridded file against the grid and the run's
// time span, the stations on wet cells). A refused configuration ends the
// check; after the grid is read each check is made even when one before it
// refused. Never creates or changes a file.
std::vector<Finding> check_run(const std::filesystem::path& file);

// Whether surge-check takes target for a configuration file: anything but a
// folder that exists as a file or ends in ".toml".
bool is_configuration(const std::filesystem::path& target);

}  // namespace surge::check
