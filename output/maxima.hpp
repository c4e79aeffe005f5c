#pragma once

#include <vector>

#include "core/model_state.hpp"

namespace surge {

// The envelope of a run, over every step: the highest elevation at each cell
// centre, the time it was first reached, and the largest current speed at
// the centre (from the means of U on the west and east faces and of V on
// the south and north faces; I = 1..NX-1, J = 1..NY-1, 0 elsewhere). Arrays
// are rows south to north, element (I,J) at (J-1)*NX + (I-1).
//
// In a flooding run the elevation counts only while the cell is wet, and
// the envelope adds the largest total depth of each cell (0 where it was
// never wet) and, for the cells dry in the state it was made from, the time
// they were first wet.
class Maxima {
 public:
  // Sized for s and empty until the first update; a flooding run's cells
  // dry in s are those that can become wet.
  explicit Maxima(const ModelState& s);

  // Takes in the state at the end of a step, t seconds into the run; once
  // by_rows, only closes the step whose rows update_rows has taken in.
  void update(const ModelState& s, double t);
  // Takes in rows J = j0..j1 of the state at the end of a step, its
  // velocities U and V: each cell as update does, reading rows J and J+1
  // and writing row J, so that rows may be taken in apart.
  void update_rows(const ModelState& s, const Field& U, const Field& V, double t, int j0, int j1);
  // From now on every step's rows come by update_rows.
  void by_rows() { by_rows_ = true; }

  const std::vector<double>& zeta() const { return zeta_; }
  const std::vector<double>& time() const { return time_; }  // seconds
  std::vector<double> speed() const;                         // m/s

  // Flooding runs: the largest total depth (m), whether each cell was ever
  // wet (its zeta and time above count only then), and the time it became
  // wet (seconds), for the cells dry at the start that did (wetted()).
  const std::vector<double>& depth() const { return depth_; }
  std::vector<bool> ever_wet() const { return {ever_wet_.begin(), ever_wet_.end()}; }
  const std::vector<double>& first_wetting() const { return first_wet_; }
  std::vector<bool> wetted() const { return {wetted_.begin(), wetted_.end()}; }

  // Everything the envelope holds, so that a run continued from a checkpoint
  // carries it on: the flags as 0 or 1, the current speeds squared.
  struct Saved {
    bool started = false;
    std::vector<double> zeta, time, speed2, depth, first_wet;
    std::vector<double> dry_at_start, ever_wet, wetted;
  };
  Saved saved() const;
  // Takes the envelope of saved, of a run on the same grid and scheme.
  void restore(const Saved& saved);

 private:
  void update_flooding(const ModelState& s, double t, int j);

  int nx_, ny_;
  bool started_ = false;
  bool by_rows_ = false;
  std::vector<double> zeta_, time_, speed2_;
  bool flooding_;
  std::vector<double> depth_, first_wet_;
  // Flags by the byte, so that rows apart may be written at once.
  std::vector<char> dry_at_start_, ever_wet_, wetted_;
};

}  // namespace surge
