#include "dynamics/thread_team.hpp"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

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

cpu_set_t cpu_set(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) CPU_SET(c, &set);
  return set;
}

// The processor time of the whole process so far, ticks of /proc/stat.
double own_ticks() {
  rusage use{};
  if (getrusage(RUSAGE_SELF, &use) != 0) return 0.0;
  const double seconds = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                         1e-6 * static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
  return seconds * static_cast<double>(sysconf(_SC_CLK_TCK));
}

// busy_ticks of the machine now; empty if /proc/stat cannot be read.
std::vector<long> busy_now() {
  std::ifstream in("/proc/stat");
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return busy_ticks(text);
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

ThreadTeam::ThreadTeam(int members)
    : done_(static_cast<std::size_t>(members < 1 ? 1 : members)), allowed_(usable_cpu_list()) {
  if (size() > 1 && size() <= static_cast<int>(allowed_.size())) {
    busy_ = busy_now();
    own_ = own_ticks();
    looked_ = Clock::now();
    pinning_ = !busy_.empty();
  }
  workers_.reserve(done_.size() - 1);
  for (int m = 1; m < size(); ++m) workers_.emplace_back([this, m] { work(m); });
}

ThreadTeam::~ThreadTeam() {
  stop_ = true;
  start_.advance_to(++round_);
  for (auto& w : workers_) w.join();
  if (pinned_) unpin();
}

void ThreadTeam::review_pinning() {
  const auto now = Clock::now();
  if (now - looked_ < PIN_WINDOW) return;
  std::vector<long> busy = busy_now();
  const double own = own_ticks();
  if (busy.size() != busy_.size()) {
    pinning_ = false;
    if (pinned_) unpin();
    return;
  }
  std::vector<long> window(busy.size());
  for (std::size_t c = 0; c < busy.size(); ++c) window[c] = busy[c] - busy_[c];
  const std::vector<int> cpus = idle_cpus(size(), pinned_ ? pinned_to_ : allowed_, window, own - own_);
  busy_ = std::move(busy);
  own_ = own;
  looked_ = now;
  if (pinned_ && cpus.empty())
    unpin();
  else if (!pinned_ && !cpus.empty())
    pin(cpus);
}

void ThreadTeam::pin(const std::vector<int>& cpus) {
  pinned_ = true;
  pinned_to_ = cpus;
  bool all = true;
  for (int m = 0; m < size(); ++m) {
    const cpu_set_t one = cpu_set({cpus[static_cast<std::size_t>(m)]});
    all = all && (m == 0 ? sched_setaffinity(0, sizeof one, &one)
                         : pthread_setaffinity_np(workers_[static_cast<std::size_t>(m - 1)].native_handle(),
                                                  sizeof one, &one)) == 0;
  }
  if (!all) {
    unpin();
    pinning_ = false;
  }
}

void ThreadTeam::unpin() {
  const cpu_set_t set = cpu_set(allowed_);
  sched_setaffinity(0, sizeof set, &set);
  for (auto& w : workers_)
    if (w.joinable()) pthread_setaffinity_np(w.native_handle(), sizeof set, &set);
  pinned_ = false;
}

void ThreadTeam::run(void (*call)(void*, int), void* job) {
  if (pinning_) review_pinning();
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

std::vector<int> usable_cpu_list() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

std::vector<long> busy_ticks(const std::string& proc_stat) {
  std::vector<long> busy;
  std::istringstream lines(proc_stat);
  for (std::string line; std::getline(lines, line);) {
    int cpu = -1;
    // user nice system idle iowait irq softirq steal: all but idle and iowait
    long t[8] = {};
    if (line.size() < 4 || line.compare(0, 3, "cpu") != 0 || line[3] < '0' || line[3] > '9')
      continue;  // the total of all processors, or not a processor
    if (std::sscanf(line.c_str(), "cpu%d %ld %ld %ld %ld %ld %ld %ld %ld", &cpu, &t[0], &t[1], &t[2], &t[3],
                    &t[4], &t[5], &t[6], &t[7]) < 9 ||
        cpu < 0 || cpu >= CPU_SETSIZE)
      continue;
    if (busy.size() <= static_cast<std::size_t>(cpu)) busy.resize(static_cast<std::size_t>(cpu) + 1, -1);
    busy[static_cast<std::size_t>(cpu)] = t[0] + t[1] + t[2] + t[5] + t[6] + t[7];
  }
  return busy;
}

std::vector<int> idle_cpus(int members, const std::vector<int>& allowed, const std::vector<long>& busy,
                           double own_ticks) {
  std::vector<int> known;
  for (int c : allowed)
    if (c >= 0 && static_cast<std::size_t>(c) < busy.size() && busy[static_cast<std::size_t>(c)] >= 0)
      known.push_back(c);
  if (members < 1 || static_cast<int>(known.size()) < members) return {};
  std::stable_sort(known.begin(), known.end(), [&busy](int a, int b) {
    return busy[static_cast<std::size_t>(a)] < busy[static_cast<std::size_t>(b)];
  });
  known.resize(static_cast<std::size_t>(members));
  double taken = 0.0;
  for (int c : known) taken += static_cast<double>(busy[static_cast<std::size_t>(c)]);
  if (taken > own_ticks + OTHERS_TICKS) return {};
  std::sort(known.begin(), known.end());
  return known;
}

}  // namespace surge
