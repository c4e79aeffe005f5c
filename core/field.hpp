#pragma once

#include <cstddef>

namespace surge {

// Slots per direction of every field; only 1..NX by 1..NY carry model data.
inline constexpr int NMAX = 500;

// A 500 x 500 array of doubles indexed (I,J) from 1, I fastest in storage.
// operator() is unchecked and meant for loops whose range is fixed inside
// the grid; at() checks both indices against 1..NMAX and is used for
// indices that come from outside (the grid file).
//
// The storage comes zeroed from the system and is never filled by the
// program, so the pages of slots a run never touches (most of them: a run
// uses NX by NY of the 500 by 500) take no memory.
class Field {
 public:
  Field();
  Field(const Field& other);
  Field(Field&& other) noexcept : shift_(other.shift_), storage_(other.storage_) { other.storage_ = nullptr; }
  Field& operator=(const Field& other);
  Field& operator=(Field&& other) noexcept;
  ~Field();

  static constexpr std::ptrdiff_t offset(int i, int j) noexcept {
    return static_cast<std::ptrdiff_t>(i - 1) + static_cast<std::ptrdiff_t>(NMAX) * (j - 1);
  }

  double& operator()(int i, int j) noexcept { return data()[offset(i, j)]; }
  double operator()(int i, int j) const noexcept { return data()[offset(i, j)]; }

  double& at(int i, int j);
  double at(int i, int j) const;

  // Pointer to element (1,1); element (I,J) is data()[offset(I,J)].
  double* data() noexcept { return storage_ + shift_; }
  const double* data() const noexcept { return storage_ + shift_; }

  // Sets every element of I = i0..i1, J = j0..j1 to value.
  void fill(int i0, int i1, int j0, int j1, double value) noexcept;

 private:
  // Large allocations all start at the same place within a page, so element
  // (I,J) of every field would fall into the same cache set and the sweeps,
  // which read a dozen fields at one (I,J), would evict their own data. Each
  // field therefore starts a different number of cache lines into its
  // storage.
  static constexpr std::size_t MAX_SHIFT = 8 * 31;
  static constexpr std::size_t SLOTS = static_cast<std::size_t>(NMAX) * NMAX + MAX_SHIFT;
  static std::size_t next_shift() noexcept {
    static std::size_t n = 0;
    return 8 * (n++ % 31);
  }

  std::size_t shift_;
  double* storage_;  // SLOTS doubles, zeroed when allocated
};

// Throws the fatal index error unless 1 <= i, j <= NMAX.
void check_index(int i, int j);

}  // namespace surge
