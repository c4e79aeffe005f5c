// Writing one hourly snapshot file of a full 62 x 46 grid.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/model_state.hpp"
#include "output/console.hpp"
#include "output/snapshot.hpp"

namespace {

namespace fs = std::filesystem;

void BM_WriteSnapshot(benchmark::State& st) {
  std::string tmpl = (fs::temp_directory_path() / "surge-bench-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const fs::path dir = tmpl;

  // Values with full digits everywhere, as in a running basin.
  auto s = std::make_unique<surge::ModelState>();
  surge::set_configuration(*s);
  for (int J = 1; J <= s->NY; ++J)
    for (int I = 1; I <= s->NX; ++I) {
      s->LON(I, J) = 22.0 + 0.0125 * I;
      s->LAT(I, J) = 40.0 + 0.0089 * J;
      s->U(I, J) = 0.0123456789 * (I - 31);
      s->V(I, J) = -0.00987654321 * (J - 23);
      s->ETA(I, J) = 0.001 * I * J / 7.0;
    }
  s->NSTEP = 3600;  // the output of hour 1
  std::FILE* null = std::fopen("/dev/null", "w");
  surge::Console console(null, stdin, false);
  surge::SnapshotWriter writer;
  for (auto _ : st) writer.write(*s, console, dir);
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * 162564);
  std::fclose(null);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_WriteSnapshot);

}  // namespace
