#include "input/readers.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "core/constants.hpp"
#include "core/error.hpp"
#include "core/run_config.hpp"
#include "input/input_fixtures.hpp"
#include "support/fatal.hpp"
#include "support/process.hpp"

namespace surge {
namespace {

using testing::grid_lines;
using testing::join_lines;

std::unique_ptr<ModelState> configured_state(int nx = 62, int ny = 46) {
  RunConfig c;
  c.grid.nx = nx;
  c.grid.ny = ny;
  auto s = std::make_unique<ModelState>();
  set_configuration(*s, c);
  return s;
}

std::unique_ptr<ModelState> read_grid_text(const std::string& text, int nx = 62, int ny = 46) {
  auto s = configured_state(nx, ny);
  InputFile f = InputFile::from_text(text, UNIT_GRID, "Bathymetry.dat");
  read_grid_statements(*s, f);
  return s;
}

using testing::fatal_text;

TEST(GridFile, AnyRecordOrderGivesIdenticalFields) {
  std::vector<std::string> lines = grid_lines(12.5);
  const auto forward = read_grid_text(join_lines(lines));
  std::reverse(lines.begin(), lines.end());
  const auto reversed = read_grid_text(join_lines(lines, "\r\n"));
  for (const auto field :
       {&ModelState::LON, &ModelState::LAT, &ModelState::DX, &ModelState::DY, &ModelState::H}) {
    const Field& a = (*forward).*field;
    const Field& b = (*reversed).*field;
    EXPECT_TRUE(std::equal(a.data(), a.data() + a.shape().slots(), b.data()));
  }
  // Every cell is filled with its own values, and nothing beyond the grid.
  EXPECT_EQ(forward->LON(1, 1), 22.01);
  EXPECT_EQ(forward->LAT(62, 46), 40.46);
  EXPECT_EQ(forward->DX(30, 7), 1030.0);
  EXPECT_EQ(forward->DY(30, 7), 2007.0);
  EXPECT_EQ(forward->H(62, 46), 12.5);
  EXPECT_EQ(forward->H(63, 46), 0.0);
  EXPECT_EQ(forward->H(62, 47), 0.0);
}

TEST(GridFile, StatementsFollowTheirIndices) {
  // Six statements on a grid of 2 x 3: a later one overwrites, a slash
  // keeps the earlier depth, a null J keeps the previous row; I and J up to
  // 500 are accepted, and a cell beyond the grid is stored nowhere.
  const auto s = read_grid_text(
      "1 3 22.5 40.5 1000 1000 12.5\n"
      "1 3 23.5 41.5 1100 1200 /\n"
      "2,,1,2,3,4,5\n"
      "3 2 6 7 8 9 10 and more\n"
      "500 500 6 7 8 9 10\n"
      "1 1 1 1 1 1 1\n",
      2, 3);
  EXPECT_EQ(s->LON(1, 3), 23.5);
  EXPECT_EQ(s->DY(1, 3), 1200.0);
  EXPECT_EQ(s->H(1, 3), 12.5);
  EXPECT_EQ(s->LON(2, 3), 1.0);
  EXPECT_EQ(s->H(2, 3), 5.0);
  EXPECT_EQ(s->H(1, 1), 1.0);
  EXPECT_EQ(s->H(3, 2), 0.0);
  EXPECT_EQ(s->H.shape(), grid_shape(2, 3));
}

TEST(GridFile, IndexIsCheckedWhenTheFirstRealIsStored) {
  const std::string bounds = "Program Exception - array bounds exceeded";
  EXPECT_EQ(fatal_text([] { read_grid_text("0 5 1 2 3 4 5\n", 1, 1); }), bounds);
  EXPECT_EQ(fatal_text([] { read_grid_text("501 5 1 2 3 4 5\n", 1, 1); }), bounds);
  EXPECT_EQ(fatal_text([] { read_grid_text("5 -1 , , 3 4 5\n", 1, 1); }), bounds);
  // A null J on the first statement leaves J at its initial 0.
  EXPECT_EQ(fatal_text([] { read_grid_text("5,,1 2 3 4 5\n", 1, 1); }), bounds);
  // No real stored, no check; a bad real is reported before the index.
  EXPECT_NO_THROW(read_grid_text("0 501 /\n", 1, 1));
  EXPECT_EQ(fatal_text([] { read_grid_text("0 5 abc\n", 1, 1); }),
            "input conversion error, unit 60, file Bathymetry.dat");
  // A grid larger than 500 may name its own cells, and no more.
  struct Case {
    int nx, ny, i, j;
    bool ok;
  };
  for (const Case c : {Case{600, 5, 600, 5, true},
                       {600, 5, 601, 5, false},
                       {600, 5, 1, 500, true},
                       {600, 5, 1, 501, false},
                       {5, 700, 500, 700, true},
                       {5, 700, 501, 1, false}}) {
    const std::string line = std::to_string(c.i) + " " + std::to_string(c.j) + " 1 2 3 4 5\n";
    // The one line passes the check, or not, before the file ends.
    const std::string eof = "end-of-file during read, unit 60, file Bathymetry.dat";
    EXPECT_EQ(fatal_text([&] { read_grid_text(line, c.nx, c.ny); }), c.ok ? eof : bounds) << line;
  }
}

TEST(GridFile, ReadErrorsNameUnitAndFile) {
  EXPECT_EQ(fatal_text([] { read_grid_text("1 1 1 2 3 4 5\n2 1 1 2 3 4\n", 2, 1); }),
            "end-of-file during read, unit 60, file Bathymetry.dat");
  EXPECT_EQ(fatal_text([] { read_grid_text("1 1.0 1 2 3 4 5\n", 1, 1); }),
            "input conversion error, unit 60, file Bathymetry.dat");
  EXPECT_EQ(fatal_text([] { read_grid_text("1 1 1 2 ) 4 5\n", 1, 1); }),
            "list-directed I/O syntax error, unit 60, file Bathymetry.dat");
}

TEST(GridFile, CellSizesTheSchemeDividesByMustBePositive) {
  struct Bad {
    int i, j;
    double dx, dy;
  };
  struct SizeCase {
    std::vector<Bad> cells;
    const char* report;  // empty: accepted
  };
  const SizeCase cases[] = {
      {{{30, 20, 0.0, 1000.0}}, "cell size not above zero at I = 30, J = 20 (DX = 0, DY = 1000)"},
      {{{60, 44, 0.0, 0.0}}, "cell size not above zero at I = 60, J = 44 (DX = 0, DY = 0)"},
      // The corners of the two sets: DX at I = 1..NX-2, J = 2..NY-2 and DY
      // at I = 2..NX-2, J = 1..NY-2.
      {{{1, 2, -1.0, 1000.0}}, "cell size not above zero at I = 1, J = 2 (DX = -1, DY = 1000)"},
      {{{60, 2, 0.0, 1000.0}}, "cell size not above zero at I = 60, J = 2 (DX = 0, DY = 1000)"},
      {{{1, 44, 0.0, 0.0}}, "cell size not above zero at I = 1, J = 44 (DX = 0, DY = 0)"},
      {{{2, 1, 0.0, 0.0}}, "cell size not above zero at I = 2, J = 1 (DX = 0, DY = 0)"},
      {{{60, 1, 1000.0, -5.0}}, "cell size not above zero at I = 60, J = 1 (DX = 1000, DY = -5)"},
      {{{2, 44, 1000.0, 0.0}}, "cell size not above zero at I = 2, J = 44 (DX = 1000, DY = 0)"},
      // The first in reading order is named: row by row from the south.
      {{{40, 31, 0.0, 1.0}, {10, 31, 1.0, 0.0}, {50, 30, -1.0, 1.0}},
       "cell size not above zero at I = 50, J = 30 (DX = -1, DY = 1)"},
      // Never divided by: DX of row 1, DY of column 1, cell (1,1) (a grid
      // that names no statement for it), columns NX-1, NX and rows NY-1, NY.
      {{{1, 1, 0.0, 0.0},
        {30, 1, 0.0, 1000.0},
        {1, 30, 1000.0, 0.0},
        {61, 10, 0.0, 0.0},
        {62, 10, 0.0, 0.0},
        {10, 45, 0.0, 0.0},
        {10, 46, -1.0, 0.0}},
       ""},
  };
  auto s = read_grid_text(join_lines(grid_lines()));
  const InputFile f = InputFile::from_text("", UNIT_GRID, "Bathymetry.dat");
  for (const SizeCase& c : cases) {
    ModelState& t = *s;
    for (const Bad& b : c.cells) {
      t.DX(b.i, b.j) = b.dx;
      t.DY(b.i, b.j) = b.dy;
    }
    const std::string want =
        c.report[0] == '\0' ? "(no error)" : file_error_text(c.report, UNIT_GRID, "Bathymetry.dat");
    EXPECT_EQ(fatal_text([&] { check_cell_sizes(t, f); }), want);
    for (const Bad& b : c.cells) {  // restore the grid for the next case
      t.DX(b.i, b.j) = 1000 + b.i;
      t.DY(b.i, b.j) = 2000 + b.j;
    }
  }
}

TEST(InputFileOpen, CreatesMissingFallsBackToReadOnlyAndReportsWhy) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  InputFile missing = InputFile::open("Vwind.dat", UNIT_VWIND, dir.path());
  EXPECT_EQ(missing.name(), "Vwind.dat");
  EXPECT_EQ(missing.unit(), UNIT_VWIND);
  ASSERT_TRUE(fs::exists(dir / "Vwind.dat"));
  EXPECT_EQ(fs::file_size(dir / "Vwind.dat"), 0u);
  double v = 0.0;
  missing.begin_statement();
  EXPECT_EQ(fatal_text([&] { missing.read(v); }), "end-of-file during read, unit 22, file Vwind.dat");

  testing::write_file(dir / "pressure.dat", "101200\n");
  fs::permissions(dir / "pressure.dat", fs::perms::owner_read);
  InputFile read_only = InputFile::open("pressure.dat", UNIT_PRESSURE, dir.path());
  read_only.begin_statement();
  EXPECT_TRUE(read_only.read(v));
  EXPECT_EQ(v, 101200.0);

  // A directory opens read-only and fails at its first read, not before.
  fs::create_directory(dir / "Bathymetry.dat");
  InputFile directory = InputFile::open("Bathymetry.dat", UNIT_GRID, dir.path());
  directory.begin_statement();
  EXPECT_EQ(fatal_text([&] { directory.read(v); }),
            "cannot read file: Is a directory, unit 60, file Bathymetry.dat");

  if (geteuid() == 0) GTEST_SKIP() << "root opens any file";
  fs::permissions(dir / "pressure.dat", fs::perms::none);
  EXPECT_EQ(fatal_text([&] { InputFile::open("pressure.dat", UNIT_PRESSURE, dir.path()); }),
            "cannot open file: Permission denied, unit 20, file pressure.dat");
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(fatal_text([&] { InputFile::open("Uwind.dat", UNIT_UWIND, dir.path()); }),
            "cannot open file: Permission denied, unit 21, file Uwind.dat");
  fs::permissions(dir.path(), fs::perms::owner_all);
}

struct Forcing {
  std::string pa, uw, vw;
};

std::string read_forcing_text(ModelState& s, const Forcing& text) {
  InputFile pa = InputFile::from_text(text.pa, UNIT_PRESSURE, "pressure.dat");
  InputFile uw = InputFile::from_text(text.uw, UNIT_UWIND, "Uwind.dat");
  InputFile vw = InputFile::from_text(text.vw, UNIT_VWIND, "Vwind.dat");
  return fatal_text([&] { read_forcing_values(s, pa, uw, vw); });
}

TEST(ForcingFiles, ValuesGoRowByRowFromTheSouth) {
  using testing::forcing_lines;
  auto s = configured_state();
  // Blank lines shift nothing; a second number on a line is ignored.
  std::vector<std::string> pa = forcing_lines(100000.0, 1.0);
  for (std::string& l : pa) l += " 999";
  std::vector<std::string> uw = forcing_lines(0.0, 0.5);
  uw.insert(uw.begin() + 10, "   ");
  uw.insert(uw.begin() + 100, "");
  const Forcing text{join_lines(pa, "\r\n"), join_lines(uw), join_lines(forcing_lines(-3.0, 0.25))};
  EXPECT_EQ(read_forcing_text(*s, text), "(no error)");
  EXPECT_EQ(s->PA(1, 1), 100000.0);
  EXPECT_EQ(s->PA(62, 1), 100061.0);
  EXPECT_EQ(s->PA(1, 2), 100062.0);  // line 63
  EXPECT_EQ(s->PA(62, 46), 100000.0 + 2851);
  EXPECT_EQ(s->UW(1, 2), 31.0);
  EXPECT_EQ(s->UW(62, 46), 0.5 * 2851);
  EXPECT_EQ(s->VW(1, 2), -3.0 + 0.25 * 62);
  EXPECT_EQ(s->PA(63, 1), 0.0);
}

TEST(ForcingFiles, AShortFileFailsAtItsOwnFirstMissingValue) {
  using testing::forcing_lines;
  auto s = configured_state();
  const Forcing text{join_lines(forcing_lines(101200.0, 0.0)), join_lines(forcing_lines(1.0, 0.0, 2851)),
                     join_lines(forcing_lines(2.0, 0.0))};
  EXPECT_EQ(read_forcing_text(*s, text), "end-of-file during read, unit 21, file Uwind.dat");
  EXPECT_EQ(s->PA(62, 46), 101200.0);  // all of PA was read
  EXPECT_EQ(s->UW(61, 46), 1.0);
  EXPECT_EQ(s->VW(61, 46), 2.0);
  EXPECT_EQ(s->VW(62, 46), 0.0);

  auto t = configured_state();
  EXPECT_EQ(read_forcing_text(*t, {"/\n101300\n", "1 , 5\n2\n", ""}),
            "end-of-file during read, unit 22, file Vwind.dat");
  EXPECT_EQ(t->PA(1, 1), 0.0);  // a slash leaves the cell alone
  EXPECT_EQ(t->UW(1, 1), 1.0);

  auto u = configured_state();
  EXPECT_EQ(read_forcing_text(*u, {"101200\n", "1 2\n", "1.5x\n"}),
            "input conversion error, unit 22, file Vwind.dat");
}

}  // namespace
}  // namespace surge
