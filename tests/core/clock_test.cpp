#include "core/clock.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/run_config.hpp"

namespace surge {
namespace {

std::unique_ptr<ModelState> configured(const RunConfig& c = {}) {
  auto s = std::make_unique<ModelState>();
  set_configuration(*s, c);
  return s;
}

TEST(Clock, FirstStep) {
  auto s = configured();
  advance_clock(*s);
  EXPECT_EQ(s->NSTEP, 1);
  EXPECT_EQ(model_seconds(*s), 1.0);
  EXPECT_FALSE(is_output_step(*s));
  EXPECT_FALSE(stop_rule(*s));
}

TEST(StopRule, TheFixedProgramRunsExactly90000StepsWithAnOutputEveryHour) {
  // A limit of 86400 steps compared only on multiples of 10000 steps ends
  // the run after step 90000: the step count of the default configuration.
  auto s = configured();
  EXPECT_EQ(s->NSTEPS, 90000);
  EXPECT_EQ(s->NOUT, 3600);
  std::vector<int> outputs;
  do {
    advance_clock(*s);
    if (is_output_step(*s)) outputs.push_back(s->NSTEP);
    if (s->NSTEP == 86400) {
      EXPECT_FALSE(stop_rule(*s));
    }
  } while (!stop_rule(*s));
  EXPECT_EQ(s->NSTEP, 90000);
  EXPECT_EQ(model_seconds(*s), 90000.0);
  ASSERT_EQ(outputs.size(), 25u);
  EXPECT_EQ(outputs.front(), 3600);
  EXPECT_EQ(outputs.back(), 90000);
}

TEST(Clock, ConfiguredStepAndOutputInterval) {
  RunConfig c;
  c.time.step_seconds = 0.75;
  c.time.hours = 2.0;
  c.output.interval_minutes = 15.0;
  auto s = configured(c);
  EXPECT_EQ(s->NSTEPS, 9600);
  EXPECT_EQ(s->NOUT, 1200);
  EXPECT_EQ(model_seconds(*s, s->NSTEPS), 7200.0);
  s->NSTEP = 1199;
  advance_clock(*s);
  EXPECT_TRUE(is_output_step(*s));
  EXPECT_EQ(model_seconds(*s), 900.0);
  s->NSTEP = 9599;
  EXPECT_FALSE(stop_rule(*s));
  advance_clock(*s);
  EXPECT_TRUE(stop_rule(*s));
}

// The step "auto" rounds down to whole seconds that divide every interval,
// to whole milliseconds when no whole second does, and finds none below 1 ms.
TEST(Clock, LargestDividingStep) {
  const struct {
    double at_most;
    std::vector<double> intervals;  // s
    double step;
  } cases[] = {
      {30.42, {3600, 600}, 30}, {41.7, {1800}, 40},   {59.9, {3600, 600, 900}, 50},
      {45, {90, 600}, 30},      {5000, {3600}, 3600}, {5000, {7200, 86400}, 3600},
      {0.7, {3600}, 0.64},      {10, {0.6}, 0.6},     {0.0009, {3600}, 0},
      {100, {1e-4}, 0},
  };
  for (const auto& k : cases) {
    std::vector<RunConfig::Interval> intervals;
    for (double seconds : k.intervals) intervals.push_back({"output", seconds});
    EXPECT_EQ(largest_dividing_step(k.at_most, intervals), k.step) << k.at_most << " s";
  }
}

TEST(Clock, StepIntervalsAreThoseThatVaryOrAreWrittenOnTheWay) {
  RunConfig c;
  c.output.interval_minutes = 30.0;
  c.output.checkpoint_hours = 6.0;  // without a checkpoint: none on the way
  const auto seconds = [](const RunConfig& c) {
    std::vector<double> s;
    for (const auto& in : c.step_intervals()) s.push_back(in.seconds);
    return s;
  };
  EXPECT_EQ(seconds(c), std::vector<double>{1800.0});
  c.forcing.source = ForcingKind::track;
  c.output.checkpoint = "restart.nc";
  EXPECT_EQ(seconds(c), (std::vector<double>{1800.0, 600.0, 21600.0}));
}

}  // namespace
}  // namespace surge
