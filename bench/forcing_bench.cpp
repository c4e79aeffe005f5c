// Time-varying forcing on the 62 x 46 grid of the bundled example: one
// evaluation of each source (the cost of one forcing update), opening a
// gridded file, and the per-step blend between two time levels.
#include <benchmark/benchmark.h>
#if SURGE_HAVE_NETCDF
#include <netcdf.h>
#endif
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/model_state.hpp"
#include "forcing/cf_time.hpp"
#include "forcing/forcing.hpp"
#if SURGE_HAVE_NETCDF
#include "forcing/gridded.hpp"
#endif
#include "forcing/track.hpp"

namespace {

namespace fs = std::filesystem;

constexpr double CELLS = 62.0 * 46.0;
const double START = *surge::parse_date_time("2020-09-01T00:00:00Z");
const surge::RunWindow RUN{START, 25 * 3600.0};

// The example's cell centres.
std::unique_ptr<surge::ModelState> grid() {
  auto s = std::make_unique<surge::ModelState>();
  s->NX = 62;
  s->NY = 46;
  for (int j = 1; j <= 46; ++j)
    for (int i = 1; i <= 62; ++i) {
      s->LON(i, j) = 11.0 + (i - 1) * 0.045;
      s->LAT(i, j) = 54.0 + (j - 1) * 0.027;
    }
  return s;
}

// A storm crossing the grid from the south-west in 25 hours.
surge::TrackForcing track() {
  std::vector<surge::TrackPoint> points{{START, 10.5, 53.2, 960.0, 40.0, 35.0, 1012.0},
                                        {START + 25 * 3600.0, 14.2, 55.6, 975.0, 0.0, 45.0, 0.0}};
  return surge::TrackForcing(points, "bench", RUN);
}

void count_cells(benchmark::State& st) {
  st.counters["cells/s"] =
      benchmark::Counter(CELLS * static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}

void evaluate_source(benchmark::State& st, const surge::ForcingSource& source) {
  const auto s = grid();
  surge::ForcingFields f;
  double t = 0.0;
  for (auto _ : st) {
    source.evaluate(t, *s, f.PA, f.UW, f.VW);
    benchmark::ClobberMemory();
    t = t < RUN.duration - 600.0 ? t + 600.0 : 0.0;
  }
  count_cells(st);
}

void BM_TrackEvaluate(benchmark::State& st) {
  evaluate_source(st, track());
}

#if SURGE_HAVE_NETCDF
// A reanalysis-like file: hourly 0.25-degree msl, u10 and v10 over
// 8..16 E, 50..60 N (north to south), 27 records, in a scratch directory.
struct GriddedFile {
  fs::path dir, file;
  GriddedFile() {
    std::string tmpl = (fs::temp_directory_path() / "surge-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    file = dir / "era.nc";
    const std::size_t nt = 27, ny = 41, nx = 33;
    int id = 0, d[3], t = 0, y = 0, x = 0;
    auto ok = [](int status) {
      if (status != NC_NOERR) throw std::runtime_error(nc_strerror(status));
    };
    ok(nc_create(file.c_str(), NC_CLOBBER | NC_NETCDF4, &id));
    ok(nc_def_dim(id, "time", nt, &d[0]));
    ok(nc_def_dim(id, "latitude", ny, &d[1]));
    ok(nc_def_dim(id, "longitude", nx, &d[2]));
    ok(nc_def_var(id, "time", NC_DOUBLE, 1, &d[0], &t));
    ok(nc_def_var(id, "latitude", NC_DOUBLE, 1, &d[1], &y));
    ok(nc_def_var(id, "longitude", NC_DOUBLE, 1, &d[2], &x));
    auto text = [&](int var, const char* name, const char* value) {
      ok(nc_put_att_text(id, var, name, std::char_traits<char>::length(value), value));
    };
    text(t, "units", "hours since 2020-09-01 00:00:00");
    text(y, "units", "degrees_north");
    text(x, "units", "degrees_east");
    int v[3];
    const char* names[3] = {"msl", "u10", "v10"};
    const char* units[3] = {"Pa", "m s**-1", "m s**-1"};
    for (int k = 0; k < 3; ++k) {
      ok(nc_def_var(id, names[k], NC_DOUBLE, 3, d, &v[k]));
      text(v[k], "units", units[k]);
    }
    ok(nc_enddef(id));
    std::vector<double> hours, lat, lon;
    for (std::size_t k = 0; k < nt; ++k) hours.push_back(static_cast<double>(k));
    for (std::size_t k = 0; k < ny; ++k) lat.push_back(60.0 - 0.25 * static_cast<double>(k));
    for (std::size_t k = 0; k < nx; ++k) lon.push_back(8.0 + 0.25 * static_cast<double>(k));
    ok(nc_put_var_double(id, t, hours.data()));
    ok(nc_put_var_double(id, y, lat.data()));
    ok(nc_put_var_double(id, x, lon.data()));
    for (int k = 0; k < 3; ++k) {
      std::vector<double> values;
      for (double h : hours)
        for (double la : lat)
          for (double lo : lon) values.push_back((k == 0 ? 100000.0 : 0.0) + h * la - lo);
      ok(nc_put_var_double(id, v[k], values.data()));
    }
    ok(nc_close(id));
  }
  ~GriddedFile() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const GriddedFile& gridded_file() {
  static const GriddedFile f;
  return f;
}

void BM_GriddedEvaluate(benchmark::State& st) {
  const auto s = grid();
  evaluate_source(st, surge::GriddedForcing(gridded_file().file, RUN, *s));
}

void BM_GriddedOpen(benchmark::State& st) {
  const auto s = grid();
  for (auto _ : st) benchmark::DoNotOptimize(surge::GriddedForcing(gridded_file().file, RUN, *s).steady());
}

#endif

// One step's blend between the two time levels, with no evaluation.
void BM_ForcingLevelsBlend(benchmark::State& st) {
  const auto s = grid();
  const auto source = track();
  surge::ForcingLevels levels(source, 600.0, RUN.duration, s->H.shape());
  levels.set(0.0, *s);
  double t = 1.0;
  for (auto _ : st) {
    levels.set(t, *s);
    benchmark::ClobberMemory();
    t = t < 599.0 ? t + 1.0 : 1.0;
  }
  count_cells(st);
}

}  // namespace

BENCHMARK(BM_TrackEvaluate)->Unit(benchmark::kMicrosecond);
#if SURGE_HAVE_NETCDF
BENCHMARK(BM_GriddedEvaluate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GriddedOpen)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_ForcingLevelsBlend)->Unit(benchmark::kMicrosecond);
