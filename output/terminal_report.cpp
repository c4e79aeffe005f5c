#include "output/terminal_report.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "core/calendar.hpp"
#include "core/clock.hpp"
#include "core/computed_points.hpp"

namespace surge {

namespace {

using Clock = std::chrono::steady_clock;

// "H:MM" of a count of seconds.
std::string hours_minutes(double seconds) {
  const long long m = static_cast<long long>(seconds / 60.0 + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", m / 60, m % 60);
  return text;
}

// "M:SS" of a wall time, "H:MM:SS" from an hour on.
std::string wall_time(double seconds) {
  const long long s = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

class TerminalReport final : public RunOutput {
 public:
  TerminalReport(const RunConfig& c, const ModelState& s, Console& console, std::vector<Station> stations)
      : console_(console),
        start_(c.time.start),
        duration_(model_seconds(s, s.NSTEPS)),
        flooding_(s.SCHEME == Scheme::flooding),
        stations_(std::move(stations)),
        peaks_(stations_.size()),
        began_(Clock::now()),
        shown_(began_) {
    // The fixed scheme's wet cells; every cell of the sweep in a flooding
    // run, whose cells count while they are wet.
    const SweepRange r = sea_level_sweep(s.NX, s.NY);
    for (int j = r.j0; j <= r.j1; ++j)
      for (int i = r.i0; i <= r.i1; ++i)
        if (flooding_ || sea_level_computed(depth_of(s.H), s.NX, s.NY, i, j)) cells_.push_back({i, j});
  }

  void after_step(const ModelState& s, double t) override {
    const auto wet = [&](int i, int j) {
      return !flooding_ || flooding_wet(total_depth(s.H(i, j), s.MSL, s.ETA(i, j)), s.DRYD);
    };
    for (std::size_t k = 0; k < stations_.size(); ++k)
      if (wet(stations_[k].i, stations_[k].j)) peaks_[k].take(s.ETA(stations_[k].i, stations_[k].j), t);
    for (const auto& [i, j] : cells_)
      if (wet(i, j) && highest_.take(s.ETA(i, j), t)) highest_cell_ = {i, j};
    const Clock::time_point now = Clock::now();
    if (now - shown_ < std::chrono::seconds(1)) return;
    shown_ = now;
    const double elapsed = std::chrono::duration<double>(now - began_).count();
    const double done = duration_ > 0 ? t / duration_ : 1.0;
    char line[200];
    std::snprintf(line, sizeof line, "%3.0f%%  model %s (hour %s of %s)  elapsed %s  remaining %s",
                  100.0 * done, when(t).c_str(), hours_minutes(t).c_str(), hours_minutes(duration_).c_str(),
                  wall_time(elapsed).c_str(),
                  wall_time(done > 0 ? elapsed * (1.0 - done) / done : 0).c_str());
    console_.progress(line);
  }

  void take(const ModelState&, double) override {}

  void close() override {
    console_.line("Summary of the run (over every step)");
    char line[300];
    for (std::size_t k = 0; k < stations_.size(); ++k) {
      const Peak& p = peaks_[k];
      if (p.seen)
        std::snprintf(line, sizeof line, "  %-24s peak %8.3f m at %s (hour %s)", stations_[k].name.c_str(),
                      p.value, when(p.time).c_str(), hours_minutes(p.time).c_str());
      else
        std::snprintf(line, sizeof line, "  %-24s never wet", stations_[k].name.c_str());
      console_.line(line);
    }
    if (highest_.seen) {
      std::snprintf(line, sizeof line, "  largest zeta_max %.3f m at cell (%d,%d), %s (hour %s)",
                    highest_.value, highest_cell_.first, highest_cell_.second, when(highest_.time).c_str(),
                    hours_minutes(highest_.time).c_str());
      console_.line(line);
    }
  }

 private:
  struct Peak {
    double value = 0, time = 0;
    bool seen = false;
    // Takes a value at model time t; true if it is the new peak.
    bool take(double v, double t) {
      if (seen && !(v > value)) return false;
      value = v;
      time = t;
      seen = true;
      return true;
    }
  };

  // "YYYY-MM-DD HH:MM" of model time t.
  std::string when(double t) const {
    UtcTime at = start_;
    at.unix_seconds += static_cast<std::int64_t>(t);
    std::string text = at.iso();  // YYYY-MM-DDTHH:MM:SSZ
    text[10] = ' ';
    return text.substr(0, 16);
  }

  Console& console_;
  UtcTime start_;
  double duration_;
  bool flooding_;
  std::vector<Station> stations_;
  std::vector<Peak> peaks_;
  std::vector<std::pair<int, int>> cells_;
  Peak highest_;
  std::pair<int, int> highest_cell_{0, 0};
  Clock::time_point began_, shown_;
};

}  // namespace

std::unique_ptr<RunOutput> open_terminal_report(const RunConfig& c, const ModelState& s, Console& console,
                                                std::vector<Station> stations) {
  return std::make_unique<TerminalReport>(c, s, console, std::move(stations));
}

}  // namespace surge
