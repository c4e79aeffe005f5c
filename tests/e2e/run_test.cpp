// A whole run through the real program: the bundled example's inputs in a
// temporary directory, run by surge twice.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace surge::testing {
namespace {

std::string snapshot_name(int hour) {
  char name[32];
  std::snprintf(name, sizeof name, "Horizontal_fields_%02d.dat", hour);
  return name;
}

// Every file the run writes, by name, with its contents.
std::map<std::string, std::string> outputs_of(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const char* f : {"Stations_Elevations.dat", "Stations_Currents.dat"}) files[f] = read_file(dir / f);
  for (int hour = 1; hour <= 25; ++hour) files[snapshot_name(hour)] = read_file(dir / snapshot_name(hour));
  return files;
}

// Lines of text that all end in CR LF, counted; -1 if any line feed comes
// without its carriage return or the text does not end in a line feed.
int crlf_lines(const std::string& text) {
  if (text.empty() || text.back() != '\n') return -1;
  int n = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '\n') continue;
    if (k == 0 || text[k - 1] != '\r') return -1;
    ++n;
  }
  return n;
}

TEST(WholeRun, BundledCaseGivesTheFullSetOfOutputsTwiceAlike) {
  TempDir dir;
  const std::filesystem::path example = std::filesystem::path(SURGE_SOURCE_DIR) / "examples" / "coastal-low";
  for (const char* f : {"Bathymetry.dat", "pressure.dat", "Uwind.dat", "Vwind.dat"})
    std::filesystem::copy_file(example / f, dir / f);

  const auto first = run_surge(dir.path());
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  std::string console = " Simulation started\r\n";
  for (int hour = 1; hour <= 25; ++hour) console += " " + snapshot_name(hour) + "\r\n";
  EXPECT_EQ(first.out, console);
  EXPECT_EQ(crlf_lines(first.out), 26);

  const auto files = outputs_of(dir);
  EXPECT_EQ(files.at("Stations_Elevations.dat").size(), 314u);
  EXPECT_EQ(files.at("Stations_Currents.dat").size(), 606u);
  EXPECT_EQ(crlf_lines(files.at("Stations_Elevations.dat")), 26);
  EXPECT_EQ(crlf_lines(files.at("Stations_Currents.dat")), 26);
  for (int hour = 1; hour <= 25; ++hour) {
    const auto& snap = files.at(snapshot_name(hour));
    EXPECT_EQ(snap.size(), 162564u) << hour;
    EXPECT_EQ(crlf_lines(snap), 2852) << hour;
  }
  // Finite and in range: no field of asterisks, no NaN or infinity.
  for (const auto& [name, text] : files) {
    EXPECT_EQ(text.find('*'), std::string::npos) << name;
    EXPECT_EQ(text.find("NaN"), std::string::npos) << name;
    EXPECT_EQ(text.find("nan"), std::string::npos) << name;
    EXPECT_EQ(text.find("Inf"), std::string::npos) << name;
  }
  // By the last hour the sea at the station has risen to near the inverse-
  // barometer level of its air pressure (line 41 * 62 + 26 of pressure.dat).
  std::istringstream pressures(read_file(dir / "pressure.dat"));
  std::string line;
  for (int k = 0; k < 41 * 62 + 26; ++k) std::getline(pressures, line);
  const double barometric = (101200.0 - std::stod(line)) / 10055.25;
  ASSERT_GT(barometric, 0.2);
  const double last = std::stod(files.at("Stations_Elevations.dat").substr(14 + 24 * 12, 10));
  EXPECT_NEAR(last, barometric, 0.2 * barometric);

  // A second run in the same directory replaces every file by the same bytes.
  const auto second = run_surge(dir.path());
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
  const auto again = outputs_of(dir);
  for (const auto& [name, text] : files) EXPECT_TRUE(again.at(name) == text) << name;
}

// The grid file may name cells beyond the grid (I or J up to 500); their
// values are read and never used. Two grid files that leave the same cells
// unnamed, one with extreme values beyond the grid in those records and one
// repeating a cell of the grid, give the same bytes.
TEST(WholeRun, CellsBeyondTheGridChangeNoOutput) {
  const std::filesystem::path example = std::filesystem::path(SURGE_SOURCE_DIR) / "examples" / "coastal-low";
  std::vector<std::string> lines;
  std::istringstream grid(read_file(example / "Bathymetry.dat"));
  for (std::string line; std::getline(grid, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2852u);
  const char* beyond[] = {"63 5 1e300 1e300 1e300 1e300 1e300", "62 47 1e300 1e300 1e300 1e300 1e300",
                          "66 2 -1e300 1e300 1e300 1e300 -1e300", "30 48 1e300 1e300 1e300 1e300 1e300",
                          "500 500 1e300 1e300 1e300 1e300 1e300"};
  std::map<std::string, std::string> outputs[2];
  for (int k = 0; k < 2; ++k) {
    TempDir dir;
    for (const char* f : {"pressure.dat", "Uwind.dat", "Vwind.dat"})
      std::filesystem::copy_file(example / f, dir / f);
    std::vector<std::string> changed = lines;
    // Records of cells of the last column, whose sizes no sweep divides by,
    // make way.
    for (std::size_t r = 0; r < std::size(beyond); ++r)
      changed[(10 + 5 * r) * 62 + 61] = k == 0 ? beyond[r] : lines[0];
    std::string text;
    for (const std::string& l : changed) text += l + "\n";
    write_file(dir / "Bathymetry.dat", text);
    const auto r = run_surge(dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    outputs[k] = outputs_of(dir);
  }
  for (const auto& [name, text] : outputs[0]) EXPECT_TRUE(outputs[1].at(name) == text) << name;
}

}  // namespace
}  // namespace surge::testing
