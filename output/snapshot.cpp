#include "output/snapshot.hpp"

#include <cstring>
#include <string_view>

#include "core/constants.hpp"
#include "output/format.hpp"
#include "output/output_file.hpp"

namespace surge {

void put_snapshot_record(char* out, const ModelState& s, int I, int J) {
  put_integer(out, I, 5);
  put_integer(out + 5, J, 5);
  put_fixed(out + 10, s.LON(I, J), 9, 4);
  put_fixed(out + 19, s.LAT(I, J), 9, 4);
  put_fixed(out + 28, s.U(I, J), 9, 4);
  put_fixed(out + 37, s.V(I, J), 9, 4);
  put_fixed(out + 46, s.ETA(I, J), 9, 4);
}

std::string snapshot_name(const ModelState& s) {
  return std::string("Horizontal_fields_") + s.HH[0] + s.HH[1] + ".dat";
}

void SnapshotWriter::write(const ModelState& s, Console& console, const std::filesystem::path& dir) {
  const std::string name = snapshot_name(s);
  OutputFile f = OutputFile::open(name, UNIT_SNAPSHOT, dir);
  console.line(name);

  constexpr std::size_t line = SNAPSHOT_RECORD_WIDTH + 2;
  buffer_.resize(static_cast<std::size_t>(s.NX) * static_cast<std::size_t>(s.NY) * line);
  char* p = buffer_.data();
  for (int J = 1; J <= s.NY; ++J) {
    for (int I = 1; I <= s.NX; ++I) {
      put_snapshot_record(p, s, I, J);
      p[SNAPSHOT_RECORD_WIDTH] = '\r';
      p[SNAPSHOT_RECORD_WIDTH + 1] = '\n';
      p += line;
    }
  }
  f.write_records(std::string_view(buffer_.data(), buffer_.size()), line);
  f.close();
}

}  // namespace surge
