#pragma once

#include <vector>

#include "core/model_state.hpp"

namespace surge {

// The envelope of a run, over every step: the highest elevation at each cell
// centre, the time it was first reached, and the largest current speed at
// the centre (from the means of U on the west and east faces and of V on
// the south and north faces; I = 1..NX-1, J = 1..NY-1, 0 elsewhere). Arrays
// are rows south to north, element (I,J) at (J-1)*NX + (I-1).
class Maxima {
 public:
  // Sized for s and empty until the first update.
  explicit Maxima(const ModelState& s);

  // Takes in the state at the end of a step, t seconds into the run.
  void update(const ModelState& s, double t);

  const std::vector<double>& zeta() const { return zeta_; }
  const std::vector<double>& time() const { return time_; }  // seconds
  std::vector<double> speed() const;                         // m/s

 private:
  int nx_, ny_;
  bool started_ = false;
  std::vector<double> zeta_, time_, speed2_;
};

}  // namespace surge
