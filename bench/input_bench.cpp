// Reading the four input files of a full 62 x 46 grid from disk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/model_state.hpp"
#include "input/readers.hpp"

namespace {

namespace fs = std::filesystem;

// A run directory with a realistic grid (varied depths and coordinates,
// CR LF records) and forcing, removed at the end.
struct RunDir {
  fs::path path;
  RunDir() {
    std::string tmpl = (fs::temp_directory_path() / "surge-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
    std::ofstream grid(path / "Bathymetry.dat", std::ios::binary);
    std::ofstream pa(path / "pressure.dat", std::ios::binary);
    std::ofstream uw(path / "Uwind.dat", std::ios::binary);
    std::ofstream vw(path / "Vwind.dat", std::ios::binary);
    char line[128];
    for (int j = 1; j <= 46; ++j) {
      for (int i = 1; i <= 62; ++i) {
        std::snprintf(line, sizeof line, "%d %d %.6f %.6f %.3f %.3f %.4f\r\n", i, j, 22.0 + 0.0125 * i,
                      40.0 + 0.0089 * j, 1056.25 + i, 987.5 + j, 0.37 * ((i * 7 + j * 13) % 97) - 3.0);
        grid << line;
        std::snprintf(line, sizeof line, "%.2f\r\n", 101200.0 - 3.25 * (i + j));
        pa << line;
        std::snprintf(line, sizeof line, "%.4f\r\n", 8.5 + 0.01 * i);
        uw << line;
        std::snprintf(line, sizeof line, "%.4f\r\n", -2.25 + 0.01 * j);
        vw << line;
      }
    }
  }
  ~RunDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void BM_ReadFullGridInput(benchmark::State& st) {
  const RunDir dir;
  auto s = std::make_unique<surge::ModelState>();
  surge::set_configuration(*s);
  for (auto _ : st) {
    surge::InputFile grid = surge::read_grid(*s, dir.path);
    surge::read_forcing(*s, dir.path);
    benchmark::DoNotOptimize(s->H(62, 46));
  }
}
BENCHMARK(BM_ReadFullGridInput)->Unit(benchmark::kMillisecond);

}  // namespace
