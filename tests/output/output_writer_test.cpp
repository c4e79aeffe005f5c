// The writer's thread: records written whole and in order while the caller
// goes on, a failure reported once by the next wait, the write under way
// finished before the writer is gone or an alarm's pause, the signals left
// to the caller.
#include "output/output_writer.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "core/model_state.hpp"
#include "support/fatal.hpp"

namespace surge {
namespace {

using testing::fatal_text;

TEST(OutputWriter, WritesEachRecordTakenWholeWhileTheCallerGoesOn) {
  // The caller fills the record, hands it over and changes it only after the
  // next wait: every record arrives as it was taken.
  std::vector<int> record(1000);
  std::vector<long> sums;
  OutputWriter writer([&] {
    long sum = 0;
    for (int v : record) sum += v;
    sums.push_back(sum);
  });
  for (int k = 0; k < 50; ++k) {
    writer.wait();
    for (int& v : record) v = k;
    writer.post();
  }
  writer.wait();
  ASSERT_EQ(sums.size(), 50u);
  for (int k = 0; k < 50; ++k) EXPECT_EQ(sums[k], 1000L * k) << k;
}

TEST(OutputWriter, AFailureComesOutOfTheNextWaitOnceAndTheWriterGoesOn) {
  int writes = 0;
  OutputWriter writer([&] {
    if (++writes == 2) throw FatalError("cannot write file: No space left on device, unit 983, file F.dat");
  });
  writer.post();
  EXPECT_EQ(fatal_text([&] { writer.wait(); }), "(no error)");
  writer.post();
  EXPECT_EQ(fatal_text([&] { writer.wait(); }),
            "cannot write file: No space left on device, unit 983, file F.dat");
  EXPECT_EQ(fatal_text([&] { writer.wait(); }), "(no error)");
  writer.post();
  writer.wait();
  EXPECT_EQ(writes, 3);
}

TEST(OutputWriter, EndsOnlyOnceTheWriteUnderWayIsDoneAndDropsItsFailure) {
  bool done = false;
  {
    OutputWriter writer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      done = true;
      throw FatalError("dropped: the run is ending on an error of its own");
    });
    writer.post();
  }
  EXPECT_TRUE(done);
}

TEST(OutputWriter, AnAlarmIsRaisedOnceTheWriteUnderWayIsDoneAndItsFailureKept) {
  struct Alarm final : FrictionAlarm {
    const bool* written = nullptr;
    std::vector<bool> seen;  // whether the write was done, at each alarm
    void raise(const ModelState&, int, int, double) override { seen.push_back(*written); }
  };
  bool written = false;
  Alarm console;
  console.written = &written;
  OutputWriter writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    written = true;
    throw FatalError("cannot write file: No space left on device, unit 983, file F.dat");
  });
  const ModelState s;
  writer.post();
  AlarmAfterWrites(console, &writer).raise(s, 3, 4, 1e9);
  AlarmAfterWrites(console, nullptr).raise(s, 3, 4, 1e9);  // a run without a writer
  EXPECT_EQ(console.seen, (std::vector<bool>{true, true}));
  EXPECT_EQ(fatal_text([&] { writer.wait(); }),
            "cannot write file: No space left on device, unit 983, file F.dat");
}

TEST(OutputWriter, LeavesTheSignalsToTheLoopsThread) {
  std::vector<int> blocked;
  OutputWriter writer([&] {
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
      if (sigismember(&now, sig) == 1) blocked.push_back(sig);
  });
  writer.post();
  writer.wait();
  EXPECT_EQ(blocked, (std::vector<int>{SIGINT, SIGTERM, SIGHUP}));
  sigset_t here;
  pthread_sigmask(SIG_BLOCK, nullptr, &here);
  EXPECT_EQ(sigismember(&here, SIGTERM), 0);  // the caller's mask as it was
}

}  // namespace
}  // namespace surge
