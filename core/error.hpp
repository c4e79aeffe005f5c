#pragma once

#include <stdexcept>
#include <string>

namespace surge {

// The one fatal error of a run. It carries the whole report text (what
// happened, and for file errors the unit and the file); app/ prints it on
// standard error and ends the program with a non-zero status.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "<what>, unit <unit>, file <name>", the form of every file error report.
std::string file_error_text(const std::string& what, int unit, const std::string& name);

}  // namespace surge
