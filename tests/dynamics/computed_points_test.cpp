#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "basin.hpp"
#include "core/point_statuses.hpp"
#include "dynamics/sweep_plan.hpp"
#include "dynamics/u_momentum.hpp"
#include "dynamics/v_momentum.hpp"

// The masks of the NetCDF files against what the model computes: the
// statuses of every point must be those the sweep plan's wet, dry and open
// lists give the sweeps, carried onto the edges by the model's own copies.
namespace surge {
namespace {

using P = PointStatus;

std::size_t at(int NX, int i, int j) {
  return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(NX) + static_cast<std::size_t>(i - 1);
}

// The first point where two status grids differ, or "".
std::string first_difference(const std::vector<P>& a, const std::vector<P>& b, int NX, int NY) {
  for (int j = 1; j <= NY; ++j)
    for (int i = 1; i <= NX; ++i)
      if (a[at(NX, i, j)] != b[at(NX, i, j)])
        return "(" + std::to_string(i) + "," + std::to_string(j) +
               "): " + std::to_string(static_cast<int>(a[at(NX, i, j)])) + " vs " +
               std::to_string(static_cast<int>(b[at(NX, i, j)]));
  return "";
}

// The statuses a momentum plan gives its sweep, written as numbers into the
// new time level, carried onto the edges by the model's copies (in two
// blocks of rows, as two threads make them), and read back.
template <class Copies>
std::vector<P> momentum_statuses(ModelState& s, Field& out, const MomentumPlan& plan, Copies copies) {
  const int NX = s.NX, NY = s.NY;
  out.fill(1, NX, 1, NY, static_cast<double>(P::not_computed));
  const auto paint = [&](int I, int J, P status) {
    EXPECT_EQ(out(I, J), static_cast<double>(P::not_computed)) << "(" << I << "," << J << ") planned twice";
    out(I, J) = static_cast<double>(status);
  };
  for (const MomentumChunk& c : plan.chunks)
    for (int k = 0; k < LANES; ++k) {
      if (c.wet & (1u << k)) paint(c.I + k, c.J, P::wet);
      if (c.zero & (1u << k)) paint(c.I + k, c.J, P::dry);
    }
  for (const std::int32_t z : plan.zeros) paint(z % s.H.stride() + 1, z / s.H.stride() + 1, P::dry);
  const int middle = NY / 2;
  copies(s, 2, middle);
  copies(s, middle + 1, NY - 2);
  std::vector<P> statuses(static_cast<std::size_t>(NX) * static_cast<std::size_t>(NY));
  for (int j = 1; j <= NY; ++j)
    for (int i = 1; i <= NX; ++i) statuses[at(NX, i, j)] = static_cast<P>(static_cast<int>(out(i, j)));
  return statuses;
}

TEST(ComputedPoints, MasksAreWhatTheSweepPlanAndTheEdgeCopiesCompute) {
  // Land, cells between 1 and 2 m, open and closed stretches of every edge
  // (incoming waves south and east, radiation west and north), and more:
  auto s = testing::varied_case();
  const int NX = s->NX, NY = s->NY;
  for (int J = 9; J <= 12; ++J)
    for (int I = 30; I <= 34; ++I) s->H(I, J) = -3.0;  // an island
  for (int I = 2; I <= NX - 1; ++I) s->H(I, 16) = -1.0;
  s->H(40, 15) = s->H(40, 16) = s->H(40, 17) = 6.0;  // a channel one cell wide through a wall of land
  s->H(50, 16) = s->H(51, 16) = 6.0;                 // and one two cells wide
  for (int I = 8; I <= 16; ++I) s->H(I, 1) = s->H(I, 2) = 5.0;
  s->H(9, 1) = std::nan("");  // deep for the copy onto U(10,1), not wet for the sea level
  s->H(13, 1) = 0.05;         // too shallow a neighbour for the copy onto U(14,1)
  s->H(11, 1) = 1.5;          // wet for the sea level (open), dry for the momentum

  std::vector<double> h(static_cast<std::size_t>(NX) * static_cast<std::size_t>(NY));
  for (int j = 1; j <= NY; ++j)
    for (int i = 1; i <= NX; ++i) h[at(NX, i, j)] = s->H(i, j);
  const ComputedPoints masks = computed_points(h, NX, NY);
  const SweepPlan plan = build_sweep_plan(*s);

  // Sea level: the chunks' interior and dry lanes, and the open cells, which
  // lie on the frame of the sweep.
  std::vector<P> eta(h.size(), P::not_computed);
  int open = 0;
  for (const SeaOp& op : plan.sea_ops) {
    const auto paint = [&](int I, P status) {
      EXPECT_EQ(eta[at(NX, I, op.J)], P::not_computed) << "(" << I << "," << op.J << ") planned twice";
      eta[at(NX, I, op.J)] = status;
    };
    if (op.kind == SeaOpKind::chunk) {
      for (int k = 0; k < LANES; ++k) {
        if (op.interior & (1u << k)) paint(op.I + k, P::wet);
        if (op.dry & (1u << k)) paint(op.I + k, P::dry);
      }
    } else {
      ++open;
      paint(op.I, P::wet);
      EXPECT_TRUE(op.J == 2 || op.J == NY - 2 || op.I == 2 || op.I == NX - 2) << op.I << "," << op.J;
    }
  }
  EXPECT_GT(open, 20);
  EXPECT_EQ(first_difference(masks.eta, eta, NX, NY), "") << "eta";

  const std::vector<P> u = momentum_statuses(*s, s->UNEW, plan.u, u_edge_copies);
  EXPECT_EQ(first_difference(masks.u, u, NX, NY), "") << "u";
  const std::vector<P> v = momentum_statuses(*s, s->VNEW, plan.v, v_edge_copies);
  EXPECT_EQ(first_difference(masks.v, v, NX, NY), "") << "v";

  // The grid shows what it was built to show.
  const auto status = [&](const std::vector<P>& f, int i, int j) { return f[at(NX, i, j)]; };
  EXPECT_EQ(status(masks.u, 10, 1), P::wet);
  EXPECT_EQ(status(masks.u, 14, 1), P::not_computed);
  EXPECT_EQ(status(masks.eta, 11, 2), P::wet);
  EXPECT_EQ(status(masks.v, 11, 2), P::not_computed);
  EXPECT_EQ(status(masks.u, 12, 1), P::wet);
  EXPECT_EQ(status(masks.v, 40, 16), P::wet);
  EXPECT_EQ(status(masks.u, 40, 16), P::dry);
  EXPECT_EQ(status(masks.u, 51, 16), P::wet);
  EXPECT_EQ(status(masks.eta, 32, 10), P::dry);
}

}  // namespace
}  // namespace surge
