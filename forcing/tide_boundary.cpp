#include "forcing/tide_boundary.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/computed_points.hpp"
#include "core/constants.hpp"
#include "core/error.hpp"
#include "forcing/tide_constituents.hpp"

namespace surge {

namespace {

constexpr double DEG = 3.14159265358979323846 / 180.0;
const char* const SIDES[4] = {"south", "north", "west", "east"};
const char* const SIDE_HEADER = "side,constituent,amplitude_m,phase_deg";
const char* const CELL_HEADER = "i,j,constituent,amplitude_m,phase_deg";

std::string trimmed(std::string_view t) {
  const auto first = t.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return "";
  const auto last = t.find_last_not_of(" \t\r");
  return std::string(t.substr(first, last - first + 1));
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const auto comma = line.find(',', from);
    out.push_back(trimmed(std::string_view(line).substr(from, comma - from)));
    if (comma == std::string::npos) return out;
    from = comma + 1;
  }
}

std::string joined(const std::vector<std::string>& f) {
  std::string t;
  for (const auto& x : f) t += (t.empty() ? "" : ",") + x;
  return t;
}

// The open side of cell (I,J) of s (0..3), or -1.
int open_side(const ModelState& s, int I, int J) {
  if (I < 2 || I > s.NX - 2 || J < 2 || J > s.NY - 2) return -1;
  const int cell = sea_cell(depth_of(s.H), s.NX, s.NY, I, J);
  return cell >= 0 ? cell : -1;
}

}  // namespace

BoundaryTide::BoundaryTide(std::string_view text, const std::string& where, const ModelState& s,
                           double unix_start, bool nodal) {
  std::istringstream in{std::string(text)};
  std::string line;
  int n = 0;
  const auto bad = [&](const std::string& why) {
    throw ConfigError(where + ":" + std::to_string(n) + ": " + why);
  };
  // The cell list and, per cell, the constituents it has (to refuse repeats).
  std::vector<int> index(s.H.shape().slots(), -1);
  std::vector<std::vector<const Constituent*>> given;
  const auto add = [&](int I, int J, const Constituent& c, double A, double G) {
    int& k = index[static_cast<std::size_t>(s.H.offset(I, J))];
    if (k < 0) {
      k = static_cast<int>(cells_.size());
      cells_.push_back({I, J, {}});
      given.emplace_back();
    }
    for (const Constituent* g : given[static_cast<std::size_t>(k)])
      if (g == &c)
        bad(std::string(c.name) + " is given twice for cell (" + std::to_string(I) + "," + std::to_string(J) +
            ")");
    given[static_cast<std::size_t>(k)].push_back(&c);
    NodalCorrection nc = surge::nodal(c, unix_start);
    if (!nodal) nc.f = 1.0, nc.u = 0.0;
    cells_[static_cast<std::size_t>(k)].harmonics.push_back(
        {c.speed_deg_per_hour * DEG / 3600.0, nc.f * A, (nc.v0 + nc.u - G) * DEG});
  };
  const auto number = [&](const std::string& f, const char* what) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(f.c_str(), &end);
    if (f.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
      bad(std::string(what) + " \"" + f + "\" is not a number");
    return v;
  };
  const auto whole = [&](const std::string& f, const char* what) {
    char* end = nullptr;
    const long v = std::strtol(f.c_str(), &end, 10);
    if (f.empty() || *end != '\0' || v < 1 || v > grid_index_limit(std::max(s.NX, s.NY)))
      bad(std::string(what) + " \"" + f + "\" is not a cell index");
    return static_cast<int>(v);
  };
  bool by_side = false, header = false;
  while (std::getline(in, line)) {
    ++n;
    const std::string t = trimmed(line);
    if (t.empty()) continue;
    const std::vector<std::string> f = fields_of(t);
    if (!header) {
      const std::string h = joined(f);
      if (h != SIDE_HEADER && h != CELL_HEADER)
        bad("the header is \"" + h + "\", not " + SIDE_HEADER + " or " + CELL_HEADER);
      by_side = h == SIDE_HEADER;
      header = true;
      continue;
    }
    const std::size_t want = by_side ? 4 : 5;
    if (f.size() != want)
      bad(std::to_string(f.size()) + " fields, not " + std::to_string(want) + " (" +
          (by_side ? SIDE_HEADER : CELL_HEADER) + ")");
    const std::size_t c0 = want - 3;
    const Constituent* c = find_constituent(f[c0]);
    if (c == nullptr) bad("\"" + f[c0] + "\" is not a known constituent");
    const double A = number(f[c0 + 1], "the amplitude");
    if (A < 0.0) bad("the amplitude " + f[c0 + 1] + " m is negative");
    const double G = number(f[c0 + 2], "the phase");
    if (by_side) {
      int side = -1;
      for (int k = 0; k < 4; ++k)
        if (f[0] == SIDES[k]) side = k;
      if (side < 0) bad("\"" + f[0] + "\" is not a side: south, north, west or east");
      int cells = 0;
      for (int J = 2; J <= s.NY - 2; ++J)
        for (int I = 2; I <= s.NX - 2; ++I)
          if (open_side(s, I, J) == side) add(I, J, *c, A, G), ++cells;
      if (cells == 0) bad("the " + f[0] + " side of the grid has no open cell");
    } else {
      const int I = whole(f[0], "i"), J = whole(f[1], "j");
      if (open_side(s, I, J) < 0)
        bad("cell (" + f[0] + "," + f[1] + ") is not on an open boundary of the grid");
      add(I, J, *c, A, G);
    }
  }
  if (!header) {
    n = 1;
    bad(std::string("the file is empty: the header ") + SIDE_HEADER + " or " + CELL_HEADER + " is needed");
  }
}

void BoundaryTide::set_levels(ModelState& s, double t) const {
  set_rows(s, t, s.RAMP, 1, s.NY);
}

void BoundaryTide::set_rows(ModelState& s, double t, double ramp, int j0, int j1) const {
  for (const TideCell& c : cells_) {
    if (c.J < j0 || c.J > j1) continue;
    double z = 0.0;
    for (const TideHarmonic& h : c.harmonics) z += h.amp * std::cos(h.speed * t + h.phase);
    s.ETAB(c.I, c.J) = ramp * z;
  }
}

BoundaryTide read_boundary_tide(const RunConfig& c, const ModelState& s) {
  const std::filesystem::path file = c.resolve(c.tide.boundary);
  const std::string where = c.origin.where("tide.boundary") + ": " + file.string();
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ConfigError(where + ": cannot read it: " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  return BoundaryTide(text.str(), where, s, static_cast<double>(c.time.start.unix_seconds), c.tide.nodal);
}

}  // namespace surge
