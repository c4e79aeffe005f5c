#include "core/field.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/error.hpp"

namespace surge {

namespace {
// Zeroed storage from the system: an allocation of this size is a fresh
// anonymous mapping, whose pages stay unbacked until written.
double* zeroed_storage(std::size_t slots) {
  void* p = std::calloc(slots, sizeof(double));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<double*>(p);
}
}  // namespace

Field::Field() : shift_(next_shift()), storage_(zeroed_storage(SLOTS)) {}

Field::Field(const Field& other) : shift_(other.shift_), storage_(zeroed_storage(SLOTS)) {
  std::memcpy(storage_, other.storage_, SLOTS * sizeof(double));
}

Field& Field::operator=(const Field& other) {
  if (this != &other) *this = Field(other);
  return *this;
}

Field& Field::operator=(Field&& other) noexcept {
  std::swap(shift_, other.shift_);
  std::swap(storage_, other.storage_);
  return *this;
}

Field::~Field() {
  std::free(storage_);
}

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
