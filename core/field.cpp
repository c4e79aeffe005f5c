#include "core/field.hpp"

#include "core/error.hpp"

namespace surge {

void check_index(int i, int j) {
  if (i < 1 || i > NMAX || j < 1 || j > NMAX) throw FatalError("Program Exception - array bounds exceeded");
}

double& Field::at(int i, int j) {
  check_index(i, j);
  return (*this)(i, j);
}

double Field::at(int i, int j) const {
  check_index(i, j);
  return (*this)(i, j);
}

void Field::fill(int i0, int i1, int j0, int j1, double value) noexcept {
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) (*this)(i, j) = value;
}

}  // namespace surge
