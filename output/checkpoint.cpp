#include "output/checkpoint.hpp"

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <system_error>
#include <tuple>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "output/netcdf_output.hpp"

#if SURGE_HAVE_NETCDF
#include <netcdf.h>
#endif

namespace surge {

namespace {

namespace fs = std::filesystem;

// The slots of a field a checkpoint keeps: 1..NX+1 by 1..NY+1, the faces
// and corners beyond the last cell included; a side of exactly NMAX cells
// keeps NMAX, as its files always have.
int span(int n) {
  return n == NMAX ? n : n + 1;
}

std::vector<double> slots_of(const Field& f, int nx, int ny) {
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(span(nx)) * static_cast<std::size_t>(span(ny)));
  for (int j = 1; j <= span(ny); ++j)
    for (int i = 1; i <= span(nx); ++i) out.push_back(f(i, j));
  return out;
}

}  // namespace

std::vector<std::pair<std::string, Field*>> checkpoint_fields(ModelState& s) {
  return {{"LON", &s.LON},     {"LAT", &s.LAT},     {"H", &s.H},       {"PA", &s.PA},     {"UW", &s.UW},
          {"VW", &s.VW},       {"WSPD", &s.WSPD},   {"CDA", &s.CDA},   {"TAUX", &s.TAUX}, {"TAUY", &s.TAUY},
          {"TAUXU", &s.TAUXU}, {"TAUYV", &s.TAUYV}, {"AH", &s.AH},     {"VORT", &s.VORT}, {"U", &s.U},
          {"V", &s.V},         {"ETA", &s.ETA},     {"UNEW", &s.UNEW}, {"VNEW", &s.VNEW}};
}

Checkpoint make_checkpoint(const ModelState& s, const std::map<std::string, std::string>& settings,
                           const Maxima* maxima) {
  Checkpoint c;
  c.nstep = s.NSTEP;
  c.seconds = model_seconds(s);
  c.settings = settings;
  c.nx = s.NX;
  c.ny = s.NY;
  for (const auto& [name, f] : checkpoint_fields(const_cast<ModelState&>(s)))
    c.fields.emplace_back(name, slots_of(*f, s.NX, s.NY));
  if (maxima) c.maxima = maxima->saved();
  return c;
}

void restore_checkpoint(const Checkpoint& c, ModelState& s) {
  const auto fields = checkpoint_fields(s);
  for (std::size_t k = CHECKPOINT_GRID_FIELDS; k < fields.size(); ++k) {
    const std::vector<double>& values = c.fields[k].second;
    std::size_t at = 0;
    for (int j = 1; j <= span(s.NY); ++j)
      for (int i = 1; i <= span(s.NX); ++i) (*fields[k].second)(i, j) = values[at++];
  }
  s.NSTEP = c.nstep;
}

#if !SURGE_HAVE_NETCDF

void write_checkpoint(const fs::path& path, const Checkpoint&) {
  throw FatalError(path.string() + ": this build of surge writes no NetCDF (netCDF-C was not found)");
}

bool is_checkpoint(const fs::path&) {
  return false;
}

std::optional<Checkpoint> read_checkpoint(const fs::path&) {
  return std::nullopt;  // the initial state's reader refuses the file
}

#else

namespace {

// The cells 1..NX by 1..NY of slots (as slots_of keeps them).
std::vector<double> cells_of(const std::vector<double>& slots, int nx, int ny) {
  std::vector<double> out;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) out.push_back(slots[static_cast<std::size_t>(j) * span(nx) + i]);
  return out;
}

constexpr const char* MARK = "checkpoint";  // the global attribute that makes a file a checkpoint

const std::vector<std::pair<std::string, std::vector<double> Maxima::Saved::*>> MAXIMA = {
    {"zeta", &Maxima::Saved::zeta},           {"time", &Maxima::Saved::time},
    {"speed2", &Maxima::Saved::speed2},       {"depth", &Maxima::Saved::depth},
    {"first_wet", &Maxima::Saved::first_wet}, {"dry_at_start", &Maxima::Saved::dry_at_start},
    {"ever_wet", &Maxima::Saved::ever_wet},   {"wetted", &Maxima::Saved::wetted},
};

std::string settings_text(const std::map<std::string, std::string>& settings) {
  std::string text;
  for (const auto& [key, value] : settings) text += key + " = " + value + "\n";
  return text;
}

std::map<std::string, std::string> settings_of(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t eq = line.find(" = ");
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 3);
  }
  return out;
}

class File {
 public:
  File(const fs::path& path, bool create) : path_(path) {
    check(create ? nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &id_)
                 : nc_open(path.c_str(), NC_NOWRITE, &id_),
          create ? "cannot create" : "cannot open");
  }
  ~File() {
    if (id_ >= 0) nc_close(id_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  void check(int status, const std::string& what) const {
    if (status != NC_NOERR)
      throw FatalError("checkpoint " + path_.string() + ": " + what + ": " + nc_strerror(status));
  }
  int id() const { return id_; }
  void close() {
    const int id = id_;
    id_ = -1;
    check(nc_close(id), "cannot close");
  }

  int dim(const char* name, std::size_t n) {
    int d = 0;
    check(nc_def_dim(id_, name, n, &d), name);
    return d;
  }
  int var(const std::string& name, std::vector<int> dims) {
    int v = 0;
    check(nc_def_var(id_, name.c_str(), NC_DOUBLE, static_cast<int>(dims.size()), dims.data(), &v), name);
    return v;
  }
  std::vector<double> values(const std::string& name, std::size_t n) const {
    int v = 0;
    check(nc_inq_varid(id_, name.c_str(), &v), "no variable " + name);
    std::vector<double> out(n);
    check(nc_get_var_double(id_, v, out.data()), name);
    return out;
  }
  std::string text(const char* name) const {
    std::size_t n = 0;
    check(nc_inq_attlen(id_, NC_GLOBAL, name, &n), std::string("no attribute ") + name);
    std::string out(n, '\0');
    check(nc_get_att_text(id_, NC_GLOBAL, name, out.data()), name);
    return out;
  }

 private:
  fs::path path_;
  int id_ = -1;
};

}  // namespace

void write_checkpoint(const fs::path& path, const Checkpoint& c) {
  const fs::path partial = partial_path(path);
  {
    File f(partial, true);
    const int id = f.id();
    const auto text = [&](const char* name, const std::string& value) {
      f.check(nc_put_att_text(id, NC_GLOBAL, name, value.size(), value.c_str()), name);
    };
    text("title", "the state of a surge run to continue from");
    text(MARK, "hot start");
    f.check(nc_put_att_int(id, NC_GLOBAL, "nstep", NC_INT, 1, &c.nstep), "nstep");
    f.check(nc_put_att_double(id, NC_GLOBAL, "model_seconds", NC_DOUBLE, 1, &c.seconds), "model_seconds");
    text("configuration", settings_text(c.settings));
    const int nx = f.dim("xi_center", c.nx), ny = f.dim("eta_center", c.ny);
    const int nxu = f.dim("xi_u", c.nx), nyu = f.dim("eta_u", c.ny);
    const int nxv = f.dim("xi_v", c.nx), nyv = f.dim("eta_v", c.ny);
    const int sx = f.dim("xi_state", span(c.nx)), sy = f.dim("eta_state", span(c.ny));
    const int cells = f.dim("cell", static_cast<std::size_t>(c.nx) * c.ny);
    std::vector<std::pair<int, std::vector<double>>> data;
    const auto field = [&](const std::string& name) -> const std::vector<double>& {
      return std::find_if(c.fields.begin(), c.fields.end(), [&](const auto& p) { return p.first == name; })
          ->second;
    };
    // The initial-state layout.
    for (const auto& [name, from, dy, dx] :
         {std::tuple{"lon", "LON", ny, nx}, std::tuple{"lat", "LAT", ny, nx},
          std::tuple{"zeta", "ETA", ny, nx}, std::tuple{"u", "U", nyu, nxu}, std::tuple{"v", "V", nyv, nxv}})
      data.emplace_back(f.var(name, {dy, dx}), cells_of(field(from), c.nx, c.ny));
    for (const auto& [name, values] : c.fields) data.emplace_back(f.var("state_" + name, {sy, sx}), values);
    if (c.maxima) {
      const int started = c.maxima->started ? 1 : 0;
      f.check(nc_put_att_int(id, NC_GLOBAL, "maxima_started", NC_INT, 1, &started), "maxima_started");
      for (const auto& [name, member] : MAXIMA)
        if (!((*c.maxima).*member).empty())
          data.emplace_back(f.var("maxima_" + name, {cells}), (*c.maxima).*member);
    }
    f.check(nc_enddef(id), "end of definitions");
    for (const auto& [v, values] : data) f.check(nc_put_var_double(id, v, values.data()), "writing");
    f.close();
  }
  std::error_code ec;
  fs::rename(partial, path, ec);
  if (ec) throw FatalError("checkpoint " + partial.string() + ": " + ec.message());
}

bool is_checkpoint(const fs::path& path) {
  int id = -1;
  if (nc_open(path.c_str(), NC_NOWRITE, &id) != NC_NOERR) return false;
  const bool marked = nc_inq_att(id, NC_GLOBAL, MARK, nullptr, nullptr) == NC_NOERR;
  nc_close(id);
  return marked;
}

std::optional<Checkpoint> read_checkpoint(const fs::path& path) {
  if (!is_checkpoint(path)) return std::nullopt;
  const File f(path, false);
  const int id = f.id();
  Checkpoint c;
  f.check(nc_get_att_int(id, NC_GLOBAL, "nstep", &c.nstep), "nstep");
  f.check(nc_get_att_double(id, NC_GLOBAL, "model_seconds", &c.seconds), "model_seconds");
  c.settings = settings_of(f.text("configuration"));
  const auto length = [&](const char* name) {
    int d = 0;
    std::size_t n = 0;
    f.check(nc_inq_dimid(id, name, &d), std::string("no dimension ") + name);
    f.check(nc_inq_dimlen(id, d, &n), name);
    return n;
  };
  c.nx = static_cast<int>(length("xi_center"));
  c.ny = static_cast<int>(length("eta_center"));
  const std::size_t slots = static_cast<std::size_t>(span(c.nx)) * span(c.ny);
  ModelState names;
  for (const auto& field : checkpoint_fields(names))
    c.fields.emplace_back(field.first, f.values("state_" + field.first, slots));
  int started = 0;
  if (nc_get_att_int(id, NC_GLOBAL, "maxima_started", &started) == NC_NOERR) {
    Maxima::Saved m;
    m.started = started != 0;
    const std::size_t cells = static_cast<std::size_t>(c.nx) * c.ny;
    for (const auto& [name, member] : MAXIMA) {
      int v = 0;
      if (nc_inq_varid(id, ("maxima_" + name).c_str(), &v) == NC_NOERR)
        m.*member = f.values("maxima_" + name, cells);
    }
    c.maxima = std::move(m);
  }
  return c;
}

#endif

}  // namespace surge
