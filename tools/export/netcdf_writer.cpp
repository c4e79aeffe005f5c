// The NetCDF layout: the root group holds the gridded fields on the staggered
// grid, described by an SGRID grid topology; the group "station" holds the
// station series as a CF discrete-sampling time series. The station series
// sit in a group of their own because featureType applies to every data
// variable of its group, and the gridded fields are not a time series.

#include <netcdf.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "tools/export/export.hpp"

namespace surge::exporter {
namespace {

static_assert(OVERFLOW_VALUE == NC_FILL_DOUBLE, "missing values are the netCDF fill value");

void check(int status, const std::string& what) {
  if (status != NC_NOERR) throw FatalError("netCDF: " + what + ": " + nc_strerror(status));
}

// One group (or the root) of the file being written.
class Group {
 public:
  explicit Group(int id) : id_(id) {}
  int id() const { return id_; }

  int dim(const char* name, std::size_t len) {
    int d = 0;
    check(nc_def_dim(id_, name, len, &d), std::string("dimension ") + name);
    return d;
  }

  int var(const char* name, nc_type type, std::vector<int> dims, bool compress = false) {
    int v = 0;
    check(nc_def_var(id_, name, type, static_cast<int>(dims.size()), dims.data(), &v),
          std::string("variable ") + name);
    if (compress) check(nc_def_var_deflate(id_, v, 1, 1, 4), std::string("compression of ") + name);
    return v;
  }

  void text(int var, const char* name, const std::string& value) {
    check(nc_put_att_text(id_, var, name, value.size(), value.c_str()), std::string("attribute ") + name);
  }
  void number(int var, const char* name, double value) {
    check(nc_put_att_double(id_, var, name, NC_DOUBLE, 1, &value), std::string("attribute ") + name);
  }
  void integer(int var, const char* name, int value) {
    check(nc_put_att_int(id_, var, name, NC_INT, 1, &value), std::string("attribute ") + name);
  }

  // The attributes every physical variable carries.
  void describe(int var, const char* standard_name, const char* long_name, const char* units) {
    if (standard_name) text(var, "standard_name", standard_name);
    text(var, "long_name", long_name);
    if (units) text(var, "units", units);
  }

  void put(int var, const std::vector<double>& values) {
    check(nc_put_var_double(id_, var, values.data()), "writing data");
  }
  void put(int var, const std::vector<int>& values) {
    check(nc_put_var_int(id_, var, values.data()), "writing data");
  }

 private:
  int id_;
};

constexpr const char* F94_COMMENT =
    "from the hourly snapshot files, written there as F9.4: 4 decimals, so values carry a rounding of up to "
    "0.00005";
constexpr const char* F105_COMMENT =
    "from the station files, written there as F10.5: 5 decimals, so values carry a rounding of up to "
    "0.000005";
constexpr const char* MISSING_COMMENT = "; a value out of the range of the text field is stored as missing";

// The midpoint of two cell-centre coordinates, or the centre extrapolated half
// a cell outward where the face lies on the outer edge of the grid.
std::vector<double> face_coordinate(const std::vector<double>& centre, int nx, int ny, bool west) {
  std::vector<double> face(centre.size());
  const std::size_t step = west ? 1 : static_cast<std::size_t>(nx);
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) {
      const std::size_t k =
          static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(i - 1);
      const bool edge = west ? i == 1 : j == 1;
      const bool single = west ? nx == 1 : ny == 1;
      const double a = centre[k];
      const double b = single ? a : edge ? centre[k + step] : centre[k - step];
      if (is_missing(a) || is_missing(b))
        face[k] = OVERFLOW_VALUE;
      else
        face[k] = edge ? a - (b - a) / 2 : (b + a) / 2;
    }
  return face;
}

std::vector<double> hours_of(const std::vector<Snapshot>& snapshots) {
  std::vector<double> t;
  for (const Snapshot& s : snapshots) t.push_back(s.hour);
  return t;
}

std::vector<double> stacked(const std::vector<Snapshot>& snapshots, std::vector<double> Snapshot::*field) {
  std::vector<double> all;
  for (const Snapshot& s : snapshots) all.insert(all.end(), (s.*field).begin(), (s.*field).end());
  return all;
}

std::vector<int> one_to(int n) {
  std::vector<int> v(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) v[static_cast<std::size_t>(k)] = k + 1;
  return v;
}

int time_coordinate(Group& g, int dim, const std::string& units) {
  const int t = g.var("time", NC_DOUBLE, {dim});
  g.describe(t, "time", "model time", units.c_str());
  g.text(t, "calendar", "standard");
  g.text(t, "axis", "T");
  g.text(t, "comment",
         "the model starts at rest at hour 0; output is written at the end of each simulated hour");
  return t;
}

void index_coordinate(Group& g, int dim, const char* name, const char* long_name, int n,
                      std::vector<std::pair<int, std::vector<int>>>& pending) {
  const int v = g.var(name, NC_INT, {dim});
  g.text(v, "long_name", long_name);
  g.text(v, "units", "1");
  pending.emplace_back(v, one_to(n));
}

}  // namespace

void write_netcdf(const RunData& run, const ExportOptions& options, const std::filesystem::path& path) {
  int ncid = 0;
  check(nc_create(path.c_str(), NC_NETCDF4 | NC_NOCLOBBER, &ncid), path.string());
  try {
    Group root(ncid);
    const int nx = run.nx, ny = run.ny;
    const std::string units = time_units(options.start);
    const bool grid_file = run.grid.has_value();

    root.text(NC_GLOBAL, "Conventions", "CF-1.8 SGRID-0.3");
    std::filesystem::path dir = std::filesystem::absolute(run.dir).lexically_normal();
    if (dir.filename().empty()) dir = dir.parent_path();
    root.text(NC_GLOBAL, "title", "Storm surge model run " + dir.filename().string());
    root.text(NC_GLOBAL, "source", "surge storm-surge model (2-D shallow-water equations, Arakawa C grid)");
    root.text(NC_GLOBAL, "history", options.history);
    root.text(
        NC_GLOBAL, "comment",
        "converted by surge-export from the text outputs of the run; values carry the precision of their "
        "text layouts (see each variable's comment). Model time zero is a convention of the export "
        "(surge-export --start), the model itself has no calendar.");

    const int d_time = root.dim("time", run.snapshots.size());
    const int d_xc = root.dim("xi_center", static_cast<std::size_t>(nx));
    const int d_yc = root.dim("eta_center", static_cast<std::size_t>(ny));
    const int d_xu = root.dim("xi_u", static_cast<std::size_t>(nx));
    const int d_yu = root.dim("eta_u", static_cast<std::size_t>(ny));
    const int d_xv = root.dim("xi_v", static_cast<std::size_t>(nx));
    const int d_yv = root.dim("eta_v", static_cast<std::size_t>(ny));
    root.dim("xi_node", static_cast<std::size_t>(nx));
    root.dim("eta_node", static_cast<std::size_t>(ny));

    std::vector<std::pair<int, std::vector<double>>> data;
    std::vector<std::pair<int, std::vector<int>>> indices;

    data.emplace_back(time_coordinate(root, d_time, units), hours_of(run.snapshots));
    index_coordinate(root, d_xc, "xi_center", "column index I of the cell", nx, indices);
    index_coordinate(root, d_yc, "eta_center", "row index J of the cell", ny, indices);
    index_coordinate(root, d_xu, "xi_u", "column index I of the cell whose west face this is", nx, indices);
    index_coordinate(root, d_yu, "eta_u", "row index J of the cell whose west face this is", ny, indices);
    index_coordinate(root, d_xv, "xi_v", "column index I of the cell whose south face this is", nx, indices);
    index_coordinate(root, d_yv, "eta_v", "row index J of the cell whose south face this is", ny, indices);

    // The staggering: node (I,J) is the south-west corner of cell (I,J), so
    // the last cell and the last face in each direction lie beyond the last
    // node (padding: high); U(I,J) sits on the west face, V(I,J) on the south.
    const int grid = root.var("grid", NC_INT, {});
    root.text(grid, "cf_role", "grid_topology");
    root.text(grid, "long_name", "Arakawa C grid of the model");
    root.integer(grid, "topology_dimension", 2);
    root.text(grid, "node_dimensions", "xi_node eta_node");
    root.text(grid, "face_dimensions",
              "xi_center: xi_node (padding: high) eta_center: eta_node (padding: high)");
    root.text(grid, "edge1_dimensions", "xi_u: xi_node eta_u: eta_node (padding: high)");
    root.text(grid, "edge2_dimensions", "xi_v: xi_node (padding: high) eta_v: eta_node");
    root.text(grid, "face_coordinates", "lon lat");
    root.text(grid, "edge1_coordinates", "lon_u lat_u");
    root.text(grid, "edge2_coordinates", "lon_v lat_v");

    const std::vector<double>& lon = grid_file ? run.grid->lon : run.snapshots.front().lon;
    const std::vector<double>& lat = grid_file ? run.grid->lat : run.snapshots.front().lat;
    const std::string position_comment =
        grid_file ? "cell centre, from Bathymetry.dat at full precision"
                  : std::string("cell centre, ") + F94_COMMENT + " (no Bathymetry.dat in the run directory)";
    const std::string face_comment =
        "midpoint of the centres of the two cells that share the face; on the outer edge of the grid the "
        "centre moved half a cell outward";

    struct Position {
      const char* name;
      const char* standard_name;
      const char* long_name;
      const char* units;
      int dy, dx;
      std::vector<double> values;
      const std::string* comment;
    };
    const Position positions[] = {
        {"lon", "longitude", "longitude of the cell centre", "degrees_east", d_yc, d_xc, lon,
         &position_comment},
        {"lat", "latitude", "latitude of the cell centre", "degrees_north", d_yc, d_xc, lat,
         &position_comment},
        {"lon_u", "longitude", "longitude of the west face", "degrees_east", d_yu, d_xu,
         face_coordinate(lon, nx, ny, true), &face_comment},
        {"lat_u", "latitude", "latitude of the west face", "degrees_north", d_yu, d_xu,
         face_coordinate(lat, nx, ny, true), &face_comment},
        {"lon_v", "longitude", "longitude of the south face", "degrees_east", d_yv, d_xv,
         face_coordinate(lon, nx, ny, false), &face_comment},
        {"lat_v", "latitude", "latitude of the south face", "degrees_north", d_yv, d_xv,
         face_coordinate(lat, nx, ny, false), &face_comment},
    };
    for (const Position& p : positions) {
      const int v = root.var(p.name, NC_DOUBLE, {p.dy, p.dx});
      root.describe(v, p.standard_name, p.long_name, p.units);
      root.text(v, "comment", *p.comment);
      data.emplace_back(v, p.values);
    }

    // Elevation above the still level. The still level is the level surface
    // the sea would take at rest, which is what CF calls the geoid.
    const int zeta = root.var("zeta", NC_DOUBLE, {d_time, d_yc, d_xc}, true);
    root.describe(zeta, "sea_surface_height_above_geoid", "sea-surface elevation above the still water level",
                  "m");
    const int u = root.var("u", NC_DOUBLE, {d_time, d_yu, d_xu}, true);
    root.describe(u, "barotropic_sea_water_x_velocity",
                  "depth-averaged x (eastward) velocity on the west face", "m s-1");
    const int v = root.var("v", NC_DOUBLE, {d_time, d_yv, d_xv}, true);
    root.describe(v, "barotropic_sea_water_y_velocity",
                  "depth-averaged y (northward) velocity on the south face", "m s-1");
    const struct {
      int var;
      const char* location;
      const char* coordinates;
    } fields[] = {{zeta, "face", "lat lon"}, {u, "edge1", "lat_u lon_u"}, {v, "edge2", "lat_v lon_v"}};
    for (const auto& f : fields) {
      root.text(f.var, "grid", "grid");
      root.text(f.var, "location", f.location);
      root.text(f.var, "coordinates", f.coordinates);
      root.number(f.var, "_FillValue", NC_FILL_DOUBLE);
      root.text(f.var, "comment", std::string(F94_COMMENT) + MISSING_COMMENT);
    }
    data.emplace_back(zeta, stacked(run.snapshots, &Snapshot::eta));
    data.emplace_back(u, stacked(run.snapshots, &Snapshot::u));
    data.emplace_back(v, stacked(run.snapshots, &Snapshot::v));

    int mask = -1;
    std::vector<signed char> wet;
    if (grid_file) {
      const int h = root.var("h", NC_DOUBLE, {d_yc, d_xc});
      root.describe(h, "sea_floor_depth_below_geoid", "still-water depth, positive down", "m");
      root.text(h, "grid", "grid");
      root.text(h, "location", "face");
      root.text(h, "coordinates", "lat lon");
      root.text(h, "comment", "from Bathymetry.dat at full precision; land has small or negative values");
      data.emplace_back(h, run.grid->h);

      mask = root.var("mask", NC_BYTE, {d_yc, d_xc});
      root.describe(mask, "sea_binary_mask", "wet/dry mask", "1");
      const signed char flags[] = {0, 1};
      check(nc_put_att_schar(ncid, mask, "flag_values", NC_BYTE, 2, flags), "attribute flag_values");
      root.text(mask, "flag_meanings", "dry wet");
      root.text(mask, "grid", "grid");
      root.text(mask, "location", "face");
      root.text(mask, "coordinates", "lat lon");
      root.number(mask, "wet_depth_threshold", 1.0);
      root.text(mask, "comment",
                "1 where h > 1.0 m, the depth above which the model computes the sea level; 0 on land and in "
                "cells too shallow to be wet, where zeta stays 0");
      for (double x : run.grid->h) wet.push_back(x > 1.0 ? 1 : 0);
    }

    // The station series.
    int sid = 0;
    check(nc_def_grp(ncid, "station", &sid), "group station");
    Group st(sid);
    const StationSeries& series = run.station;
    const std::size_t at = static_cast<std::size_t>(run.jsta - 1) * static_cast<std::size_t>(nx) +
                           static_cast<std::size_t>(run.ista - 1);
    st.text(NC_GLOBAL, "featureType", "timeSeries");
    st.text(NC_GLOBAL, "title", "time series at the station " + series.name);
    const int d_st = st.dim("station", 1);
    const int d_st_time = st.dim("time", series.eta.size());
    std::vector<double> station_hours;
    for (std::size_t n = 1; n <= series.eta.size(); ++n) station_hours.push_back(static_cast<double>(n));

    std::vector<std::pair<int, std::vector<double>>> st_data;
    std::vector<std::pair<int, std::vector<int>>> st_indices;
    st_data.emplace_back(time_coordinate(st, d_st_time, units), station_hours);

    const int name = st.var("station_name", NC_STRING, {d_st});
    st.text(name, "cf_role", "timeseries_id");
    st.text(name, "long_name", "station name, the header of Stations_Elevations.dat");
    const int si = st.var("station_i", NC_INT, {d_st});
    st.text(si, "long_name", "column index I of the station cell");
    st_indices.emplace_back(si, std::vector<int>{run.ista});
    const int sj = st.var("station_j", NC_INT, {d_st});
    st.text(sj, "long_name", "row index J of the station cell");
    st_indices.emplace_back(sj, std::vector<int>{run.jsta});
    const int slon = st.var("lon", NC_DOUBLE, {d_st});
    st.describe(slon, "longitude", "longitude of the centre of the station cell", "degrees_east");
    st_data.emplace_back(slon, std::vector<double>{lon[at]});
    const int slat = st.var("lat", NC_DOUBLE, {d_st});
    st.describe(slat, "latitude", "latitude of the centre of the station cell", "degrees_north");
    st_data.emplace_back(slat, std::vector<double>{lat[at]});
    for (int var : {slon, slat}) st.text(var, "comment", position_comment);

    const struct {
      const char* name;
      const char* standard_name;
      const char* long_name;
      const char* units;
      const char* where;
      const std::vector<double>* values;
    } series_vars[] = {
        {"zeta", "sea_surface_height_above_geoid", "sea-surface elevation above the still water level", "m",
         "at the centre of the station cell", &series.eta},
        {"u", "barotropic_sea_water_x_velocity", "depth-averaged x (eastward) velocity", "m s-1",
         "on the west face of the station cell", &series.u},
        {"v", "barotropic_sea_water_y_velocity", "depth-averaged y (northward) velocity", "m s-1",
         "on the south face of the station cell", &series.v},
    };
    for (const auto& s : series_vars) {
      const int var = st.var(s.name, NC_DOUBLE, {d_st, d_st_time});
      st.describe(var, s.standard_name, s.long_name, s.units);
      st.text(var, "coordinates", "lat lon station_name");
      st.number(var, "_FillValue", NC_FILL_DOUBLE);
      st.text(var, "comment", std::string(s.where) + ", " + F105_COMMENT + MISSING_COMMENT);
      st_data.emplace_back(var, *s.values);
    }

    check(nc_enddef(ncid), "end of definitions");
    for (const auto& [var, values] : data) root.put(var, values);
    for (const auto& [var, values] : indices) root.put(var, values);
    if (mask >= 0) check(nc_put_var_schar(ncid, mask, wet.data()), "writing mask");
    for (const auto& [var, values] : st_data) st.put(var, values);
    for (const auto& [var, values] : st_indices) st.put(var, values);
    const char* names[] = {series.name.c_str()};
    check(nc_put_var_string(sid, name, names), "writing station_name");
    check(nc_close(ncid), path.string());
  } catch (...) {
    nc_abort(ncid);
    throw;
  }
}

}  // namespace surge::exporter
