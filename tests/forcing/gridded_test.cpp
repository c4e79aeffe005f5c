// Gridded forcing from NetCDF files written here with netCDF-C: the layouts
// it reads, the exactness on the model's own cells, and its refusals.
#include "forcing/gridded.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "forcing/cf_time.hpp"
#include "support/fatal.hpp"
#include "support/process.hpp"
#include "tests/forcing/netcdf_fixture.hpp"
#include "tests/forcing/small_grid.hpp"

namespace surge::testing {
namespace {

using namespace netcdf_fixture;

// ---- Checking ---------------------------------------------------------------

const double RUN_START = *parse_date_time("2018-10-10T03:00:00Z");
const RunWindow RUN{RUN_START, 6.0 * 3600.0};

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Compares pa, uw, vw at every cell with want(lon, lat), within tol.
void expect_fields(const ModelState& s, const ForcingFields& got,
                   const std::function<std::array<double, 3>(double, double)>& want, double tol) {
  for (int j = 1; j <= s.NY; ++j)
    for (int i = 1; i <= s.NX; ++i) {
      const auto w = want(s.LON(i, j), s.LAT(i, j));
      SCOPED_TRACE("cell (" + std::to_string(i) + "," + std::to_string(j) + ")");
      EXPECT_NEAR(got.PA(i, j), w[0], tol * 100.0);
      EXPECT_NEAR(got.UW(i, j), w[1], tol);
      EXPECT_NEAR(got.VW(i, j), w[2], tol);
    }
}

// ---- Tests ------------------------------------------------------------------

TEST(GriddedForcing, ConstantFileOnTheModelsCellsGivesTheFieldsExactly) {
  auto s = small_grid(7, 5, -75.3, 28.1, 0.1, 0.05);
  for (int j = 1; j <= s->NY; ++j)
    for (int i = 1; i <= s->NX; ++i) {
      s->PA(i, j) = 101200.0 - 37.31 * i * j + 0.017 * i;
      s->UW(i, j) = i == 3 ? -0.0 : 1.0 / (i + 2 * j);
      s->VW(i, j) = std::sin(i * 0.7) * j;
    }
  // The value at a cell's own node, whatever the time.
  auto at_node = [&](const Field& f) {
    return [&f, &s](double, double y, double x) {
      const int i = static_cast<int>(std::lround((x - s->LON(1, 1)) / 0.1)) + 1;
      const int j = static_cast<int>(std::lround((y - s->LAT(1, 1)) / 0.05)) + 1;
      return f(i, j);
    };
  };
  std::vector<double> lon, lat;
  for (int i = 1; i <= s->NX; ++i) lon.push_back(s->LON(i, 1));
  for (int j = 1; j <= s->NY; ++j) lat.push_back(s->LAT(1, j));

  TempDir dir;
  Fixture own;
  own.y = {"eta_center", lat, "", "", false};
  own.x = {"xi_center", lon, "", "", false};
  own.variables = standard_variables(at_node(s->PA), at_node(s->UW), at_node(s->VW));
  write(dir / "own.nc", own);
  // Nodes on the cell centres, latitudes from north to south, and a column
  // of missing values east of the grid that no cell needs.
  Fixture nodes = own;
  nodes.y = latitudes({lat.rbegin(), lat.rend()});
  nodes.x = longitudes(lon);
  nodes.x.values.push_back(lon.back() + 0.1);
  for (auto& var : nodes.variables) {
    var.fill = -999.0;
    var.value = [value = var.value, east = lon.back()](double t, double y, double x) {
      return x > east ? std::nan("") : value(t, y, x);
    };
  }
  write(dir / "nodes.nc", nodes);

  const GriddedForcing on_cells(dir / "own.nc", RUN, *s);
  const GriddedForcing on_nodes(dir / "nodes.nc", RUN, *s);
  for (const ForcingSource* source : std::initializer_list<const ForcingSource*>{&on_cells, &on_nodes}) {
    EXPECT_TRUE(source->steady());
    auto blended = small_grid(7, 5, -75.3, 28.1, 0.1, 0.05);
    ForcingLevels levels(*source, 600.0, RUN.duration, blended->H.shape());
    for (double t : {0.0, 1234.5, RUN.duration}) {
      ForcingFields got;
      source->evaluate(t, *s, got.PA, got.UW, got.VW);
      levels.set(t, *blended);
      for (int j = 1; j <= s->NY; ++j)
        for (int i = 1; i <= s->NX; ++i)
          for (auto [a, b] : {std::pair{&got.PA, &s->PA}, std::pair{&got.UW, &s->UW},
                              std::pair{&got.VW, &s->VW}, std::pair{&blended->PA, &s->PA},
                              std::pair{&blended->UW, &s->UW}, std::pair{&blended->VW, &s->VW}})
            ASSERT_TRUE(same_bits((*a)(i, j), (*b)(i, j))) << "cell " << i << "," << j << " t " << t;
    }
  }
}

TEST(GriddedForcing, LayoutsUnitsAndPackingAllGiveTheSameLinearField) {
  // Cells on both sides of the prime meridian; the field is linear in
  // longitude (taken in -180..180), latitude and time.
  auto s = small_grid(6, 4, -1.3, 10.2, 0.5, 0.3);
  auto signed_lon = [](double x) { return x > 180.0 ? x - 360.0 : x; };
  auto p = [=](double h, double y, double x) {
    return 100000.0 + 40.0 * signed_lon(x) + 25.0 * y + 100.0 * h;
  };
  auto u = [=](double h, double y, double x) { return 3.0 + 0.5 * signed_lon(x) - 0.25 * y + 0.1 * h; };
  auto v = [=](double h, double y, double x) { return -2.0 + 0.2 * y - 0.3 * signed_lon(x) - 0.05 * h; };
  const double hours = 3.0 + 1.5;  // file hours at t = 1.5 h into the run
  auto want = [&](double x, double y) { return std::array{p(hours, y, x), u(hours, y, x), v(hours, y, x)}; };

  struct Variant {
    const char* what;
    std::function<void(Fixture&)> change;
    double tol;
  };
  const Variant variants[] = {
      {"-180..180, latitudes up, Pa, standard names", [](Fixture&) {}, 1e-9},
      {"latitudes down, x_wind and y_wind under other names",
       [](Fixture& f) {
         f.y.values = steps(15.0, -1.0, 11);
         f.variables[0].name = "air_p";
         f.variables[1].name = "uu", f.variables[1].standard_name = "x_wind";
         f.variables[2].name = "vv", f.variables[2].standard_name = "y_wind";
       },
       1e-9},
      {"global 0..359, hPa, days since, short names only",
       [&](Fixture& f) {
         f.x.values = steps(0.0, 1.0, 360);
         f.time_units = "days since 2018-10-10";
         f.calendar = "proleptic_gregorian";
         f.times = {0.0, 0.25, 0.5};
         for (auto& var : f.variables) var.standard_name.clear();
         f.variables[0].units = "hPa";
         f.variables[0].value = [&](double d, double y, double x) { return p(24.0 * d, y, x) / 100.0; };
         f.variables[1].value = [&](double d, double y, double x) { return u(24.0 * d, y, x); };
         f.variables[2].value = [&](double d, double y, double x) { return v(24.0 * d, y, x); };
       },
       1e-9},
      {"global, latitudes down, packed shorts with a fill value far away",
       [&](Fixture& f) {
         f.x.values = steps(0.0, 1.0, 360);
         f.y.values = steps(15.0, -1.0, 11);
         for (auto& var : f.variables) {
           var.type = NC_SHORT;
           var.scale = 0.01;
           var.offset = 0.0;
           var.fill = -32767.0;
         }
         f.variables[0].scale = 0.5, f.variables[0].offset = 100000.0;
         f.variables[0].value = [&](double h, double y, double x) {
           return x == 180.0 && y == 15.0 ? std::nan("") : p(h, y, x);
         };
       },
       0.005},
  };
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.what);
    Fixture f;
    f.y = latitudes(steps(5.0, 1.0, 11));
    f.x = longitudes(steps(-10.0, 1.0, 21));
    f.variables = standard_variables(p, u, v);
    variant.change(f);
    TempDir dir;
    write(dir / "f.nc", f);
    const GriddedForcing g(dir / "f.nc", RUN, *s);
    EXPECT_FALSE(g.steady());
    ForcingFields got;
    g.evaluate(1.5 * 3600.0, *s, got.PA, got.UW, got.VW);
    expect_fields(*s, got, want, variant.tol);
  }
}

TEST(GriddedForcing, ACellOnTheFilesLastNodeToWithinRoundingIsCovered) {
  // Longitudes -10..10 and latitudes 5..15 by 1 degree; the model's last
  // column and row lie on the file's last nodes, shifted outward by d
  // degrees (as 22.744999999999997 against a last node of 22.745).
  Fixture f;
  f.y = latitudes(steps(5.0, 1.0, 11));
  f.x = longitudes(steps(-10.0, 1.0, 21));
  f.variables = standard_variables([](double, double y, double x) { return 100000.0 + 10.0 * x + y; },
                                   [](double, double, double x) { return x; },
                                   [](double, double y, double) { return y; });
  TempDir dir;
  write(dir / "f.nc", f);
  for (const double d : {3.5e-15, 5e-10}) {
    SCOPED_TRACE(d);
    auto s = small_grid(4, 3, 8.5, 14.0, 0.5, 0.5);
    for (int j = 1; j <= 3; ++j) s->LON(4, j) = 10.0 + d;
    for (int i = 1; i <= 4; ++i) s->LAT(i, 3) = 15.0 + d;
    ForcingFields got;
    GriddedForcing(dir / "f.nc", RUN, *s).evaluate(0.0, *s, got.PA, got.UW, got.VW);
    EXPECT_EQ(got.UW(4, 3), 10.0);
    EXPECT_EQ(got.VW(4, 3), 15.0);
  }
  // Beyond the tolerance the cell is refused, and the report tells the two
  // positions apart.
  auto s = small_grid(4, 3, 8.5, 14.0, 0.5, 0.5);
  s->LON(4, 2) = 10.0 + 3e-9;
  const std::string report = fatal_text([&] { GriddedForcing(dir / "f.nc", RUN, *s); });
  EXPECT_NE(report.find("longitudes -10 to 10) does not cover cell (4,2) at longitude 10.000000003, latitude "
                        "14.5"),
            std::string::npos)
      << report;
}

TEST(GriddedForcing, RefusesWithTheFileAndTheReason) {
  struct Case {
    const char* what;
    std::function<void(Fixture&)> change;
    RunWindow run;
    double lon0;
    const char* reason;
  };
  const Case cases[] = {
      {"run starts before the file",
       [](Fixture&) {},
       {RUN_START - 4 * 3600.0, 3600.0},
       0.0,
       "variable msl: the file covers 2018-10-10T00:00:00Z to 2018-10-10T12:00:00Z, the run needs "
       "2018-10-09T23:00:00Z to 2018-10-10T00:00:00Z"},
      {"run ends after the file", [](Fixture&) {}, {RUN_START, 10 * 3600.0}, 0.0, "the run needs"},
      {"grid not covered", [](Fixture&) {}, RUN, -12.0,
       "does not cover cell (1,1) at longitude -12, latitude 6"},
      {"variable missing", [](Fixture& f) { f.variables.pop_back(); }, RUN, 0.0,
       "no northward wind variable (standard_name northward_wind or y_wind, or the name v10)"},
      {"pressure units", [](Fixture& f) { f.variables[0].units = "K"; }, RUN, 0.0,
       "variable msl: units \"K\" not understood (Pa or hPa)"},
      {"wind units", [](Fixture& f) { f.variables[1].units = "knots"; }, RUN, 0.0,
       "variable u10: units \"knots\" not understood (m s-1)"},
      {"no units", [](Fixture& f) { f.variables[2].units.clear(); }, RUN, 0.0, "variable v10 has no units"},
      {"calendar", [](Fixture& f) { f.calendar = "noleap"; }, RUN, 0.0,
       "time coordinate time: calendar \"noleap\" not supported"},
      {"time units", [](Fixture& f) { f.time_units = "hours after 2018-10-10"; }, RUN, 0.0,
       "not of the form"},
      {"times out of order",
       [](Fixture& f) {
         f.times = {0.0, 6.0, 4.0, 12.0};  // out of order within the run's span
       },
       RUN, 0.0, "time coordinate time does not increase"},
      {"missing value used",
       [](Fixture& f) {
         f.variables[0].fill = -999.0;
         f.variables[0].value = [](double h, double y, double x) {
           return h == 6.0 && y == 6.0 ? std::nan("") : x;
         };
       },
       RUN, 0.0, "variable msl has a missing value at 2018-10-10T06:00:00Z where cell (1,1) needs it"},
      {"a time axis of 2^32 records, nearly all unwritten",
       [](Fixture& f) { f.time_extent = std::size_t{1} << 32; }, RUN, 0.0,
       "time coordinate time has no usable value at record 2147483649 of 4294967296"},
      {"pressure in hPa labelled Pa",
       [](Fixture& f) { f.variables[0].value = [](double, double, double) { return 1012.0; }; }, RUN, 0.0,
       "variable msl at 2018-10-10T00:00:00Z where cell (1,1) needs it: 1012 Pa looks like hPa; the air "
       "pressure must be in Pa"},
      {"pressure of 0", [](Fixture& f) { f.variables[0].value = [](double, double, double) { return 0.0; }; },
       RUN, 0.0,
       "variable msl at 2018-10-10T00:00:00Z where cell (1,1) needs it: 0 Pa is outside 85000..110000 Pa"},
      {"pressure of 1e30",
       [](Fixture& f) {
         f.variables[0].value = [](double h, double, double) { return h == 6.0 ? 1e30 : 101000.0; };
       },
       RUN, 0.0,
       "variable msl at 2018-10-10T06:00:00Z where cell (1,1) needs it: 1e+30 Pa is outside 85000..110000 "
       "Pa"},
      {"infinite wind",
       [](Fixture& f) {
         f.variables[1].value = [](double, double y, double x) {
           return y == 6.0 && x == 0.0 ? INFINITY : 1.0;
         };
       },
       RUN, 0.0,
       "variable u10 at 2018-10-10T00:00:00Z where cell (1,1) needs it: inf m/s is not a finite number"},
      {"model grid of another size",
       [](Fixture& f) {
         f.y = {"eta_center", steps(1, 1, 3), "", "", false};
         f.x = {"xi_center", steps(1, 1, 3), "", "", false};
       },
       RUN, 0.0, "variable msl is on a grid of 3 by 3 cells, the model's has 4 by 3"},
      {"unknown dimensions",
       [](Fixture& f) {
         f.y = {"y", steps(1, 1, 3), "", "", false};
         f.x = {"x", steps(1, 1, 3), "", "", false};
       },
       RUN, 0.0, "has dimensions (time, y, x); expected (time, latitude, longitude)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.y = latitudes(steps(5.0, 1.0, 11));
    f.x = longitudes(steps(-10.0, 1.0, 21));
    f.variables = standard_variables([](double, double, double) { return 101000.0; },
                                     [](double, double, double) { return 1.0; },
                                     [](double, double, double) { return 2.0; });
    c.change(f);
    TempDir dir;
    write(dir / "f.nc", f);
    const auto s = small_grid(4, 3, c.lon0, 6.0, 0.5, 0.5);
    const std::string report = fatal_text([&] { GriddedForcing(dir / "f.nc", c.run, *s); });
    EXPECT_EQ(report.rfind((dir / "f.nc").string() + ": ", 0), 0u) << report;
    EXPECT_NE(report.find(c.reason), std::string::npos) << report;
    EXPECT_EQ(report.find('\n'), std::string::npos) << report;
  }
  TempDir dir;
  write_file(dir / "text.nc", "not a NetCDF file\n");
  const auto s = small_grid(4, 3, 0.0, 6.0, 0.5, 0.5);
  EXPECT_NE(fatal_text([&] { GriddedForcing(dir / "text.nc", RUN, *s); }).find("cannot open as NetCDF"),
            std::string::npos);
}

}  // namespace
}  // namespace surge::testing
