#include "app/run_guard.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/error.hpp"
#include "output/checkpoint.hpp"
#include "output/netcdf_output.hpp"
#include "output/output_file.hpp"
#include "output/snapshot.hpp"
#include "output/station_files.hpp"

namespace surge {

namespace fs = std::filesystem;

std::vector<RunFile> run_inputs(const RunConfig& c) {
  std::vector<RunFile> in;
  const auto add = [&](const char* key, const fs::path& p) {
    if (!p.empty()) in.push_back({key, c.resolve(p)});
  };
  if (!c.origin.file.empty()) in.push_back({"the configuration", c.origin.file});
  add("grid.file", c.grid.file);
  switch (c.forcing.source) {
    case ForcingKind::files:
      add("forcing.pressure", c.forcing.pressure);
      add("forcing.uwind", c.forcing.uwind);
      add("forcing.vwind", c.forcing.vwind);
      break;
    case ForcingKind::netcdf:
      add("forcing.netcdf", c.forcing.netcdf);
      break;
    case ForcingKind::track:
      add("forcing.track", c.forcing.track);
      break;
  }
  add("output.stations", c.output.stations);
  add("physics.manning", c.physics.manning_file);
  add("initial.netcdf", c.initial.netcdf);
  add("tide.boundary", c.tide.boundary);
  add("boundary.levels", c.boundary.levels);
  return in;
}

namespace {

// The outputs of the run of s as steps: every `every` steps of `seconds`
// up to step `last`. Before the step "auto" is chosen, s holds a
// placeholder step; the step chosen divides the output interval, so the
// outputs are those of steps of the interval itself.
struct OutputSteps {
  double seconds;
  std::int32_t every, last;
};
OutputSteps output_steps(const RunConfig& c, const ModelState& s) {
  if (!c.time.auto_step) return {s.DT, s.NOUT, s.NSTEPS};
  const double interval = c.output.interval_minutes * 60.0;
  return {interval, 1, static_cast<std::int32_t>(std::llround(c.time.hours * 3600.0 / interval))};
}

}  // namespace

std::vector<RunFile> run_outputs(const RunConfig& c, const ModelState& s) {
  std::vector<RunFile> out;
  if (c.output.text) {
    out.push_back({"output.text", ELEVATIONS_FILE});
    out.push_back({"output.text", CURRENTS_FILE});
    const OutputSteps steps = output_steps(c, s);
    const SnapshotNames names(steps.seconds, steps.every, steps.last);
    for (std::int32_t n = steps.every; n > 0 && n <= steps.last; n += steps.every)
      out.push_back({"output.text", names.name(n)});
  }
  if (!c.output.netcdf.empty())
    for (const fs::path& p : netcdf_output_paths(c.output.netcdf)) out.push_back({"output.netcdf", p});
  if (!c.output.checkpoint.empty())
    for (const fs::path& p : {c.output.checkpoint, partial_path(c.output.checkpoint)})
      out.push_back({"output.checkpoint", p});
  return out;
}

namespace {

std::string folder_of(const fs::path& p) {
  std::error_code ec;
  const fs::path folder = fs::absolute(p, ec).parent_path();
  return ec ? p.parent_path().string() : folder.string();
}

void check_name_length(const RunConfig& c, const RunFile& f) {
  const fs::path folder = f.path.has_parent_path() ? f.path.parent_path() : fs::path(".");
  long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  const std::string name = f.path.filename().string();
  if (static_cast<long>(name.size()) > name_max)
    refuse(c.origin, f.key,
           "the output name " + quoted_text(name) + " is longer than its folder allows (" +
               std::to_string(name.size()) + " characters, at most " + std::to_string(name_max) + ")");
  const std::string whole = fs::absolute(f.path).string();
  if (whole.size() >= PATH_MAX)
    refuse(c.origin, f.key,
           "the output path " + quoted_text(whole) + " is longer than the system allows (" +
               std::to_string(whole.size()) + " characters, at most " + std::to_string(PATH_MAX - 1) + ")");
}

// The checkpoint of a hot start may be the one it starts from: it is read
// whole before the run, and the new one is written under its partial name
// and then renamed over it. Its partial name, or any other input, may not.
bool replaces_when_read(const RunConfig& c, const RunFile& out, const RunFile& in) {
  return out.key == "output.checkpoint" && out.path == c.output.checkpoint && in.key == "initial.netcdf" &&
         is_checkpoint(in.path);
}

}  // namespace

void check_run_files(const RunConfig& c, const ModelState& s) {
  struct Known {
    const RunFile* file;
    struct stat st;
  };
  const std::vector<RunFile> inputs = run_inputs(c);
  std::vector<Known> known;
  for (const RunFile& f : inputs) {
    struct stat st {};
    if (::stat(f.path.c_str(), &st) == 0) {
      known.push_back({&f, st});
      continue;
    }
    const int err = errno;
    if (err == ENOENT)
      refuse(c.origin, f.key,
             quoted_text(f.path.filename().string()) + " is missing: no such file in the folder " +
                 folder_of(f.path));
    refuse(c.origin, f.key, "cannot use " + f.path.string() + ": " + std::strerror(err));
  }
  if (!c.output.checkpoint.empty()) {
#if !SURGE_HAVE_NETCDF
    refuse(c.origin, "output.checkpoint", "this build of surge writes no NetCDF (netCDF-C was not found)");
#endif
    if (const std::string why = output_path_fault(c.output.checkpoint); !why.empty())
      refuse(c.origin, "output.checkpoint", why);
  }
  for (const RunFile& out : run_outputs(c, s)) {
    check_name_length(c, out);
    struct stat st {};
    if (::stat(out.path.c_str(), &st) != 0) continue;
    for (const Known& in : known)
      if (st.st_dev == in.st.st_dev && st.st_ino == in.st.st_ino && !replaces_when_read(c, out, *in.file))
        refuse(c.origin, out.key,
               "the output " + out.path.string() + " is the input " + in.file->path.string() + " (" +
                   in.file->key + "); an output may not replace an input");
  }
}

double output_bytes(const RunConfig& c, const ModelState& s) {
  const OutputSteps steps = output_steps(c, s);
  const double outputs = steps.every > 0 ? static_cast<double>(steps.last / steps.every) : 0.0;
  const double cells = static_cast<double>(s.NX) * static_cast<double>(s.NY);
  double per_output = 0.0;
  if (c.output.text) per_output += cells * (SNAPSHOT_RECORD_WIDTH + 2);
  // zeta, u, v and, for forcing that varies in time, the pressure and winds.
  if (!c.output.netcdf.empty())
    per_output += cells * 8.0 * (c.forcing.source == ForcingKind::files ? 3.0 : 6.0);
  return outputs * per_output;
}

std::vector<fs::path> output_folders(const RunConfig& c) {
  std::vector<fs::path> folders{"."};
  for (const fs::path& p : {c.output.netcdf, c.output.checkpoint})
    if (!p.empty() && p.has_parent_path()) folders.push_back(p.parent_path());
  return folders;
}

long flock_holder(unsigned long long device, unsigned long long inode) {
  std::ifstream locks("/proc/locks");
  char want[64];
  std::snprintf(want, sizeof want, "%02x:%02x:%llu", major(device), minor(device), inode);
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string id, kind, mode, access, at;
    long pid = 0;
    if (!(fields >> id >> kind)) continue;
    if (kind == "->") fields >> kind;  // a waiter
    if (kind != "FLOCK" || !(fields >> mode >> access >> pid >> at)) continue;
    if (at == want) return pid;
  }
  return 0;
}

FolderLock::FolderLock(const std::vector<fs::path>& folders) {
  for (const fs::path& folder : folders) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;  // a folder that is not there is reported by the checks of its output
    struct stat st {};
    ::fstat(fd, &st);
    bool same = false;
    for (int held : fds_) {
      struct stat h {};
      same = same || (::fstat(held, &h) == 0 && h.st_dev == st.st_dev && h.st_ino == st.st_ino);
    }
    if (same) {
      ::close(fd);
      continue;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      release();
      std::error_code ec;
      const std::string where = fs::weakly_canonical(fs::absolute(folder), ec).string();
      if (err != EWOULDBLOCK)
        throw FatalError("cannot lock the output folder " + where + ": " + std::strerror(err));
      const long pid = flock_holder(st.st_dev, st.st_ino);
      throw FatalError("the output folder " + where + " is in use by another run" +
                       (pid > 0 ? " (pid " + std::to_string(pid) + ")" : std::string()) +
                       "; one run at a time writes to a folder");
    }
    fds_.push_back(fd);
  }
}

FolderLock& FolderLock::operator=(FolderLock&& o) noexcept {
  if (this != &o) {
    release();
    fds_ = std::move(o.fds_);
    o.fds_.clear();
  }
  return *this;
}

FolderLock::~FolderLock() {
  release();
}

void FolderLock::release() noexcept {
  for (int fd : fds_) ::close(fd);
  fds_.clear();
}

}  // namespace surge
