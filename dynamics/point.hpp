#pragma once

#include <cmath>
#include <cstddef>

#include "dynamics/sweep_view.hpp"

// How the point-wise formulas of the phases see the grid. A formula is a
// template over Ops, which names the number type Num (double, or a vector of
// W doubles that holds W neighbouring points of a row) and the few
// operations that differ between them. Point<Ops> is the point (I,J) (or
// the first of the W points): at(f) is the field f around it, and at(f)(di,
// dj) the value at (I+di, J+dj), so at(U)(1, 0) reads U(I+1,J). The point
// carries the row stride of the run's fields (the view's) and its row.
//
// A field the view holds by row (RowField) is read from its row table
// where Ops reads rows (Ops::ROWS), one double broadcast to the lanes, and
// from the field otherwise: the same double either way.
//
// Every path compiles the same formulas: the scalar path with ScalarOps, the
// vector paths with operations of their own instruction set. A vector lane
// performs exactly the operations of the scalar formula in the same order:
// each vector instruction is the IEEE operation of one lane, nothing is
// contracted (-ffp-contract=off) or reassociated. The formulas write x / 2
// as x * 0.5 and x / 4 as x * 0.25, which give the same double always.
namespace surge {

template <class Ops>
struct Point {
  using Num = typename Ops::Num;

  // Field f seen from the point.
  struct Around {
    const double* f;  // element (1,1) of the field
    std::ptrdiff_t p, stride;
    Num operator()(int di = 0, int dj = 0) const { return Ops::load(f + (p + di + stride * dj)); }
  };

  // Field f, uniform along rows, seen from the point: at (I+di, J+dj) the
  // value of row J+dj.
  struct AroundRow {
    const double* row;  // the value of row J
    Num operator()(int = 0, int dj = 0) const { return Ops::splat(row[dj]); }
  };

  std::ptrdiff_t p;  // the offset of (I, J)
  std::ptrdiff_t stride;
  std::ptrdiff_t row;  // J - 1
  Around operator()(const double* field) const { return {field, p, stride}; }
  auto operator()(const RowField& f) const {
    if constexpr (requires { requires Ops::ROWS; })
      return AroundRow{f.by_row + row};
    else
      return Around{f.field, p, stride};
  }
};

struct ScalarOps {
  using Num = double;
  static double load(const double* p) { return *p; }
  static double sqrt(double x) { return std::sqrt(x); }
  // Values of magnitude strictly below limit become exactly 0.0; NaN stays.
  static double zero_below(double x, double limit) { return std::abs(x) < limit ? 0.0 : x; }
  // Values strictly below floor become floor; NaN stays.
  static double raise_below(double x, double floor) { return x < floor ? floor : x; }
};

using ScalarPoint = Point<ScalarOps>;

inline ScalarPoint point(const SweepView& v, int I, int J) {
  return {(I - 1) + v.stride * (J - 1), v.stride, J - 1};
}

}  // namespace surge
