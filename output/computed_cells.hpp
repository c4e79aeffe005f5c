#pragma once

// Which points of ETA, U and V the model computes, from the depths alone.
// The sea-level sweep covers I = 2..NX-2, J = 2..NY-2; the momentum sweeps
// and their edge copies cover a depth-dependent set inside I, J = 1..NX-1,
// 1..NY-1; every other point keeps the 0.0 of the rest state for the whole
// run. A computed point is wet or dry (held at 0.0 by a depth test).

#include <cstdint>
#include <vector>

namespace surge::netcdf {

enum class Point : std::int8_t { dry = 0, wet = 1, not_computed = 2 };

// One status per point, rows south to north: element (I,J) at (J-1)*nx + (I-1).
struct ComputedPoints {
  std::vector<Point> eta, u, v;
};

// The statuses for an nx by ny grid of still-water depths h (same order).
ComputedPoints computed_points(const std::vector<double>& h, int nx, int ny);

// What is known without the depths: the points no sweep reaches on any grid
// are not computed, all others are taken as wet.
ComputedPoints computed_points_without_depths(int nx, int ny);

}  // namespace surge::netcdf
