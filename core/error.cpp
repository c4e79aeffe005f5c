#include "core/error.hpp"

namespace surge {

std::string file_error_text(const std::string& what, int unit, const std::string& name) {
  return what + ", unit " + std::to_string(unit) + ", file " + name;
}

}  // namespace surge
