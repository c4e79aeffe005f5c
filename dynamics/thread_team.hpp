#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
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

 private:
  bool reached(std::uint32_t value) const noexcept;

  std::atomic<std::uint32_t> count_{0};
  mutable std::atomic<std::uint32_t> sleepers_{0};
};

// members threads, the caller as member 0 and members - 1 workers started
// at construction and joined at destruction.
//
// A team of two or more pins each member to a processor of its own (rows
// stay in that processor's cache, and no member is moved onto a processor
// another member waits on), but only while the processors it takes are
// otherwise idle. Every PIN_WINDOW, at a round, it reads the work each
// processor the process may use has done since the last look (nothing waits
// for a sample: the rounds of the first window run unpinned): unpinned, it
// pins the team to the members processors least busy over the window if
// they did no more work than the process itself and OTHERS_TICKS; pinned,
// it unpins it once its processors did more, so that a process that comes
// to share them drives the members back to the scheduler. A team larger
// than the processors the process may use is never pinned. At destruction
// the caller gets back the processors it had.
class ThreadTeam {
 public:
  static constexpr auto PIN_WINDOW = std::chrono::milliseconds(50);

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
  // Whether the members are pinned to processors of their own.
  bool pinned() const { return pinned_; }

 private:
  template <class Job>
  static void call(void* job, int member) {
    (*static_cast<Job*>(job))(member);
  }
  void run(void (*call)(void*, int), void* job);
  void work(int member);
  // At a round PIN_WINDOW after the last look: pins or unpins the team by
  // the work of the processors since then.
  void review_pinning();
  // Member m on cpus[m] alone.
  void pin(const std::vector<int>& cpus);
  // Every member on the processors of allowed_ again.
  void unpin();

  // Set by member 0 before it advances start_, read by the workers after.
  void (*call_)(void*, int) = nullptr;
  void* job_ = nullptr;
  std::uint32_t round_ = 0;
  bool stop_ = false;

  Progress start_;
  std::vector<Progress> done_;  // done_[m]: the last round member m finished
  std::vector<std::thread> workers_;

  std::vector<int> allowed_;  // the caller's processors at construction
  std::vector<int> pinned_to_;
  bool pinning_ = false;  // the team may be pinned: it is looked at every PIN_WINDOW
  bool pinned_ = false;
  // The last look: busy_ticks, and the process's processor time in ticks.
  std::vector<long> busy_;
  double own_ = 0.0;
  std::chrono::steady_clock::time_point looked_;
};

// The processors this process may run on.
int usable_cpus();
// Their numbers, ascending.
std::vector<int> usable_cpu_list();

// From the text of /proc/stat: the ticks each processor (by number) spent
// running anything, idle and I/O wait left out; -1 for a number it lacks.
std::vector<long> busy_ticks(const std::string& proc_stat);

// Work of other processes on the processors a team takes that still counts
// as idle, ticks: the rounding of the tick counts and the odd kernel thread.
inline constexpr double OTHERS_TICKS = 2.0;

// The processors a team of members takes among allowed, ascending: the
// members least busy between two samples (busy, the difference of two
// busy_ticks; a lower number first among equals), if together they were
// busy at most own_ticks (the process's own time over the window) plus
// OTHERS_TICKS; none if not, or if allowed has fewer than members.
std::vector<int> idle_cpus(int members, const std::vector<int>& allowed, const std::vector<long>& busy,
                           double own_ticks);

}  // namespace surge
