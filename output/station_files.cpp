#include "output/station_files.hpp"

#include "core/constants.hpp"
#include "output/format.hpp"

namespace surge {

std::string elevation_line(double eta) {
  return fixed_field(eta, 10, 5);
}

std::string current_line(double u, double v) {
  return fixed_field(u, 10, 5) + ' ' + fixed_field(v, 10, 5);
}

void StationFiles::open(const std::filesystem::path& dir) {
  elevations_ = OutputFile::open("Stations_Elevations.dat", UNIT_ELEVATIONS, dir);
  elevations_.write("Dornavicksby\r\n");
  currents_ = OutputFile::open("Stations_Currents.dat", UNIT_CURRENTS, dir);
  currents_.write("Dornavicksby_U Dornavicksby_V\r\n");
}

void StationFiles::append(const ModelState& s) {
  elevations_.write(elevation_line(s.ETA(ISTA, JSTA)) + "\r\n");
  currents_.write(current_line(s.U(ISTA, JSTA), s.V(ISTA, JSTA)) + "\r\n");
}

}  // namespace surge
