#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

// The threads that share out a step: a team whose members run one job
// together, and the counters by which they wait for each other.
namespace surge {

// A count that one thread advances and others wait for. A waiter spins for
// a few microseconds, then yields the processor for up to a millisecond,
// then sleeps until the count is advanced: a thread whose partner has lost
// its processor gives its own up, and a team held up for long (a pause of
// the friction alarm, the hourly output) takes no processor at all.
class alignas(64) Progress {
 public:
  // Publishes value (and everything this thread wrote before) to waiters.
  void advance_to(std::uint32_t value) noexcept;
  // Returns once the count has reached value, counting modulo 2^32.
  void wait_for(std::uint32_t value) const noexcept;
  // Whether the count has reached value: wait_for would return at once.
  bool reached(std::uint32_t value) const noexcept;

 private:
  std::atomic<std::uint32_t> count_{0};
  mutable std::atomic<std::uint32_t> sleepers_{0};
};

// members threads, the caller as member 0 and members - 1 workers started
// at construction and joined at destruction.
class ThreadTeam {
 public:
  explicit ThreadTeam(int members);
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  int size() const { return static_cast<int>(done_.size()); }

  // Runs job(member) on every member at once and returns when all have
  // returned. The rounds are numbered from 1; round() is the one running
  // (or the last one run), so that a job may number its own stages by it.
  template <class Job>
  void run(Job& job) {
    run(&call<Job>, &job);
  }
  std::uint32_t round() const { return round_; }

 private:
  template <class Job>
  static void call(void* job, int member) {
    (*static_cast<Job*>(job))(member);
  }
  void run(void (*call)(void*, int), void* job);
  void work(int member);

  // Set by member 0 before it advances start_, read by the workers after.
  void (*call_)(void*, int) = nullptr;
  void* job_ = nullptr;
  std::uint32_t round_ = 0;
  bool stop_ = false;

  Progress start_;
  std::vector<Progress> done_;  // done_[m]: the last round member m finished
  std::vector<std::thread> workers_;
};

// The processors this process may run on.
int usable_cpus();

}  // namespace surge
