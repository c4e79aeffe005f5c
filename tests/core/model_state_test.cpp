#include "core/model_state.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>

#include "core/error.hpp"
#include "core/run_config.hpp"

namespace surge {
namespace {

TEST(ModelState, StartsZeroFilledEverywhere) {
  auto s = std::make_unique<ModelState>();
  for (const Field* f : {&s->LON, &s->H, &s->U, &s->VNEW, &s->AH})
    for (auto [i, j] : {std::pair{1, 1}, {62, 46}, {63, 47}, {500, 500}}) EXPECT_EQ((*f)(i, j), 0.0);
  EXPECT_EQ(s->NSTEP, 0);
  EXPECT_EQ(s->DT, 0.0);
}

TEST(ModelState, FieldsHaveFullSizeAndIFastestStorage) {
  auto s = std::make_unique<ModelState>();
  s->ETA(2, 1) = 1.0;
  s->ETA(1, 2) = 2.0;
  EXPECT_EQ(s->ETA.data()[1], 1.0);
  EXPECT_EQ(s->ETA.data()[500], 2.0);
  EXPECT_EQ(s->ETA.offset(500, 500), 500 * 500 - 1);
}

TEST(ModelState, TheFixedProgramsConfiguration) {
  auto s = std::make_unique<ModelState>();
  set_configuration(*s);
  EXPECT_EQ(s->NX, 62);
  EXPECT_EQ(s->NY, 46);
  EXPECT_EQ(s->PI, static_cast<double>(3.1415927f));
  EXPECT_EQ(s->DT, 1.0);
  EXPECT_EQ(s->Z0, static_cast<double>(0.01f));
  EXPECT_EQ(s->CVISC, static_cast<double>(0.1f));
  EXPECT_EQ(s->AHMIN, 5.0);
  EXPECT_EQ(s->AMPE, 0.0);
  EXPECT_EQ(s->PERW, 10.0);
  EXPECT_EQ(s->PAMB, 101200.0);
  EXPECT_EQ(s->WIND, WindChoice::uniform);
  EXPECT_EQ(s->NSTEPS, 90000);
  EXPECT_EQ(s->NOUT, 3600);
  EXPECT_EQ(s->RAMP, 1.0);
}

TEST(ModelState, ConfigurationFromARunConfig) {
  RunConfig c;
  c.grid.nx = 30;
  c.grid.ny = 20;
  c.time.step_seconds = 2.5;
  c.time.hours = 10.0;
  c.output.interval_minutes = 30.0;
  c.forcing.reference_pressure = 101325.0;
  c.forcing.wind = WindChoice::files;
  auto s = std::make_unique<ModelState>();
  set_configuration(*s, c);
  EXPECT_EQ(s->NX, 30);
  EXPECT_EQ(s->NY, 20);
  EXPECT_EQ(s->DT, 2.5);
  EXPECT_EQ(s->PAMB, 101325.0);
  EXPECT_EQ(s->WIND, WindChoice::files);
  EXPECT_EQ(s->NSTEPS, 14400);
  EXPECT_EQ(s->NOUT, 720);
  // The scheme's own values stay the fixed program's.
  EXPECT_EQ(s->CVISC, static_cast<double>(0.1f));
  EXPECT_EQ(s->PERN, 10.0);
}

TEST(ModelState, TheConfigurationShapesEveryFieldForItsGrid) {
  RunConfig c;
  c.grid.nx = 700;
  c.grid.ny = 9;
  const auto expect_shaped = [](ModelState& s) {
    std::set<Field*> seen;
    for (Field ModelState::*f : ModelState::FIELDS) {
      ASSERT_NE(f, nullptr);
      EXPECT_TRUE(seen.insert(&(s.*f)).second);
      EXPECT_EQ((s.*f).shape(), grid_shape(700, 9));
      // The corner beyond the last cell is storage, zeroed.
      EXPECT_EQ((s.*f)(701, 10), 0.0);
    }
  };
  auto reshaped = std::make_unique<ModelState>();
  set_configuration(*reshaped, c);
  expect_shaped(*reshaped);
  // Made of the grid's shape: its storage kept by the configuration.
  auto made = std::make_unique<ModelState>(grid_shape(700, 9));
  expect_shaped(*made);
  std::set<const double*> storage;
  for (Field ModelState::*f : ModelState::FIELDS) storage.insert((made.get()->*f).data());
  set_configuration(*made, c);
  for (Field ModelState::*f : ModelState::FIELDS) EXPECT_EQ(storage.count((made.get()->*f).data()), 1u);
}

TEST(FieldShape, RowsLeaveRoomForTheVectorChunksInWholeCacheLines) {
  // A chunk of 4 points from I = NX-2 on reads up to NX+2 and stores up to
  // NX+1: those slots must lie in the same row, so that threads owning
  // neighbouring rows never store into each other's.
  for (const int nx : {5, 62, 497, 500, 2000, 2044, 20000}) {
    const FieldShape shape = grid_shape(nx, 7);
    EXPECT_GE(shape.stride, nx + 3) << nx;
    EXPECT_EQ(shape.stride % 8, 0) << nx;
    EXPECT_LT(shape.stride, nx + 12) << nx;
    EXPECT_EQ(shape.columns, nx + 1);
    EXPECT_EQ(shape.rows, 8);
    EXPECT_EQ(shape.offset(1, 2), shape.stride);
  }
  // Element (1,1) starts a cache line, whatever the allocation gave.
  for (int k = 0; k < 40; ++k) {
    const Field f(grid_shape(62, 46));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f.data()) % 64, 0u);
  }
}

TEST(FieldIndexCheck, AcceptsOneTo500Only) {
  auto f = std::make_unique<Field>();
  struct Case {
    int i, j;
    bool ok;
  };
  for (const Case c : {Case{1, 1, true},
                       {500, 500, true},
                       {1, 500, true},
                       {0, 1, false},
                       {1, 0, false},
                       {501, 1, false},
                       {1, 501, false},
                       {-3, 7, false}}) {
    if (c.ok) {
      EXPECT_NO_THROW(f->at(c.i, c.j) = 1.0) << c.i << "," << c.j;
    } else {
      try {
        f->at(c.i, c.j);
        ADD_FAILURE() << "no error for " << c.i << "," << c.j;
      } catch (const FatalError& e) {
        EXPECT_STREQ(e.what(), "Program Exception - array bounds exceeded");
      }
    }
  }
}

}  // namespace
}  // namespace surge
