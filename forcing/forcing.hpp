#pragma once

#include <memory>
#include <string>
#include <utility>

// What the atmosphere does at a model time: air pressure at sea level PA (Pa)
// and the 10 m wind UW, VW (m/s, toward the east and the north) at every cell
// centre I = 1..NX, J = 1..NY. A source is built once at start-up, after the
// grid has been read, and checks there that it covers the run's grid and
// time span; evaluating it never fails and allocates nothing. (The three
// text files are no source: input/readers reads them straight into the
// state, where they stay for the run.)

#include "core/field.hpp"
#include "core/model_state.hpp"

namespace surge {

// The run's time span: model time t (seconds since the run's start) is the
// calendar time start + t, in seconds since 1970-01-01T00:00:00 UTC.
struct RunWindow {
  double start = 0.0;
  double duration = 0.0;
  double end() const { return start + duration; }
};

// The three forcing fields at the cell centres.
struct ForcingFields {
  Field PA, UW, VW;
};

class ForcingSource {
 public:
  virtual ~ForcingSource() = default;
  // Writes pa, uw and vw at I = 1..NX, J = 1..NY of s for model time t
  // (0 <= t <= the run's duration).
  virtual void evaluate(double t, const ModelState& s, Field& pa, Field& uw, Field& vw) const = 0;
  // True when every evaluation gives the same fields.
  virtual bool steady() const = 0;
};

// Refuses forcing fields that no weather gives (core/air_pressure.hpp): a
// pressure or a wind that is not finite or beyond its limits, reported with
// the quantity, the time `when` and the first cell in reading order.
void check_forcing_fields(const ModelState& s, const Field& pa, const Field& uw, const Field& vw,
                          const std::string& when);

// A source whose every evaluation is checked by check_forcing_fields, its
// reports giving the calendar time (start: that of model time 0, seconds
// since 1970).
class CheckedForcing final : public ForcingSource {
 public:
  CheckedForcing(std::unique_ptr<ForcingSource> source, double start)
      : source_(std::move(source)), start_(start) {}
  void evaluate(double t, const ModelState& s, Field& pa, Field& uw, Field& vw) const override;
  bool steady() const override { return source_->steady(); }

 private:
  std::unique_ptr<ForcingSource> source_;
  double start_;
};

// The forcing of a run that evaluates its source every `update` seconds of
// model time (and at the run's end) and blends linearly in time between the
// two evaluations around the current time. Both time levels are allocated
// once; set() evaluates only when the time passes into the next interval.
class ForcingLevels {
 public:
  // Its time levels take fields of the given shape (the state's).
  ForcingLevels(const ForcingSource& source, double update, double duration, const FieldShape& shape);

  // The bytes its two time levels take for fields of the given shape.
  static std::size_t bytes(const FieldShape& shape) { return 2 * 3 * Field::bytes(shape); }

  // Sets PA, UW and VW of s for model time t (0 <= t <= duration).
  void set(double t, ModelState& s);
  // set in two parts: the levels for t, evaluated when t has passed into
  // the next interval; then the blend for t of rows J = j0..j1, each cell
  // on its own, so that rows may be blended apart, and at any time t for
  // which the levels are prepared.
  void prepare(double t, const ModelState& s);
  void blend_rows(ModelState& s, double t, int j0, int j1) const;
  // Whether the levels prepared are those of t: a blend at t needs no
  // prepare first.
  bool prepared_for(double t) const { return primed_ && interval(t) == key_[earlier_]; }

 private:
  // Update time k: k * update, the run's end at most.
  double update_time(long k) const;
  // The k of the interval [update_time(k), update_time(k + 1)] that holds
  // t; at the run's end, the last one.
  long interval(double t) const;
  void evaluate_into(int level, long k, const ModelState& s);

  const ForcingSource& source_;
  double update_, duration_;
  ForcingFields level_[2];
  long key_[2] = {0, 0};  // the update index each level holds
  int earlier_ = 0;
  bool primed_ = false;
};

}  // namespace surge
