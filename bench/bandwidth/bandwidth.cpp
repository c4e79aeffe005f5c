// The machine's memory bandwidth, STREAM style: copy (c = a) and triad
// (a = b + s * c) over arrays far larger than the caches, at the thread
// counts given (default 1, 4, 8 and every processor this process may use).
// Each thread owns a contiguous slice, touches it first (so that its pages
// are its own) and is pinned to the k-th processor of the process's
// affinity mask. Bytes are counted as STREAM counts them: 16 per element of
// a copy, 24 of a triad (a store's read for ownership not counted; with it
// the traffic is 24 and 32). First it prints the clock of one processor,
// from the time of a chain of dependent integer additions (one cycle each),
// for the instructions per cycle of a timed run (bench/README.md).
//
//   bandwidth [-m MIB_PER_ARRAY] [-r REPEATS] [THREADS...]
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<int> allowed_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

void pin_to(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Result {
  double copy_best, copy_median, triad_best, triad_median;  // GB/s
};

// One measurement at `threads` threads: `repeats` copies and triads, each
// timed from the moment all threads start to the moment the last one ends.
Result measure(int threads, std::size_t n, int repeats, const std::vector<int>& cpus) {
  std::unique_ptr<double[]> a(new double[n]), b(new double[n]), c(new double[n]);
  std::vector<double> copy_s, triad_s;
  Clock::time_point start;
  std::barrier sync(threads + 1);
  std::vector<std::thread> team;
  for (int t = 0; t < threads; ++t) {
    team.emplace_back([&, t] {
      pin_to({cpus[t % cpus.size()]});
      const std::size_t lo = n * t / threads, hi = n * (t + 1) / threads;
      for (std::size_t i = lo; i < hi; ++i) a[i] = 1.0, b[i] = 2.0, c[i] = 0.5;
      sync.arrive_and_wait();
      for (int r = 0; r < repeats; ++r) {
        sync.arrive_and_wait();
        for (std::size_t i = lo; i < hi; ++i) c[i] = a[i];
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        for (std::size_t i = lo; i < hi; ++i) a[i] = b[i] + 3.0 * c[i];
        sync.arrive_and_wait();
      }
    });
  }
  sync.arrive_and_wait();  // pages touched
  for (int r = 0; r < repeats; ++r) {
    start = Clock::now();
    sync.arrive_and_wait();
    sync.arrive_and_wait();
    copy_s.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    start = Clock::now();
    sync.arrive_and_wait();
    sync.arrive_and_wait();
    triad_s.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  for (auto& th : team) th.join();
  // Keep the results observable.
  volatile double sink = a[n / 2] + c[n / 3];
  (void)sink;
  const double copy_bytes = 16.0 * n, triad_bytes = 24.0 * n;
  return {copy_bytes / *std::min_element(copy_s.begin(), copy_s.end()) / 1e9,
          copy_bytes / median(copy_s) / 1e9,
          triad_bytes / *std::min_element(triad_s.begin(), triad_s.end()) / 1e9,
          triad_bytes / median(triad_s) / 1e9};
}

// Cycles per second of the calling thread's processor: 2e9 additions, each
// waiting for the one before it, take 2e9 cycles (x86-64: one-cycle adds).
double clock_hz() {
  constexpr long chains = 20000000;
  long x = 0;
  const auto start = Clock::now();
  for (long k = 0; k < chains; ++k) {
#define SURGE_ADD10                                                  \
  "add $1, %0\n add $1, %0\n add $1, %0\n add $1, %0\n add $1, %0\n" \
  "add $1, %0\n add $1, %0\n add $1, %0\n add $1, %0\n add $1, %0\n"
    asm volatile(SURGE_ADD10 SURGE_ADD10 SURGE_ADD10 SURGE_ADD10 SURGE_ADD10 SURGE_ADD10 SURGE_ADD10
                     SURGE_ADD10 SURGE_ADD10 SURGE_ADD10
                 : "+r"(x));
#undef SURGE_ADD10
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return static_cast<double>(x) / seconds;
}

int positive(const char* text, const char* what) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < 1 || v > 100000) {
    std::fprintf(stderr, "bandwidth: %s must be a positive integer, not '%s'\n", what, text);
    std::exit(2);
  }
  return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
  int mib = 512, repeats = 10;
  std::vector<int> counts;
  for (int k = 1; k < argc; ++k) {
    if (!std::strcmp(argv[k], "-m") && k + 1 < argc) {
      mib = positive(argv[++k], "-m (MiB per array)");
    } else if (!std::strcmp(argv[k], "-r") && k + 1 < argc) {
      repeats = positive(argv[++k], "-r (repeats)");
    } else {
      counts.push_back(positive(argv[k], "a thread count"));
    }
  }
  const std::vector<int> cpus = allowed_cpus();
  if (cpus.empty()) {
    std::fprintf(stderr, "bandwidth: the processors of this process are unknown\n");
    return 1;
  }
  const int all = static_cast<int>(cpus.size());
  if (counts.empty()) {
    for (int t : {1, 4, 8})
      if (t < all) counts.push_back(t);
    counts.push_back(all);
  }
  pin_to({cpus.front()});
  clock_hz();  // the processor leaves its idle clock
  std::vector<double> hz;
  for (int k = 0; k < 5; ++k) hz.push_back(clock_hz());
  std::printf("clock of processor %d: %.2f GHz (median of 5 chains of dependent additions)\n", cpus.front(),
              median(hz) / 1e9);
  pin_to(cpus);  // the main thread only waits from here on
  const std::size_t n = static_cast<std::size_t>(mib) * 1024 * 1024 / sizeof(double);
  std::printf("3 arrays of %d MiB, %d repeats, %d processors allowed; GB/s (1e9 bytes), STREAM byte counts\n",
              mib, repeats, all);
  std::printf("%8s %12s %12s %12s %12s\n", "threads", "copy best", "copy median", "triad best",
              "triad median");
  for (int t : counts) {
    const Result r = measure(t, n, repeats, cpus);
    std::printf("%8d %12.1f %12.1f %12.1f %12.1f\n", t, r.copy_best, r.copy_median, r.triad_best,
                r.triad_median);
    std::fflush(stdout);
  }
}
