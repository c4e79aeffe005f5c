#include "output/snapshot.hpp"

#include <string>

namespace surge {

void write_snapshot(const ModelState& s, Console& console) {
  console.line(std::string("Horizontal_fields_") + s.HH[0] + s.HH[1] + ".dat");
}

}  // namespace surge
