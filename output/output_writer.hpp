#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "core/friction_alarm.hpp"

namespace surge {

// Writes the records of the output steps on a thread of its own, so that the
// time loop goes on while they are formatted and written. One record at a
// time: the loop hands a record over only once the one before it is written
// (wait()), and the record's data must stay as they are until then. A write
// that fails is reported by the next wait(), with the error it threw.
class OutputWriter {
 public:
  // write: the work of one output step, run on the writer's thread.
  explicit OutputWriter(std::function<void()> write);
  // Waits for the write under way; its failure, if any, is dropped (the run
  // is ending on an error of its own).
  ~OutputWriter();
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  // Starts the write of the record just taken; the one before must have
  // been waited for.
  void post();
  // Returns once no write is under way; throws the failure of the last
  // write, once.
  void wait();
  // Returns once no write is under way; a failure is kept for wait().
  void settle();

 private:
  void loop();

  std::function<void()> write_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool posted_ = false;  // a write is due or under way
  bool ending_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

// A friction alarm raised once the writer has no write under way (none
// without a writer): a command typed at the console's pause then finds the
// files of every output so far whole.
class AlarmAfterWrites final : public FrictionAlarm {
 public:
  AlarmAfterWrites(FrictionAlarm& alarm, OutputWriter* writer) : alarm_(alarm), writer_(writer) {}
  void raise(const ModelState& s, int I, int J, double FRIC) override;

 private:
  FrictionAlarm& alarm_;
  OutputWriter* writer_;
};

}  // namespace surge
