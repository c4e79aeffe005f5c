#pragma once

#include <cstddef>
#include <vector>

namespace surge {

// Slots per direction of every field; only 1..NX by 1..NY carry model data.
inline constexpr int NMAX = 500;

// A 500 x 500 array of doubles indexed (I,J) from 1, I fastest in storage.
// operator() is unchecked and meant for loops whose range is fixed inside
// the grid; at() checks both indices against 1..NMAX and is used for
// indices that come from outside (the grid file).
class Field {
 public:
  Field() : v_(static_cast<std::size_t>(NMAX) * NMAX, 0.0) {}

  static constexpr std::ptrdiff_t offset(int i, int j) noexcept {
    return static_cast<std::ptrdiff_t>(i - 1) + static_cast<std::ptrdiff_t>(NMAX) * (j - 1);
  }

  double& operator()(int i, int j) noexcept { return v_[static_cast<std::size_t>(offset(i, j))]; }
  double operator()(int i, int j) const noexcept { return v_[static_cast<std::size_t>(offset(i, j))]; }

  double& at(int i, int j);
  double at(int i, int j) const;

  // Pointer to element (1,1); element (I,J) is data()[offset(I,J)].
  double* data() noexcept { return v_.data(); }
  const double* data() const noexcept { return v_.data(); }

  // Sets every element of I = i0..i1, J = j0..j1 to value.
  void fill(int i0, int i1, int j0, int j1, double value) noexcept;

 private:
  std::vector<double> v_;
};

// Throws the fatal index error unless 1 <= i, j <= NMAX.
void check_index(int i, int j);

}  // namespace surge
