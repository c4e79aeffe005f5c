#include "output/computed_cells.hpp"

#include <cstddef>

namespace surge::netcdf {
namespace {

// The depth tests of the sweeps, written as the model writes them: a point is
// dry when a depth is below the threshold, and an edge copy is made unless
// one is, so a depth that compares as neither (NaN) counts as deep.
constexpr double ETA_WET = 1.0;                            // ETA is computed where H > 1.0
constexpr double VELOCITY_WET = 2.0;                       // U and V are dry where a depth < 2.0
constexpr double SOUTH_U_NEIGHBOUR = 0.10000000149011612;  // 0.1 single

class Grid {
 public:
  Grid(const std::vector<double>& h, int nx) : h_(h), nx_(nx) {}
  double h(int i, int j) const { return h_[at(i, j)]; }
  std::size_t at(int i, int j) const {
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(i - 1);
  }
  bool deep(int i, int j, double threshold = VELOCITY_WET) const { return !(h(i, j) < threshold); }

 private:
  const std::vector<double>& h_;
  int nx_;
};

}  // namespace

ComputedPoints computed_points(const std::vector<double>& h, int nx, int ny) {
  const Grid g(h, nx);
  const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  ComputedPoints p{std::vector<Point>(n, Point::not_computed), std::vector<Point>(n, Point::not_computed),
                   std::vector<Point>(n, Point::not_computed)};
  const auto status = [](bool wet) { return wet ? Point::wet : Point::dry; };

  // Sea level: one sweep, dry unless deeper than 1.0 m; open-boundary cells
  // are computed by their boundary form.
  for (int j = 2; j <= ny - 2; ++j)
    for (int i = 2; i <= nx - 2; ++i) p.eta[g.at(i, j)] = status(g.h(i, j) > ETA_WET);

  // U: the interior, then the copies across the west and east edges, then
  // along the south and north edges (which read the corners just copied).
  auto& u = p.u;
  for (int j = 2; j <= ny - 2; ++j)
    for (int i = 3; i <= nx - 2; ++i) u[g.at(i, j)] = status(g.deep(i, j) && g.deep(i - 1, j));
  for (int j = 2; j <= ny - 2; ++j) {
    if (g.deep(1, j)) u[g.at(2, j)] = u[g.at(3, j)];
    if (g.deep(nx - 1, j)) u[g.at(nx - 1, j)] = u[g.at(nx - 2, j)];
  }
  for (int i = 2; i <= nx - 1; ++i) {
    if (g.deep(i, 1) && g.deep(i - 1, 1, SOUTH_U_NEIGHBOUR)) u[g.at(i, 1)] = u[g.at(i, 2)];
    if (g.deep(i, ny - 1) && g.deep(i - 1, ny - 1)) u[g.at(i, ny - 1)] = u[g.at(i, ny - 2)];
  }

  // V: the interior, then the copies across the south and north edges, then
  // along the west and east edges.
  auto& v = p.v;
  for (int j = 3; j <= ny - 2; ++j)
    for (int i = 2; i <= nx - 2; ++i) v[g.at(i, j)] = status(g.deep(i, j) && g.deep(i, j - 1));
  for (int i = 2; i <= nx - 2; ++i) {
    if (g.deep(i, 1)) v[g.at(i, 2)] = v[g.at(i, 3)];
    if (g.deep(i, ny - 1)) v[g.at(i, ny - 1)] = v[g.at(i, ny - 2)];
  }
  for (int j = 2; j <= ny - 1; ++j) {
    if (g.deep(1, j) && g.deep(1, j - 1)) v[g.at(1, j)] = v[g.at(2, j)];
    if (g.deep(nx - 1, j) && g.deep(nx - 1, j - 1)) v[g.at(nx - 1, j)] = v[g.at(nx - 2, j)];
  }
  return p;
}

ComputedPoints computed_points_without_depths(int nx, int ny) {
  const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  ComputedPoints p{std::vector<Point>(n, Point::wet), std::vector<Point>(n, Point::wet),
                   std::vector<Point>(n, Point::wet)};
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) {
      const std::size_t k =
          static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(i - 1);
      if (i < 2 || i > nx - 2 || j < 2 || j > ny - 2) p.eta[k] = Point::not_computed;
      // No copy ever writes U in column 1 or V in row 1, and the commit
      // leaves column NX and row NY of both at rest.
      if (i == 1 || i == nx || j == ny) p.u[k] = Point::not_computed;
      if (j == 1 || i == nx || j == ny) p.v[k] = Point::not_computed;
    }
  return p;
}

}  // namespace surge::netcdf
