#include "output/snapshot.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/constants.hpp"
#include "output/format.hpp"
#include "output/output_file.hpp"

namespace surge {

void put_snapshot_place(char* out, const ModelState& s, int I, int J) {
  put_integer(out, I, 5);
  put_integer(out + 5, J, 5);
  put_fixed(out + 10, s.LON(I, J), 9, 4);
  put_fixed(out + 19, s.LAT(I, J), 9, 4);
}

void put_snapshot_values(char* out, double u, double v, double eta) {
  put_fixed(out, u, 9, 4);
  put_fixed(out + 9, v, 9, 4);
  put_fixed(out + 18, eta, 9, 4);
}

void put_snapshot_record(char* out, const ModelState& s, int I, int J) {
  put_snapshot_place(out, s, I, J);
  put_snapshot_values(out + SNAPSHOT_PLACE_WIDTH, s.U(I, J), s.V(I, J), s.ETA(I, J));
}

namespace {

std::int64_t milliseconds(double step_seconds, std::int64_t n) {
  return std::llround(static_cast<double>(n) * step_seconds * 1000.0);
}

}  // namespace

SnapshotNames::SnapshotNames(double step_seconds, std::int32_t output_every, std::int32_t last_step)
    : step_seconds_(step_seconds) {
  const std::int64_t every = milliseconds(step_seconds, output_every);
  parts_ = every % 3600000 == 0 ? 1 : every % 60000 == 0 ? 2 : every % 1000 == 0 ? 3 : 4;
  hour_digits_ = static_cast<int>(std::to_string(milliseconds(step_seconds, last_step) / 3600000).size());
  if (hour_digits_ < 2) hour_digits_ = 2;
}

std::string SnapshotNames::name(std::int32_t n) const {
  return name_at(milliseconds(step_seconds_, n));
}

std::string SnapshotNames::at_hour(std::int32_t hour) const {
  return name_at(static_cast<std::int64_t>(hour) * 3600000);
}

std::string SnapshotNames::name_at(std::int64_t ms) const {
  char time[64];
  int len = std::snprintf(time, sizeof time, "%0*lld", hour_digits_, static_cast<long long>(ms / 3600000));
  const long long rest[] = {ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
  for (int p = 2; p <= parts_; ++p) {
    len += std::snprintf(time + len, sizeof time - static_cast<std::size_t>(len),
                         p == 4 ? "_%03lld" : "_%02lld", rest[p - 2]);
  }
  return std::string("Horizontal_fields_") + time + ".dat";
}

namespace {

constexpr std::size_t LINE = SNAPSHOT_RECORD_WIDTH + 2;  // with CR LF

}  // namespace

SnapshotWriter::SnapshotWriter(SnapshotNames names, const ModelState& grid) : names_(names) {
  lay_out(grid);
  fixed_grid_ = true;
}

void SnapshotWriter::lay_out(const ModelState& grid) {
  const std::size_t cells = static_cast<std::size_t>(grid.NX) * static_cast<std::size_t>(grid.NY);
  buffer_.resize(cells * LINE);
  u_.resize(cells);
  v_.resize(cells);
  eta_.resize(cells);
  char* p = buffer_.data();
  for (int J = 1; J <= grid.NY; ++J) {
    for (int I = 1; I <= grid.NX; ++I) {
      put_snapshot_place(p, grid, I, J);
      p[SNAPSHOT_RECORD_WIDTH] = '\r';
      p[SNAPSHOT_RECORD_WIDTH + 1] = '\n';
      p += LINE;
    }
  }
}

void SnapshotWriter::begin(const ModelState& s, Console& console, const std::filesystem::path& dir) {
  const std::string name = names_.name(s.NSTEP);
  file_ = OutputFile::open(name, UNIT_SNAPSHOT, dir);
  console.line(name);
  if (!fixed_grid_) lay_out(s);
  std::size_t k = 0;
  for (int J = 1; J <= s.NY; ++J)
    for (int I = 1; I <= s.NX; ++I, ++k) {
      u_[k] = s.U(I, J);
      v_[k] = s.V(I, J);
      eta_[k] = s.ETA(I, J);
    }
}

void SnapshotWriter::finish() {
  char* p = buffer_.data() + SNAPSHOT_PLACE_WIDTH;
  for (std::size_t k = 0; k < eta_.size(); ++k, p += LINE) put_snapshot_values(p, u_[k], v_[k], eta_[k]);
  OutputFile f = std::move(file_);  // closed here, written or not
  f.write_records(std::string_view(buffer_.data(), buffer_.size()), LINE);
  f.close();
}

}  // namespace surge
