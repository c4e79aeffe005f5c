#pragma once

#include <cstddef>

namespace surge {

// The grid size of the fixed program's storage: every field of a state that
// no configuration has shaped is NMAX by NMAX, and a grid file may name any
// index up to NMAX whatever the grid (check_grid_index).
inline constexpr int NMAX = 500;

// How the slots of a field lie in storage: element (I,J) at (I-1) +
// stride * (J-1) from element (1,1), I fastest. I = 1..columns and J =
// 1..rows are the slots a field holds; every field of a run has one shape,
// so that one offset names the same point in all of them.
struct FieldShape {
  int columns = NMAX;
  int rows = NMAX;
  int stride = NMAX;

  constexpr std::ptrdiff_t offset(int i, int j) const noexcept {
    return static_cast<std::ptrdiff_t>(i - 1) + static_cast<std::ptrdiff_t>(stride) * (j - 1);
  }
  // Slots from element (1,1) to the end of row `rows`: a table indexed by
  // offset(I,J) for the points of the field has this size.
  constexpr std::size_t slots() const noexcept {
    return static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows);
  }
  constexpr bool operator==(const FieldShape&) const = default;
};

// The shape of the fields of an nx by ny grid: the cells, the faces and
// corners beyond the last cell (column nx + 1, row ny + 1), and a row
// stride padded to whole cache lines with room for the vector kernels: the
// last chunk of a row starts at NX - 2 at most, so it stores up to NX + 1 and
// reads NX + 2, which stay in the row's own padding (threads owning
// neighbouring rows never store into each other's). (Rounding
// further to an odd number of lines, against rows in one cache set, gained
// nothing measurable on a grid of 2044, whose rows are 16 KiB: the fields
// start at different lines already.)
FieldShape grid_shape(int nx, int ny);

// An array of doubles of one FieldShape, indexed (I,J) from 1, zeroed when
// made. operator() is unchecked and meant for loops whose range is fixed
// inside the grid; at() checks both indices against the shape's columns and
// rows. Reads of one stride before row 1 and two strides after the last row
// stay inside the storage (the kernels' neighbours of the edge points).
class Field {
 public:
  Field() : Field(FieldShape{}) {}
  explicit Field(const FieldShape& shape);
  Field(const Field& other);
  Field(Field&& other) noexcept
      : shape_(other.shape_), shift_(other.shift_), storage_(other.storage_), origin_(other.origin_) {
    other.storage_ = nullptr;
    other.origin_ = nullptr;
  }
  Field& operator=(const Field& other);
  Field& operator=(Field&& other) noexcept;
  ~Field();

  const FieldShape& shape() const noexcept { return shape_; }
  std::ptrdiff_t stride() const noexcept { return shape_.stride; }
  std::ptrdiff_t offset(int i, int j) const noexcept { return shape_.offset(i, j); }

  double& operator()(int i, int j) noexcept { return origin_[offset(i, j)]; }
  double operator()(int i, int j) const noexcept { return origin_[offset(i, j)]; }

  double& at(int i, int j);
  double at(int i, int j) const;

  // Pointer to element (1,1); element (I,J) is data()[offset(I,J)].
  double* data() noexcept { return origin_; }
  const double* data() const noexcept { return origin_; }

  // Sets every element of I = i0..i1, J = j0..j1 to value.
  void fill(int i0, int i1, int j0, int j1, double value) noexcept;

  // Bytes of storage of a field of this shape.
  static std::size_t bytes(const FieldShape& shape) noexcept;

 private:
  // Large allocations all start at the same place within a page, so element
  // (I,J) of every field would fall into the same cache set and the sweeps,
  // which read a dozen fields at one (I,J), would evict their own data. Each
  // field therefore starts a different number of cache lines into its
  // storage.
  static constexpr std::size_t MAX_SHIFT = 8 * 31;
  static std::size_t next_shift() noexcept {
    static std::size_t n = 0;
    return 8 * (n++ % 31);
  }
  static std::size_t storage_slots(const FieldShape& shape) noexcept;
  void place();

  FieldShape shape_;
  std::size_t shift_;
  double* storage_;  // storage_slots(shape_) doubles, zeroed when allocated
  double* origin_;   // element (1,1)
};

// The largest column and row index a grid file may name on an nx by ny
// grid: NMAX, or the grid's size where it is larger.
int grid_index_limit(int n) noexcept;

// Throws the fatal index error unless 1 <= i <= grid_index_limit(nx) and
// 1 <= j <= grid_index_limit(ny).
void check_grid_index(int i, int j, int nx, int ny);

}  // namespace surge
