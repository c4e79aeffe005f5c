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

// Reads the four input files of the case in dir and checks them. Never
// creates or changes a file.
std::vector<Finding> check_case(const std::filesystem::path& dir);

}  // namespace surge::check
