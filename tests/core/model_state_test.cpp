#include "core/model_state.hpp"

#include <gtest/gtest.h>

#include <memory>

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
