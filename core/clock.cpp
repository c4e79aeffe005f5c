#include "core/clock.hpp"

namespace surge {

void advance_clock(ModelState& s) {
  s.NSTEP = s.NSTEP + 1;
  s.TIME = static_cast<std::int32_t>(static_cast<double>(s.TIME) + s.DT);
  s.HOURS = static_cast<float>(s.TIME) / 3600.0f;
  s.TMOD = static_cast<double>(s.TIME - 3600 * (s.TIME / 3600));

  // Hour tag, in single-precision arithmetic, only on a whole hour.
  if (s.HOURS == static_cast<float>(static_cast<std::int32_t>(s.HOURS))) {
    const std::int32_t t = static_cast<std::int32_t>(s.HOURS / 10.0f);
    s.HH[0] = static_cast<char>(48 + t);
    s.HH[1] = static_cast<char>(static_cast<std::int32_t>(s.HOURS - static_cast<float>(10 * t) + 48.0f));
  }
}

}  // namespace surge
