#include "core/field.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/error.hpp"

namespace surge {

namespace {

constexpr std::size_t LINE = 8;  // doubles per cache line

constexpr std::size_t round_up(std::size_t n, std::size_t m) {
  return (n + m - 1) / m * m;
}

// Slots before element (1,1): row 0, and one more cache line.
std::size_t lead(const FieldShape& shape) {
  return round_up(static_cast<std::size_t>(shape.stride), LINE) + LINE;
}
// Slots from element (1,1) on: the rows, two rows beyond, and one more line.
std::size_t tail(const FieldShape& shape) {
  return static_cast<std::size_t>(shape.stride) * (static_cast<std::size_t>(shape.rows) + 2) + LINE;
}

// Zeroed storage from the system: a large allocation is a fresh anonymous
// mapping, whose pages stay unbacked until written.
double* zeroed_storage(std::size_t slots) {
  void* p = std::calloc(slots, sizeof(double));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<double*>(p);
}

}  // namespace

FieldShape grid_shape(int nx, int ny) {
  FieldShape shape;
  shape.columns = nx + 1;
  shape.rows = ny + 1;
  shape.stride = static_cast<int>(round_up(static_cast<std::size_t>(nx) + 4, LINE));
  return shape;
}

std::size_t Field::storage_slots(const FieldShape& shape) noexcept {
  // The shift, the lead and tail, and a line to align element (1,1) with.
  return MAX_SHIFT + lead(shape) + tail(shape) + LINE;
}

std::size_t Field::bytes(const FieldShape& shape) noexcept {
  return storage_slots(shape) * sizeof(double);
}

void Field::place() {
  const auto at = reinterpret_cast<std::uintptr_t>(storage_);
  const std::size_t align = (round_up(at, LINE * sizeof(double)) - at) / sizeof(double);
  origin_ = storage_ + align + shift_ + lead(shape_);
}

Field::Field(const FieldShape& shape)
    : shape_(shape), shift_(next_shift()), storage_(zeroed_storage(storage_slots(shape))) {
  place();
}

Field::Field(const Field& other)
    : shape_(other.shape_), shift_(other.shift_), storage_(zeroed_storage(storage_slots(other.shape_))) {
  place();
  const std::size_t front = lead(shape_);
  std::memcpy(origin_ - front, other.origin_ - front, (front + tail(shape_)) * sizeof(double));
}

Field& Field::operator=(const Field& other) {
  if (this != &other) *this = Field(other);
  return *this;
}

Field& Field::operator=(Field&& other) noexcept {
  std::swap(shape_, other.shape_);
  std::swap(shift_, other.shift_);
  std::swap(storage_, other.storage_);
  std::swap(origin_, other.origin_);
  return *this;
}

Field::~Field() {
  std::free(storage_);
}

int grid_index_limit(int n) noexcept {
  return std::max(NMAX, n);
}

namespace {
[[noreturn]] void bounds_exceeded() {
  throw FatalError("Program Exception - array bounds exceeded");
}
}  // namespace

void check_grid_index(int i, int j, int nx, int ny) {
  if (i < 1 || i > grid_index_limit(nx) || j < 1 || j > grid_index_limit(ny)) bounds_exceeded();
}

double& Field::at(int i, int j) {
  if (i < 1 || i > shape_.columns || j < 1 || j > shape_.rows) bounds_exceeded();
  return (*this)(i, j);
}

double Field::at(int i, int j) const {
  return const_cast<Field&>(*this).at(i, j);
}

void Field::fill(int i0, int i1, int j0, int j1, double value) noexcept {
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) (*this)(i, j) = value;
}

}  // namespace surge
