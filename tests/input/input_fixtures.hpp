#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace surge::testing {

// One grid statement line for cell (i,j) with values that differ from cell
// to cell, so that a value stored in the wrong cell shows.
inline std::string grid_line(int i, int j, double depth) {
  char line[96];
  std::snprintf(line, sizeof line, "%d %d %.4f %.4f %d %d %.2f", i, j, 22.0 + i * 0.01, 40.0 + j * 0.01,
                1000 + i, 2000 + j, depth);
  return line;
}

// The lines of a 62 x 46 grid file, rows from the south, all land (H = 0) so
// that a run over it stays cheap.
inline std::vector<std::string> grid_lines(double depth = 0.0) {
  std::vector<std::string> lines;
  for (int j = 1; j <= 46; ++j)
    for (int i = 1; i <= 62; ++i) lines.push_back(grid_line(i, j, depth));
  return lines;
}

// n forcing lines holding first, first + step, ...
inline std::vector<std::string> forcing_lines(double first, double step, int n = 62 * 46) {
  std::vector<std::string> lines;
  for (int k = 0; k < n; ++k) {
    char line[32];
    std::snprintf(line, sizeof line, "%.2f", first + step * k);
    lines.push_back(line);
  }
  return lines;
}

inline std::string join_lines(const std::vector<std::string>& lines, const char* end = "\n") {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

}  // namespace surge::testing
