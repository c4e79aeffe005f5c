// What one meeting of a team of threads costs, for the choice of the
// threaded step's synchronisation: a round of the step's own team (start
// and end of a job that does nothing), a round of C++20 std::barrier, and
// OpenMP's fork and join of a parallel region and its barrier.
#include <benchmark/benchmark.h>

#include <barrier>
#include <thread>
#include <vector>

#include "dynamics/thread_team.hpp"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

void BM_TeamRound(benchmark::State& st) {
  surge::ThreadTeam team(static_cast<int>(st.range(0)));
  auto job = [](int) {};
  for (auto _ : st) team.run(job);
}

void BM_StdBarrier(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const auto rounds = st.max_iterations;
  std::barrier<> barrier(n);
  std::vector<std::thread> others;
  for (int k = 1; k < n; ++k)
    others.emplace_back([&] {
      for (benchmark::IterationCount r = 0; r < rounds; ++r) barrier.arrive_and_wait();
    });
  for (auto _ : st) barrier.arrive_and_wait();
  for (auto& t : others) t.join();
}

#ifdef _OPENMP
void BM_OpenMPParallelRegion(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  for (auto _ : st) {
#pragma omp parallel num_threads(n)
    benchmark::DoNotOptimize(omp_get_thread_num());
  }
}

#endif

void teams(benchmark::internal::Benchmark* b) {
  for (int n : {2, 4, 8}) b->Arg(n);
  b->UseRealTime();
}

BENCHMARK(BM_TeamRound)->Apply(teams);
BENCHMARK(BM_StdBarrier)->Apply(teams);
#ifdef _OPENMP
BENCHMARK(BM_OpenMPParallelRegion)->Apply(teams);
#endif

}  // namespace
