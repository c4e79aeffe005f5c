#pragma once

// The tide of the open boundaries: the harmonic constants of a file,
// placed on the open cells of the grid, and the level they give at a model
// time. Each open cell takes, t seconds into a run that starts at t0,
//
//   Z(t) = RAMP · sum over its constituents of f A cos(speed t + V0 + u - G)
//
// with A (m) and G (Greenwich phase lag) from the file and f, u and V0 of
// forcing/tide_constituents.hpp at t0 (with nodal off: f = 1, u = 0).
//
// The file is a CSV with one of two headers:
//   side,constituent,amplitude_m,phase_deg        every open cell of a side
//   i,j,constituent,amplitude_m,phase_deg         one open cell
// side one of south, north, west, east (the side toward which the cell is
// open). A cell or side no line names keeps Z = 0.

#include <string>
#include <string_view>
#include <vector>

#include "core/model_state.hpp"
#include "core/run_config.hpp"

namespace surge {

struct TideHarmonic {
  double speed;  // rad/s
  double amp;    // f A, m
  double phase;  // V0 + u - G, rad
};

struct TideCell {
  int I, J;
  std::vector<TideHarmonic> harmonics;  // in the order of the file
};

class BoundaryTide {
 public:
  // The constants of `text` (named `where` in reports: the key, then the
  // file) on the open cells of s, with f, u and V0 at unix_start. Throws
  // ConfigError naming the line for an unknown header, side or
  // constituent, a cell that is not open, a bad number, or a constituent
  // given twice for a cell.
  BoundaryTide(std::string_view text, const std::string& where, const ModelState& s, double unix_start,
               bool nodal);

  // Z of every open cell of the file at t seconds into the run, into ETAB.
  void set_levels(ModelState& s, double t) const;
  // The same for the open cells of rows J = j0..j1 only, scaled by ramp
  // (that of the step at t) in place of s.RAMP.
  void set_rows(ModelState& s, double t, double ramp, int j0, int j1) const;

  const std::vector<TideCell>& cells() const { return cells_; }

 private:
  std::vector<TideCell> cells_;
};

// The tide of a configured run's [tide] boundary file.
BoundaryTide read_boundary_tide(const RunConfig& c, const ModelState& s);

}  // namespace surge
