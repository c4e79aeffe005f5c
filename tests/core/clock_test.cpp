#include "core/clock.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/run_config.hpp"

namespace surge {
namespace {

std::unique_ptr<ModelState> configured() {
  auto s = std::make_unique<ModelState>();
  set_configuration(*s);
  return s;
}

std::string tag(const ModelState& s) {
  return std::string(s.HH, 2);
}

void advance_to(ModelState& s, int step) {
  while (s.NSTEP < step) advance_clock(s);
}

TEST(Clock, FirstStep) {
  auto s = configured();
  advance_clock(*s);
  EXPECT_EQ(s->NSTEP, 1);
  EXPECT_EQ(s->TIME, 1);
  EXPECT_EQ(static_cast<double>(s->HOURS), 0.00027777778450399637);
  EXPECT_EQ(s->TMOD, 1.0);
  EXPECT_EQ(s->HH[0], 0);  // not a whole hour: the tag is untouched
  EXPECT_EQ(s->HH[1], 0);
  EXPECT_FALSE(is_output_step(*s, 3600));
}

TEST(Clock, HourTagsAndOutputSteps) {
  struct Case {
    int step;
    const char* hh;
  };
  auto s = configured();
  for (const Case c : {Case{3600, "01"}, Case{36000, "10"}, Case{86400, "24"}, Case{90000, "25"}}) {
    advance_to(*s, c.step);
    EXPECT_EQ(s->TIME, c.step);
    EXPECT_EQ(s->HOURS, static_cast<float>(c.step / 3600));
    EXPECT_EQ(s->TMOD, 0.0);
    EXPECT_TRUE(is_output_step(*s, 3600));
    EXPECT_EQ(tag(*s), c.hh) << "step " << c.step;
  }
}

TEST(Clock, TagKeptBetweenHours) {
  auto s = configured();
  advance_to(*s, 3601);
  EXPECT_EQ(tag(*s), "01");
  EXPECT_EQ(s->TMOD, 1.0);
}

TEST(StopRule, RunsExactly90000StepsWith25Outputs) {
  auto s = configured();
  int outputs = 0;
  std::string last_tag;
  do {
    advance_clock(*s);
    if (is_output_step(*s, 3600)) {
      ++outputs;
      last_tag = tag(*s);
    }
    if (s->NSTEP == 86400) {
      EXPECT_FALSE(stop_rule(*s, 90000));
    }
  } while (!stop_rule(*s, 90000));
  EXPECT_EQ(s->NSTEP, 90000);
  EXPECT_EQ(outputs, 25);
  EXPECT_EQ(last_tag, "25");
}

TEST(StopRule, TheFixedProgramsStepCount) {
  // NSTEPMAX = 86400 compared only on multiples of 10000 steps ends the run
  // after step 90000: the step count of the default configuration.
  EXPECT_EQ(RunConfig().step_count(), 90000);
  EXPECT_EQ(RunConfig().output_every(), 3600);
  auto s = configured();
  for (int step : {10000, 80000, 86400, 89999}) {
    s->NSTEP = step;
    EXPECT_FALSE(stop_rule(*s, 90000)) << step;
  }
  s->NSTEP = 90000;
  EXPECT_TRUE(stop_rule(*s, 90000));
}

}  // namespace
}  // namespace surge
