#include "output/run_output.hpp"

#include <utility>

namespace surge {

TextOutput::TextOutput(const ModelState& s, Console& console, std::vector<Station> stations,
                       const std::filesystem::path& dir, std::int32_t kept_outputs)
    : console_(console), dir_(dir), snapshots_(SnapshotNames(s.DT, s.NOUT, s.NSTEPS), s) {
  if (kept_outputs >= 0)
    stations_.resume(dir_, std::move(stations), kept_outputs);
  else
    stations_.open(dir_, std::move(stations));
}

void TextOutput::take(const ModelState& s, double) {
  stations_.append(s);
  snapshots_.begin(s, console_, dir_);
}

void TextOutput::write() {
  snapshots_.finish();
}

}  // namespace surge
