#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "basin.hpp"

// The zero-gradient copies of both momentum steps onto the edges of the
// velocity fields. Each case sets a start-of-step velocity next to an edge
// point, makes one step of both momentum phases on a 10 m basin at rest and
// looks at the new value on the edge.
namespace surge {
namespace {

using testing::flat_basin;

struct Copy {
  Field ModelState::*vel;  // U or V
  Field ModelState::*out;  // UNEW or VNEW
  int si, sj;              // interior point, set to 0.5 at the start of the step
  int di, dj;              // edge point that may receive the copy
};

// Returns the velocity at the edge point after the commit; its new time
// level starts as 7.0.
double copied_value(const Copy& c, const std::vector<std::tuple<int, int, double>>& depths) {
  auto s = flat_basin(10.0);
  for (auto [i, j, h] : depths) s->H(i, j) = h;
  ((*s).*c.vel)(c.si, c.sj) = 0.5;
  ((*s).*c.out)(c.di, c.dj) = 7.0;
  testing::RecordingAlarm alarm;
  testing::u_momentum(*s, alarm);
  testing::v_momentum(*s);
  return ((*s).*c.vel)(c.di, c.dj);
}

TEST(EdgeCopies, OnlyWhereTheirDepthTestsPass) {
  auto s0 = flat_basin(10.0);
  const int NX = s0->NX, NY = s0->NY;
  const Copy u_west{&ModelState::U, &ModelState::UNEW, 3, 10, 2, 10};
  const Copy u_east{&ModelState::U, &ModelState::UNEW, NX - 2, 10, NX - 1, 10};
  const Copy u_south{&ModelState::U, &ModelState::UNEW, 20, 2, 20, 1};
  const Copy u_north{&ModelState::U, &ModelState::UNEW, 20, NY - 2, 20, NY - 1};
  const Copy v_south{&ModelState::V, &ModelState::VNEW, 20, 3, 20, 2};
  const Copy v_north{&ModelState::V, &ModelState::VNEW, 20, NY - 2, 20, NY - 1};
  const Copy v_west{&ModelState::V, &ModelState::VNEW, 2, 10, 1, 10};
  const Copy v_east{&ModelState::V, &ModelState::VNEW, NX - 2, 10, NX - 1, 10};
  struct Case {
    const char* what;
    Copy copy;
    std::vector<std::tuple<int, int, double>> depths;
    bool copied;
  };
  const Case cases[] = {
      // U across the west and east edges: the depth of the edge column only.
      {"U west open", u_west, {}, true},
      {"U west at 2.0", u_west, {{1, 10, 2.0}}, true},
      {"U west at 1.5", u_west, {{1, 10, 1.5}}, false},
      {"U east open", u_east, {}, true},
      {"U east at 1.99", u_east, {{NX - 1, 10, 1.99}}, false},
      // U along the south edge: its western neighbour needs only 0.1 m.
      {"U south, shallow neighbour", u_south, {{20, 1, 3.0}, {19, 1, 0.5}}, true},
      {"U south, neighbour below 0.1", u_south, {{20, 1, 3.0}, {19, 1, 0.05}}, false},
      {"U south at 1.99", u_south, {{20, 1, 1.99}}, false},
      {"U north open", u_north, {}, true},
      {"U north, shallow neighbour", u_north, {{20, NY - 1, 3.0}, {19, NY - 1, 0.5}}, false},
      // V across the south and north edges: the depth of the edge row only.
      {"V south open", v_south, {}, true},
      {"V south at 2.0", v_south, {{20, 1, 2.0}}, true},
      {"V south at 1.5", v_south, {{20, 1, 1.5}}, false},
      {"V north open", v_north, {}, true},
      {"V north at 1.99", v_north, {{20, NY - 1, 1.99}}, false},
      // V along the west and east edges: both cells beside the point.
      {"V west open", v_west, {}, true},
      {"V west, shallow south neighbour", v_west, {{1, 9, 1.5}}, false},
      {"V west, shallow edge cell", v_west, {{1, 10, 1.5}}, false},
      {"V east open", v_east, {}, true},
      {"V east, shallow south neighbour", v_east, {{NX - 1, 9, 1.99}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(copied_value(c.copy, c.depths), c.copied ? 0.5 : 7.0) << c.what;
}

TEST(EdgeCopies, CornersTakeTheCopyAcrossTheEdgeFirstThenTheCopyAlongIt) {
  // U copies across west and east, then along south and north; V the other
  // way round. A corner therefore receives the value two copies away.
  auto s = flat_basin(10.0);
  const int NX = s->NX, NY = s->NY;
  const int ci[] = {2, NX - 2, 2, NX - 2}, cj[] = {2, 2, NY - 2, NY - 2};
  for (int k = 0; k < 4; ++k) {
    s->U(ci[k] == 2 ? 3 : NX - 2, cj[k]) = 0.1 * (k + 1);
    s->V(ci[k], cj[k] == 2 ? 3 : NY - 2) = -0.1 * (k + 1);
  }
  for (int J = 1; J <= NY; ++J) s->UNEW(1, J) = 7.0;
  for (int I = 1; I <= NX; ++I) s->VNEW(I, 1) = 7.0;
  testing::RecordingAlarm alarm;
  testing::u_momentum(*s, alarm);
  testing::v_momentum(*s);
  const int ui[] = {2, NX - 1, 2, NX - 1}, uj[] = {1, 1, NY - 1, NY - 1};
  const int vi[] = {1, NX - 1, 1, NX - 1}, vj[] = {2, 2, NY - 1, NY - 1};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(s->U(ui[k], uj[k]), 0.1 * (k + 1)) << "corner " << k;
    EXPECT_EQ(s->V(vi[k], vj[k]), -0.1 * (k + 1)) << "corner " << k;
  }
  // Column 1 of UNEW and row 1 of VNEW are never written: the commit brings
  // their start values.
  for (int J = 1; J <= NY - 1; ++J) EXPECT_EQ(s->U(1, J), 7.0);
  for (int I = 1; I <= NX - 1; ++I) EXPECT_EQ(s->V(I, 1), 7.0);
}

}  // namespace
}  // namespace surge
