#include "input/config_file.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/air_pressure.hpp"
#include "core/calendar.hpp"
#include "core/error.hpp"

namespace surge {

namespace {

// One configured value: its full name ("time.hours") and its node.
struct Setting {
  const std::string& key;
  const toml::node& node;
  const ConfigOrigin& origin;

  [[noreturn]] void refuse(const std::string& reason) const { surge::refuse(origin, key, reason); }
};

std::string kind_of(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a real number";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    default:
      return "nothing";
  }
}

[[noreturn]] void wrong_type(const Setting& s, const char* wanted) {
  s.refuse(std::string("wrong type: ") + wanted + " is needed, not " + kind_of(s.node));
}

std::string number_text(double v) {
  char t[40];
  std::snprintf(t, sizeof t, "%.10g", v);
  return t;
}

// A real number (an integer is taken as one) with lo < v <= hi, or lo <= v
// when lo_inclusive.
double real_in(const Setting& s, double lo, double hi, bool lo_inclusive, const char* unit) {
  double v;
  if (const auto* i = s.node.as_integer()) {
    v = static_cast<double>(i->get());
  } else if (const auto* f = s.node.as_floating_point()) {
    v = f->get();
  } else {
    wrong_type(s, "a number");
  }
  const bool above_lo = lo_inclusive ? v >= lo : v > lo;
  if (!(above_lo && v <= hi)) {
    const std::string u = *unit ? std::string(" ") + unit : "";
    s.refuse(number_text(v) + u + " is out of range: " + (lo_inclusive ? "at least " : "above ") +
             number_text(lo) + " and at most " + number_text(hi) + u);
  }
  return v;
}

std::int32_t integer_in(const Setting& s, std::int32_t lo, std::int32_t hi) {
  const auto* i = s.node.as_integer();
  if (i == nullptr) wrong_type(s, "an integer");
  if (i->get() < lo || i->get() > hi) {
    s.refuse(std::to_string(i->get()) + " is out of range " + std::to_string(lo) + ".." + std::to_string(hi));
  }
  return static_cast<std::int32_t>(i->get());
}

bool boolean(const Setting& s) {
  const auto* b = s.node.as_boolean();
  if (b == nullptr) wrong_type(s, "true or false");
  return b->get();
}

std::string text(const Setting& s) {
  const auto* t = s.node.as_string();
  if (t == nullptr) wrong_type(s, "a string");
  return t->get();
}

std::filesystem::path file_name(const Setting& s, bool may_be_empty) {
  std::string name = text(s);
  if (name.empty() && !may_be_empty) s.refuse("the file name is empty");
  if (name.find('\0') != std::string::npos) s.refuse("the file name holds a NUL character");
  return name;
}

WindChoice wind_choice(const Setting& s) {
  const std::string w = text(s);
  if (w == "uniform") return WindChoice::uniform;
  if (w == "files") return WindChoice::files;
  s.refuse("\"" + w + "\" is not a wind choice: \"uniform\" or \"files\"");
}

WindModel wind_model(const Setting& s) {
  const std::string m = text(s);
  if (m == "holland1980") return WindModel::holland1980;
  if (m == "holland2010") return WindModel::holland2010;
  if (m == "willoughby2006") return WindModel::willoughby2006;
  s.refuse("\"" + m + "\" is not a wind model: \"holland1980\", \"holland2010\" or \"willoughby2006\"");
}

DragLaw drag_law(const Setting& s) {
  const std::string d = text(s);
  if (d == "fixed") return DragLaw::fixed;
  if (d == "garratt") return DragLaw::garratt;
  if (d == "large-pond") return DragLaw::large_pond;
  if (d == "powell") return DragLaw::powell;
  s.refuse("\"" + d + "\" is not a drag law: \"fixed\", \"garratt\", \"large-pond\" or \"powell\"");
}

// The averaging periods the track's 1-minute winds convert to.
double averaging_minutes(const Setting& s) {
  const double m = real_in(s, 0.0, 60.0, false, "min");
  if (m != 1.0 && m != 10.0)
    s.refuse(number_text(m) + " min is not an averaging period with a conversion at sea: 1 or 10 min");
  return m;
}

ForcingKind forcing_kind(const Setting& s) {
  const std::string k = text(s);
  if (k == "files") return ForcingKind::files;
  if (k == "netcdf") return ForcingKind::netcdf;
  if (k == "track") return ForcingKind::track;
  s.refuse("\"" + k + "\" is not a forcing source: \"files\", \"netcdf\" or \"track\"");
}

Scheme scheme_choice(const Setting& s) {
  const std::string k = text(s);
  if (k == "fixed") return Scheme::fixed;
  if (k == "flooding") return Scheme::flooding;
  s.refuse("\"" + k + "\" is not a scheme: \"fixed\" or \"flooding\"");
}

BottomFriction friction_law(const Setting& s) {
  const std::string k = text(s);
  if (k == "log") return BottomFriction::log;
  if (k == "manning") return BottomFriction::manning;
  if (k == "none") return BottomFriction::none;
  s.refuse("\"" + k + "\" is not a bottom friction law: \"log\", \"manning\" or \"none\"");
}

BoundaryForm boundary_form(const Setting& s) {
  const std::string k = text(s);
  if (k == "radiation") return BoundaryForm::radiation;
  if (k == "flather") return BoundaryForm::flather;
  if (k == "clamped") return BoundaryForm::clamped;
  if (k == "incoming") return BoundaryForm::incoming;
  s.refuse("\"" + k + "\" is not a boundary form: \"radiation\", \"flather\", \"clamped\" or \"incoming\"");
}

// Manning's n: a number, or the name of a file of one value per cell.
void manning(const Setting& s, RunConfig& c) {
  if (s.node.is_string()) {
    c.physics.manning_file = file_name(s, false);
    return;
  }
  c.physics.manning = real_in(s, MANNING_MIN, MANNING_MAX, true, "s m^-1/3");
  c.physics.manning_file.clear();
}

// The step: a number of seconds, or "auto" (chosen from the grid at start-up).
void step_seconds(const Setting& s, RunConfig& c) {
  c.time.auto_step = s.node.is_string();
  if (c.time.auto_step) {
    const std::string k = text(s);
    if (k != "auto") s.refuse(quoted_text(k) + " is not a step: a number of seconds or \"auto\"");
    c.time.step_seconds = RunConfig{}.time.step_seconds;
    return;
  }
  if (!s.node.is_number()) wrong_type(s, "a number of seconds or \"auto\"");
  c.time.step_seconds = real_in(s, STEP_SECONDS_MIN, STEP_SECONDS_MAX, true, "s");
}

constexpr DateTimeForm START_FORM{.any_case = true, .offsets = DateTimeForm::Offsets::clock};
const char* const START_FORM_TEXT = "a date and time in UTC such as \"2000-01-01T00:00:00Z\"";

// The moment of a start whose date and time exist, in the years 1 to 9999.
std::optional<UtcTime> start_moment(const CivilTime& t) {
  if (t.year < 1 || t.year > 9999 || !valid_civil(t)) return std::nullopt;
  return UtcTime::from_civil(t.year, t.month, t.day, t.hour, t.minute, static_cast<int>(t.second),
                             t.offset_minutes);
}

// The start as text (read_start_text), or as a TOML date-time or date.
UtcTime start_time(const Setting& s) {
  CivilTime t;
  if (const auto* dt = s.node.as_date_time()) {
    const auto& v = dt->get();
    if (v.time.nanosecond != 0) s.refuse("whole seconds only");
    t.year = v.date.year, t.month = v.date.month, t.day = v.date.day;
    t.hour = v.time.hour, t.minute = v.time.minute, t.second = v.time.second;
    t.offset_minutes = v.offset ? v.offset->minutes : 0;
  } else if (const auto* day = s.node.as_date()) {
    t.year = day->get().year, t.month = day->get().month, t.day = day->get().day;
  } else if (const auto* text = s.node.as_string()) {
    std::string why;
    const auto start = read_start_text(text->get(), why);
    if (!start) s.refuse(why);
    return *start;
  } else {
    wrong_type(s, START_FORM_TEXT);
  }
  const auto start = start_moment(t);
  if (!start) s.refuse("no such date or time");
  return *start;
}

using Apply = std::function<void(const Setting&, RunConfig&)>;

struct Key {
  const char* name;
  Apply apply;
};

struct Section {
  const char* name;
  std::vector<Key> keys;
};

const std::vector<Section>& sections() {
  static const std::vector<Section> all = {
      {"grid",
       {
           {"file", [](const Setting& s, RunConfig& c) { c.grid.file = file_name(s, false); }},
           {"nx", [](const Setting& s,
                     RunConfig& c) { c.grid.nx = integer_in(s, CONFIG_MIN_CELLS, CONFIG_MAX_CELLS); }},
           {"ny", [](const Setting& s,
                     RunConfig& c) { c.grid.ny = integer_in(s, CONFIG_MIN_CELLS, CONFIG_MAX_CELLS); }},
       }},
      {"time",
       {
           {"step_seconds", step_seconds},
           {"hours",
            [](const Setting& s, RunConfig& c) { c.time.hours = real_in(s, 0.0, 87600.0, false, "h"); }},
           {"start", [](const Setting& s, RunConfig& c) { c.time.start = start_time(s); }},
           {"ramp_hours",
            [](const Setting& s, RunConfig& c) { c.time.ramp_hours = real_in(s, 0.0, 87600.0, true, "h"); }},
       }},
      {"forcing",
       {
           {"source", [](const Setting& s, RunConfig& c) { c.forcing.source = forcing_kind(s); }},
           {"netcdf", [](const Setting& s, RunConfig& c) { c.forcing.netcdf = file_name(s, false); }},
           {"track", [](const Setting& s, RunConfig& c) { c.forcing.track = file_name(s, false); }},
           {"update_minutes",
            [](const Setting& s, RunConfig& c) {
              c.forcing.update_minutes = real_in(s, 0.0, 87600.0 * 60.0, false, "min");
            }},
           {"pressure", [](const Setting& s, RunConfig& c) { c.forcing.pressure = file_name(s, false); }},
           {"uwind", [](const Setting& s, RunConfig& c) { c.forcing.uwind = file_name(s, false); }},
           {"vwind", [](const Setting& s, RunConfig& c) { c.forcing.vwind = file_name(s, false); }},
           {"wind", [](const Setting& s, RunConfig& c) { c.forcing.wind = wind_choice(s); }},
           {"reference_pressure",
            [](const Setting& s, RunConfig& c) {
              const double p = real_in(s, 0.0, 200000.0, false, "Pa");
              if (looks_like_hpa(p)) {
                s.refuse(number_text(p) + " looks like hPa; the reference pressure is in Pa (" +
                         number_text(p) + " hPa = " + number_text(p * 100.0) + " Pa)");
              }
              if (p < 50000.0 || p > 150000.0) {
                s.refuse(number_text(p) + " Pa is out of range: at least 50000 and at most 150000 Pa");
              }
              c.forcing.reference_pressure = p;
            }},
           {"wind_model", [](const Setting& s, RunConfig& c) { c.forcing.wind_model = wind_model(s); }},
           {"wind_averaging_minutes",
            [](const Setting& s, RunConfig& c) { c.forcing.wind_averaging_minutes = averaging_minutes(s); }},
       }},
      {"physics",
       {
           {"scheme", [](const Setting& s, RunConfig& c) { c.physics.scheme = scheme_choice(s); }},
           {"dry_depth",
            [](const Setting& s, RunConfig& c) {
              c.physics.dry_depth = real_in(s, 0.0, DRY_DEPTH_MAX, false, "m");
            }},
           {"mean_sea_level",
            [](const Setting& s, RunConfig& c) {
              c.physics.mean_sea_level = real_in(s, -MEAN_SEA_LEVEL_MAX, MEAN_SEA_LEVEL_MAX, true, "m");
            }},
           {"bottom_friction",
            [](const Setting& s, RunConfig& c) { c.physics.bottom_friction = friction_law(s); }},
           {"manning", manning},
           {"coriolis", [](const Setting& s, RunConfig& c) { c.physics.coriolis = boolean(s); }},
           {"viscosity", [](const Setting& s, RunConfig& c) { c.physics.viscosity = boolean(s); }},
           {"wind_drag", [](const Setting& s, RunConfig& c) { c.physics.wind_drag = drag_law(s); }},
           {"wind_drag_max",
            [](const Setting& s, RunConfig& c) {
              c.physics.wind_drag_max = real_in(s, 0.0, 0.01, false, "");
            }},
       }},
      {"output",
       {
           {"interval_minutes",
            [](const Setting& s, RunConfig& c) {
              c.output.interval_minutes = real_in(s, 0.0, 87600.0 * 60.0, false, "min");
            }},
           {"text", [](const Setting& s, RunConfig& c) { c.output.text = boolean(s); }},
           {"netcdf", [](const Setting& s, RunConfig& c) { c.output.netcdf = file_name(s, true); }},
           {"stations", [](const Setting& s, RunConfig& c) { c.output.stations = file_name(s, true); }},
           {"maxima", [](const Setting& s, RunConfig& c) { c.output.maxima = boolean(s); }},
           {"checkpoint", [](const Setting& s, RunConfig& c) { c.output.checkpoint = file_name(s, true); }},
           {"checkpoint_hours",
            [](const Setting& s, RunConfig& c) {
              c.output.checkpoint_hours = real_in(s, 0.0, 87600.0, true, "h");
            }},
       }},
      {"initial",
       {
           {"netcdf", [](const Setting& s, RunConfig& c) { c.initial.netcdf = file_name(s, true); }},
       }},
      {"tide",
       {
           {"boundary", [](const Setting& s, RunConfig& c) { c.tide.boundary = file_name(s, true); }},
           {"nodal", [](const Setting& s, RunConfig& c) { c.tide.nodal = boolean(s); }},
           {"potential", [](const Setting& s, RunConfig& c) { c.tide.potential = boolean(s); }},
       }},
      {"boundary",
       {
           {"form", [](const Setting& s, RunConfig& c) { c.boundary.form = boundary_form(s); }},
           {"levels", [](const Setting& s, RunConfig& c) { c.boundary.levels = file_name(s, true); }},
       }},
  };
  return all;
}

template <class Items>
std::string names_of(const Items& items) {
  std::string list;
  for (const auto& it : items) list += (list.empty() ? "" : ", ") + std::string(it.name);
  return list;
}

int line_of(const toml::node& n) {
  return static_cast<int>(n.source().begin.line);
}

// The entries of a table in the order of the file.
std::vector<std::pair<std::string, const toml::node*>> in_file_order(const toml::table& t) {
  std::vector<std::pair<std::string, const toml::node*>> entries;
  for (const auto& [k, v] : t) entries.emplace_back(std::string(k.str()), &v);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return line_of(*a.second) < line_of(*b.second); });
  return entries;
}

// A whole number of steps of step seconds in the given seconds, or -1.
long long whole_steps(double seconds, double step) {
  const double n = seconds / step;
  const double k = std::round(n);
  if (!(k >= 1.0) || k > static_cast<double>(std::numeric_limits<std::int32_t>::max())) return -1;
  if (std::fabs(n - k) > 1e-9 * k) return -1;
  return static_cast<long long>(k);
}

// The checks between keys, once every key is read.
void check_steps(const RunConfig& c) {
  const auto does_not_divide = [&] {
    refuse(c.origin, "output.interval_minutes",
           number_text(c.output.interval_minutes) + " min does not divide the run of " +
               number_text(c.time.hours) + " h");
  };
  // The step "auto" divides the output interval: what is left to check is
  // that the interval divides the run.
  if (c.time.auto_step) {
    if (whole_steps(c.time.hours * 3600.0, c.output.interval_minutes * 60.0) < 0) does_not_divide();
    return;
  }
  const long long steps = whole_steps(c.time.hours * 3600.0, c.time.step_seconds);
  if (steps < 0) {
    refuse(c.origin, "time.hours",
           number_text(c.time.hours) + " h is not a whole number of " + number_text(c.time.step_seconds) +
               " s steps (at most " + std::to_string(std::numeric_limits<std::int32_t>::max()) + ")");
  }
  const long long every = whole_steps(c.output.interval_minutes * 60.0, c.time.step_seconds);
  if (every < 0) {
    refuse(c.origin, "output.interval_minutes",
           number_text(c.output.interval_minutes) + " min is not a whole number of " +
               number_text(c.time.step_seconds) + " s steps");
  }
  if (steps % every != 0) does_not_divide();
}

// The source and the keys that go with it: a gridded file or a track is
// named for its source and for no other, the text files are not named for
// another source, and the winds of a time-varying source drive the stress
// unless the wind choice says otherwise.
// checkpoint_hours is a whole number of steps and needs a checkpoint name.
void check_checkpoint(const RunConfig& c) {
  const double hours = c.output.checkpoint_hours;
  if (hours == 0.0) return;
  if (c.output.checkpoint.empty())
    refuse(c.origin, "output.checkpoint_hours", "no checkpoint to write: set output.checkpoint");
  if (!c.time.auto_step && whole_steps(hours * 3600.0, c.time.step_seconds) < 0)
    refuse(
        c.origin, "output.checkpoint_hours",
        number_text(hours) + " h is not a whole number of " + number_text(c.time.step_seconds) + " s steps");
}

// A value as TOML writes it.
std::string toml_text(const toml::node& n) {
  std::ostringstream out;
  n.visit([&](const auto& v) { out << v; });
  return out.str();
}

void check_forcing(RunConfig& c) {
  const auto set = [&](const char* key) { return c.origin.lines.count(std::string("forcing.") + key) > 0; };
  const ForcingKind k = c.forcing.source;
  const char* const name = k == ForcingKind::files ? "files" : k == ForcingKind::netcdf ? "netcdf" : "track";
  for (const auto& [key, needed] :
       {std::pair{"netcdf", ForcingKind::netcdf}, std::pair{"track", ForcingKind::track}}) {
    if (k == needed && !set(key))
      refuse(c.origin, "forcing.source", std::string("\"") + name + "\" needs the file: set forcing." + key);
    if (k != needed && set(key))
      refuse(c.origin, std::string("forcing.") + key,
             std::string("not used with forcing.source = \"") + name + "\" (set source = \"" + key + "\")");
  }
  if (k != ForcingKind::track)
    for (const char* key : {"wind_model", "wind_averaging_minutes"})
      if (set(key))
        refuse(
            c.origin, std::string("forcing.") + key,
            std::string("not used with forcing.source = \"") + name + "\": it shapes the vortex of a track");
  if (k == ForcingKind::files) {
    if (set("update_minutes"))
      refuse(c.origin, "forcing.update_minutes", "the text files are constant in time: nothing to update");
    return;
  }
  for (const char* key : {"pressure", "uwind", "vwind"})
    if (set(key))
      refuse(c.origin, std::string("forcing.") + key,
             std::string("not read with forcing.source = \"") + name +
                 "\", which gives the pressure and the wind");
  if (!set("wind")) c.forcing.wind = WindChoice::files;
}

}  // namespace

std::optional<UtcTime> read_start_text(std::string_view text, std::string& why) {
  const auto t = read_date_time(text, START_FORM);
  if (!t) {
    why = quoted_text(text) + " is not " + START_FORM_TEXT;
    return std::nullopt;
  }
  const auto start = start_moment(*t);
  if (!start) why = "no such date or time";
  return start;
}

RunConfig parse_config(std::string_view text, const std::filesystem::path& file) {
  RunConfig c;
  c.origin.file = file;
  c.base_dir = file.parent_path();

  toml::table root;
  try {
    root = toml::parse(text, file.string());
  } catch (const toml::parse_error& e) {
    throw ConfigError(file.string() + ":" + std::to_string(e.source().begin.line) +
                      ": not a valid TOML file: " + std::string(e.description()));
  }

  for (const auto& section_entry : in_file_order(root)) {
    const std::string& section_name = section_entry.first;
    const toml::node* section_node = section_entry.second;
    c.origin.lines[section_name] = line_of(*section_node);
    const auto sec = std::find_if(sections().begin(), sections().end(),
                                  [&](const Section& s) { return section_name == s.name; });
    if (sec == sections().end()) {
      refuse(c.origin, section_name,
             std::string(section_node->is_table() ? "unknown section" : "unknown key outside any section") +
                 " (the sections are " + names_of(sections()) + ")");
    }
    const auto* table = section_node->as_table();
    if (table == nullptr) {
      refuse(c.origin, section_name,
             "wrong type: the section [" + section_name + "] is needed, not " + kind_of(*section_node));
    }
    for (const auto& key_entry : in_file_order(*table)) {
      const std::string& key_name = key_entry.first;
      const toml::node* node = key_entry.second;
      const std::string key = section_name + "." + key_name;
      c.origin.lines[key] = line_of(*node);
      const auto k =
          std::find_if(sec->keys.begin(), sec->keys.end(), [&](const Key& k) { return key_name == k.name; });
      if (k == sec->keys.end()) {
        refuse(c.origin, key,
               "unknown key (the keys of [" + section_name + "] are " + names_of(sec->keys) + ")");
      }
      k->apply(Setting{key, *node, c.origin}, c);
      c.origin.values[key] = toml_text(*node);
    }
  }
  check_steps(c);
  check_forcing(c);
  check_checkpoint(c);
  if (c.physics.wind_drag == DragLaw::fixed && c.origin.lines.count("physics.wind_drag_max") > 0)
    refuse(c.origin, "physics.wind_drag_max", "the fixed drag law takes no cap (set physics.wind_drag)");
  return c;
}

std::string read_small_text(const std::filesystem::path& file, const std::string& prefix) {
  // A configuration or station list is a few kilobytes; beyond this bound
  // the file is not one.
  return read_small_text_up_to(file, prefix, 1 << 20);
}

std::string read_small_text_up_to(const std::filesystem::path& file, const std::string& prefix,
                                  std::size_t max_bytes) {
  const auto cannot = [&](const std::string& why) {
    return ConfigError(prefix + "cannot read " + file.string() + ": " + why);
  };
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) throw cannot("it is a directory");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw cannot(std::strerror(errno));
  std::string text(max_bytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) throw cannot(std::strerror(errno));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > max_bytes) throw cannot("larger than " + std::to_string(max_bytes >> 20) + " MiB");
  return text;
}

void read_manning_file(const RunConfig& c, ModelState& s) {
  const std::filesystem::path file = c.resolve(c.physics.manning_file);
  const std::string prefix = c.origin.where("physics.manning") + ": ";
  const std::string content = read_small_text_up_to(file, prefix, MANNING_FILE_BYTES);
  const auto bad = [&](const std::string& why) { throw ConfigError(prefix + file.string() + ": " + why); };
  const long cells = static_cast<long>(s.NX) * s.NY;
  long n = 0;
  const char* p = content.c_str();
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ',') ++p;
    if (*p == '\0') break;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) bad("value " + std::to_string(n + 1) + " is not a number");
    if (!(v >= MANNING_MIN && v <= MANNING_MAX))
      bad("value " + std::to_string(n + 1) + " (" + number_text(v) + ") is out of range: at least " +
          number_text(MANNING_MIN) + " and at most " + number_text(MANNING_MAX) + " s m^-1/3");
    if (n < cells) s.MANN(static_cast<int>(n % s.NX) + 1, static_cast<int>(n / s.NX) + 1) = v;
    ++n;
    p = end;
  }
  if (n != cells)
    bad("holds " + std::to_string(n) + " values, not one per cell of the " + std::to_string(s.NX) + " x " +
        std::to_string(s.NY) + " grid (" + std::to_string(cells) + ")");
}

void set_manning(const RunConfig& c, ModelState& s) {
  if (c.physics.bottom_friction != BottomFriction::manning) return;
  if (c.physics.manning_file.empty())
    s.MANN.fill(1, s.NX, 1, s.NY, c.physics.manning);
  else
    read_manning_file(c, s);
}

RunConfig read_config_file(const std::filesystem::path& file) {
  return parse_config(read_small_text(file, ""), file);
}

}  // namespace surge
