#pragma once

#include <functional>
#include <string>

#include "core/error.hpp"

namespace surge::testing {

// The report of the FatalError that f throws, or "(no error)".
inline std::string fatal_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const FatalError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace surge::testing
