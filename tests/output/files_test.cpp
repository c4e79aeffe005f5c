// Station files and snapshots written into a temporary directory: exact
// bytes, replacement of older files and the failure reports.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/constants.hpp"
#include "core/error.hpp"
#include "core/model_state.hpp"
#include "output/console.hpp"
#include "output/snapshot.hpp"
#include "output/station_files.hpp"
#include "support/fatal.hpp"
#include "support/process.hpp"

namespace surge {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

using testing::fatal_text;

std::string lines(int n, const std::string& line) {
  std::string text;
  for (int k = 0; k < n; ++k) text += line + "\r\n";
  return text;
}

TEST(StationLines, Layout) {
  EXPECT_EQ(elevation_line(-0.000003), "   0.00000");
  EXPECT_EQ(elevation_line(1.234565), "   1.23456");  // the double lies below the tie
  EXPECT_EQ(current_line(0.0, -0.25), "   0.00000   -0.25000");
  EXPECT_EQ(current_line(10000.0, -999.99999), "********** -999.99999");
}

TEST(StationFiles, HeadersReplaceOlderFilesThenOneLinePerHour) {
  TempDir dir;
  write_file(dir / "Stations_Elevations.dat", lines(100, "old line of an earlier run"));
  write_file(dir / "Stations_Currents.dat", lines(100, "old"));
  auto s = std::make_unique<ModelState>();
  StationFiles files;
  files.open(dir.path());
  EXPECT_EQ(read_file(dir / "Stations_Elevations.dat"), "Dornavicksby\r\n");
  EXPECT_EQ(read_file(dir / "Stations_Currents.dat"), "Dornavicksby_U Dornavicksby_V\r\n");

  s->ETA(ISTA, JSTA) = 0.125;
  s->U(ISTA, JSTA) = -0.0;
  s->V(ISTA, JSTA) = -0.25;
  s->ETA(ISTA + 1, JSTA) = 7.0;  // neighbours are not the station
  s->U(ISTA, JSTA + 1) = 7.0;
  files.append(*s);
  // Each line is in the file as soon as it is written.
  EXPECT_EQ(read_file(dir / "Stations_Elevations.dat"), "Dornavicksby\r\n   0.12500\r\n");
  EXPECT_EQ(read_file(dir / "Stations_Currents.dat"),
            "Dornavicksby_U Dornavicksby_V\r\n   0.00000   -0.25000\r\n");

  for (int hour = 2; hour <= 25; ++hour) files.append(*s);
  EXPECT_EQ(fs::file_size(dir / "Stations_Elevations.dat"), 314u);
  EXPECT_EQ(fs::file_size(dir / "Stations_Currents.dat"), 606u);
}

TEST(StationFiles, OneColumnPerStation) {
  TempDir dir;
  auto s = std::make_unique<ModelState>();
  StationFiles files;
  files.open(dir.path(), {{"Harbour", 3, 4}, {"Pier_2", 5, 6}});
  s->ETA(3, 4) = -1.5;
  s->U(3, 4) = 0.25;
  s->ETA(5, 6) = 12345.0;  // ten asterisks, still set off by a blank
  s->V(5, 6) = -0.125;
  files.append(*s);
  EXPECT_EQ(read_file(dir / "Stations_Elevations.dat"), "Harbour Pier_2\r\n  -1.50000 **********\r\n");
  EXPECT_EQ(read_file(dir / "Stations_Currents.dat"),
            "Harbour_U Harbour_V Pier_2_U Pier_2_V\r\n   0.25000    0.00000    0.00000   -0.12500\r\n");
}

TEST(StationFiles, Failures) {
  {
    TempDir dir;
    fs::create_symlink("/dev/full", dir / "Stations_Elevations.dat");
    StationFiles files;
    EXPECT_EQ(fatal_text([&] { files.open(dir.path()); }),
              "cannot write file: No space left on device, unit 10, file Stations_Elevations.dat");
  }
  {
    TempDir dir;
    fs::create_directory(dir / "Stations_Currents.dat");
    StationFiles files;
    EXPECT_EQ(fatal_text([&] { files.open(dir.path()); }),
              "cannot write file: it could only be opened read-only (Is a directory), unit 11, file "
              "Stations_Currents.dat");
    EXPECT_EQ(read_file(dir / "Stations_Elevations.dat"), "Dornavicksby\r\n");
  }
}

// A state with distinct coordinates per cell and a few set values.
std::unique_ptr<ModelState> snapshot_state() {
  auto s = std::make_unique<ModelState>();
  set_configuration(*s);
  for (int J = 1; J <= s->NY; ++J)
    for (int I = 1; I <= s->NX; ++I) {
      s->LON(I, J) = 22.0 + I * 0.0625;
      s->LAT(I, J) = 40.0 + J * 0.0625;
    }
  s->NSTEP = 7 * 3600;  // the output of hour 7
  s->LON(1, 1) = 22.5;
  s->LAT(1, 1) = 40.5;
  s->LON(62, 1) = -120.25;
  s->U(62, 1) = -0.00003;
  s->V(62, 1) = -1000.0;
  s->ETA(62, 1) = 0.03125;
  s->U(1, 2) = 1.0 / 3.0;
  s->V(62, 46) = -2.5;
  s->ETA(62, 46) = 9999.99996;  // rounds to 10000.0000
  return s;
}

// Console output collected in a temporary file.
struct CapturedConsole {
  std::FILE* out = std::tmpfile();
  Console console{out, stdin, false};
  ~CapturedConsole() { std::fclose(out); }
  std::string text() {
    std::fflush(out);
    return read_file("/proc/self/fd/" + std::to_string(fileno(out)));
  }
};

TEST(Snapshot, RecordsRowsSouthToNorthReplacingAnOlderFile) {
  TempDir dir;
  const fs::path file = dir / "Horizontal_fields_07.dat";
  write_file(file, std::string(400000, 'x'));
  auto s = snapshot_state();
  CapturedConsole c;
  SnapshotWriter().write(*s, c.console, dir.path());
  EXPECT_EQ(c.text(), " Horizontal_fields_07.dat\r\n");

  const std::string text = read_file(file);
  ASSERT_EQ(text.size(), 162564u);
  auto record = [&](int k) { return text.substr(static_cast<std::size_t>(k - 1) * 57, 57); };
  EXPECT_EQ(record(1), "    1    1  22.5000  40.5000   0.0000   0.0000   0.0000\r\n");
  EXPECT_EQ(record(2), "    2    1  22.1250  40.0625   0.0000   0.0000   0.0000\r\n");
  EXPECT_EQ(record(62), "   62    1-120.2500  40.0625   0.0000*********   0.0312\r\n");
  EXPECT_EQ(record(63), "    1    2  22.0625  40.1250   0.3333   0.0000   0.0000\r\n");
  EXPECT_EQ(record(2852), "   62   46  25.8750  42.8750   0.0000  -2.5000*********\r\n");
}

TEST(Snapshot, AWriterOfTheGridWritesTheValuesOfItsFirstHalf) {
  // The places are formatted once for the grid; each file holds U, V and
  // ETA as they stood at begin(), whatever the state does before finish(),
  // the bytes of a writer that formats every record at once.
  TempDir dir, fresh;
  auto s = snapshot_state();
  CapturedConsole c;
  SnapshotWriter bound(SnapshotNames(), *s);
  for (const int hour : {7, 8}) {
    s->NSTEP = hour * 3600;
    s->ETA(30, 20) = 0.25 * hour;
    SnapshotWriter().write(*s, c.console, fresh.path());
    bound.begin(*s, c.console, dir.path());
    s->ETA(30, 20) = 5.0, s->U(1, 2) = -7.0, s->V(62, 46) = 1.0;  // after the values are taken
    bound.finish();
    const std::string name = "Horizontal_fields_0" + std::to_string(hour) + ".dat";
    EXPECT_EQ(read_file(dir / name), read_file(fresh / name)) << name;
  }
  EXPECT_EQ(c.text(), lines(2, " Horizontal_fields_07.dat") + lines(2, " Horizontal_fields_08.dat"));
}

TEST(Snapshot, NamesNeverCollideAndSortInTimeOrder) {
  const struct {
    double step;
    int every, last, n;
    const char* name;
  } cases[] = {
      {1.0, 3600, 90000, 3600, "Horizontal_fields_01.dat"},  // the fixed program's
      {1.0, 3600, 90000, 90000, "Horizontal_fields_25.dat"},
      {1.0, 3600, 99 * 3600, 99 * 3600, "Horizontal_fields_99.dat"},
      {1.0, 3600, 100 * 3600, 3600, "Horizontal_fields_001.dat"},  // beyond hour 99: three digits throughout
      {1.0, 3600, 100 * 3600, 100 * 3600, "Horizontal_fields_100.dat"},
      {2.0, 900, 36000, 900, "Horizontal_fields_00_30.dat"},  // half-hourly
      {2.0, 900, 36000, 36000, "Horizontal_fields_20_00.dat"},
      {1.0, 90, 3600, 3510, "Horizontal_fields_00_58_30.dat"},
      {0.25, 2, 40, 38, "Horizontal_fields_00_00_09_500.dat"},
      {0.1, 36000, 360000, 72000, "Horizontal_fields_02.dat"},  // 0.1 s steps still make whole hours
  };
  for (const auto& k : cases) {
    EXPECT_EQ(SnapshotNames(k.step, k.every, k.last).name(k.n), k.name)
        << k.step << " " << k.every << " " << k.n;
  }
  // Sorting the names of a long run with off-hour outputs sorts its outputs.
  const SnapshotNames names(30.0, 50, 150 * 120);
  for (int n = 50; n < 150 * 120; n += 50) ASSERT_LT(names.name(n), names.name(n + 50)) << n;
}

// A limit on the size of the files the process writes, as a filesystem that
// fills up gives it: writes stop short at the limit, then fail.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : action_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    const rlimit limit{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, action_);
  }

 private:
  rlimit saved_{};
  void (*action_)(int);
};

TEST(Snapshot, Failures) {
  auto s = snapshot_state();
  const std::string name = "Horizontal_fields_07.dat";
  const auto report = [&](const std::string& what) { return file_error_text(what, UNIT_SNAPSHOT, name); };
  {
    // Opened (read-only), the name echoed, then the write error.
    TempDir dir;
    fs::create_directory(dir / name);
    CapturedConsole c;
    EXPECT_EQ(fatal_text([&] { SnapshotWriter().write(*s, c.console, dir.path()); }),
              report("cannot write file: it could only be opened read-only (Is a directory)"));
    EXPECT_EQ(c.text(), " " + name + "\r\n");
  }
  if (geteuid() != 0) {  // root may write any file
    TempDir dir;
    write_file(dir / name, "an older snapshot\r\n");
    fs::permissions(dir / name, fs::perms::owner_read);
    CapturedConsole c;
    EXPECT_EQ(fatal_text([&] { SnapshotWriter().write(*s, c.console, dir.path()); }),
              report("cannot write file: it could only be opened read-only (Permission denied)"));
    EXPECT_EQ(c.text(), " " + name + "\r\n");
    EXPECT_EQ(read_file(dir / name), "an older snapshot\r\n");
  }
  {
    TempDir dir;
    fs::create_symlink("/dev/full", dir / name);
    CapturedConsole c;
    EXPECT_EQ(fatal_text([&] { SnapshotWriter().write(*s, c.console, dir.path()); }),
              report("cannot write file: No space left on device"));
    EXPECT_EQ(c.text(), " " + name + "\r\n");
  }
  {
    // Filling up in the middle of record 1001 leaves the first 1000 records,
    // and nothing of the longer file that was there before.
    TempDir dir;
    write_file(dir / name, std::string(400000, 'x'));
    CapturedConsole c;
    std::string error;
    {
      const FileSizeLimit limit(1000 * 57 + 20);
      error = fatal_text([&] { SnapshotWriter().write(*s, c.console, dir.path()); });
    }
    EXPECT_EQ(error, report("cannot write file: File too large"));
    TempDir whole;
    SnapshotWriter().write(*s, c.console, whole.path());
    EXPECT_EQ(read_file(dir / name), read_file(whole / name).substr(0, 1000 * 57));
  }
}

}  // namespace
}  // namespace surge
