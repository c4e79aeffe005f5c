#include "dynamics/row_tiles.hpp"

#include <algorithm>
#include <atomic>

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

}  // namespace surge
