#include "dynamics/row_tiles.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace surge {

namespace {

std::atomic<int> forced_rows{0};

}  // namespace

int tile_rows(int NX, int rows) {
  if (const int forced = forced_rows.load(std::memory_order_relaxed); forced > 0) return forced;
  const long row_bytes = static_cast<long>(NX) * BYTES_PER_POINT;
  if (rows * row_bytes <= 2 * TILE_BYTES) return rows;
  return static_cast<int>(std::max(2L, TILE_BYTES / row_bytes));
}

void force_tile_rows(int rows) {
  forced_rows.store(rows > 0 ? std::max(rows, 2) : 0, std::memory_order_relaxed);
}

void VorticityRows::start(const FieldShape& shape, int NX, int NY, int r0, int r1, int tile) {
  // Rows r0-1..r1+1 when they are few; else the four below and room for the
  // rows of two tiles, the two a viscosity reads below them and the row
  // above the last, so that rows move down once in about two tiles and
  // never before the tiles are past row r0+2.
  const int rows = r1 - r0 + 3;
  capacity_ = r1 - r0 + 1 <= tile ? rows : std::min(rows, 2 * tile + 7);
  constexpr std::size_t LINE = 64 / sizeof(double);
  if (const std::size_t slots = static_cast<std::size_t>(capacity_) * shape.stride + LINE;
      storage_.size() < slots || stride_ != shape.stride) {
    storage_.assign(slots, 0.0);
    const auto at = reinterpret_cast<std::uintptr_t>(storage_.data());
    first_ = storage_.data() + (LINE - at / sizeof(double) % LINE) % LINE;
  }
  stride_ = shape.stride;
  NX_ = NX;
  NY_ = NY;
  r0_ = r0;
  r1_ = r1;
  base_ = upper_from_ = r0 - 1;
  held_ = r0 - 2;
  lower_ = upper_ = first_ - stride_ * (base_ - 1);
}

void VorticityRows::hold(int from, int to) {
  if (to - base_ >= capacity_) {
    // Rows from..held_ down to the fifth row, above rows r0-1..r0+2.
    if (from < upper_from_ || from < r0_ + 3 || to - from + 4 >= capacity_)
      throw std::logic_error("vorticity rows: rows " + std::to_string(from) + ".." + std::to_string(to) +
                             " do not fit the scratch");
    double* const fifth = first_ + 4 * stride_;
    if (held_ >= from) std::copy(row_at(upper_, from), row_at(upper_, held_ + 1), fifth);
    base_ = from - 4;
    upper_from_ = from;
    upper_ = first_ - stride_ * (base_ - 1);
  }
  held_ = std::max(held_, to);
  for (const int J : {1, NY_ - 1})
    if (from <= J && J <= to) std::fill_n(row_at(view(J), J), NX_ - 1, 0.0);  // columns 1..NX-1
}

void VorticityRows::vorticity(const SweepKernels& k, SweepView& eddy, int j0, int j1, Field* seen) {
  eddy.VORT = view(j0);
  k.vorticity(eddy, j0, j1);
  if (!seen) return;
  for (int J = std::max(j0, r0_); J <= std::min(j1, r1_); ++J)
    std::copy_n(row_at(eddy.VORT, J) + 1, std::max(NX_ - 3, 0), &(*seen)(2, J));
}

void VorticityRows::viscosity(const SweepKernels& k, SweepView& eddy, int j0, int j1) {
  eddy.VORT = view(j0);
  k.viscosity(eddy, j0, j1);
}

}  // namespace surge
