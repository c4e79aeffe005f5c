#include "output/station_files.hpp"

namespace surge {

void StationFiles::open() {}
void StationFiles::append(const ModelState&) {}

}  // namespace surge
