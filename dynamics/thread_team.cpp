#include "dynamics/thread_team.hpp"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace surge {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto SPIN = std::chrono::microseconds(4);
constexpr auto YIELD = std::chrono::milliseconds(1);

inline void cpu_relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The address of the futex word of a; wait and wake only read it.
const void* word(const std::atomic<std::uint32_t>& a) noexcept {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  return &a;
}

void futex_wait(const std::atomic<std::uint32_t>& a, std::uint32_t seen) noexcept {
  syscall(SYS_futex, word(a), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void futex_wake_all(const std::atomic<std::uint32_t>& a) noexcept {
  syscall(SYS_futex, word(a), FUTEX_WAKE_PRIVATE, 0x7fffffff, nullptr, nullptr, 0);
}

}  // namespace

bool Progress::reached(std::uint32_t value) const noexcept {
  return static_cast<std::int32_t>(count_.load(std::memory_order_acquire) - value) >= 0;
}

void Progress::advance_to(std::uint32_t value) noexcept {
  // Sequentially consistent, as is the sleeper's count below: either the
  // waiter sees the new count, or this thread sees the waiter.
  count_.store(value, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) != 0) futex_wake_all(count_);
}

void Progress::wait_for(std::uint32_t value) const noexcept {
  if (reached(value)) return;
  const auto start = Clock::now();
  for (int k = 1; !reached(value); ++k) {
    if (k % 64 != 0) {
      cpu_relax();
      continue;
    }
    const auto waited = Clock::now() - start;
    if (waited < SPIN) continue;
    if (waited < YIELD) {
      sched_yield();
      continue;
    }
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
      const std::uint32_t seen = count_.load(std::memory_order_seq_cst);
      if (static_cast<std::int32_t>(seen - value) >= 0) break;
      futex_wait(count_, seen);  // returns at once if the count is no longer seen
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
}

ThreadTeam::ThreadTeam(int members) : done_(static_cast<std::size_t>(members < 1 ? 1 : members)) {
  workers_.reserve(done_.size() - 1);
  for (int m = 1; m < size(); ++m) workers_.emplace_back([this, m] { work(m); });
}

ThreadTeam::~ThreadTeam() {
  stop_ = true;
  start_.advance_to(++round_);
  for (auto& w : workers_) w.join();
}

void ThreadTeam::run(void (*call)(void*, int), void* job) {
  call_ = call;
  job_ = job;
  start_.advance_to(++round_);
  call(job, 0);
  for (int m = 1; m < size(); ++m) done_[static_cast<std::size_t>(m)].wait_for(round_);
}

void ThreadTeam::work(int member) {
  for (std::uint32_t round = 1;; ++round) {
    start_.wait_for(round);
    if (stop_) return;
    call_(job_, member);
    done_[static_cast<std::size_t>(member)].advance_to(round);
  }
}

int usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n < 1 ? 1 : n;
}

}  // namespace surge
