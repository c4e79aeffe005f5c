// The bundled example through the real program with inputs that are not
// plain files and with standard streams closed or full: every output file
// must match the stored sums of a normal run, and every input stay as it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace surge::testing {
namespace {

namespace fs = std::filesystem;

const char* const INPUTS[] = {"Bathymetry.dat", "pressure.dat", "Uwind.dat", "Vwind.dat"};

fs::path example_dir() {
  return fs::path(SURGE_SOURCE_DIR) / "examples" / "coastal-low";
}

// The SHA-256 sums of the files a run leaves in dir beside its inputs, in
// the form of the stored sums: one "sum  name" line per file, names in order.
std::string output_sums(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::erase_if(names, [](const std::string& n) {
    return std::find(std::begin(INPUTS), std::end(INPUTS), n) != std::end(INPUTS);
  });
  const RunResult r = run_program(
      "/usr/bin/env",
      [&] {
        std::vector<std::string> args = {"sha256sum", "--"};
        args.insert(args.end(), names.begin(), names.end());
        return args;
      }(),
      dir);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

std::string normal_console() {
  std::string text = " Simulation started\r\n";
  for (int hour = 1; hour <= 25; ++hour) {
    char name[40];
    std::snprintf(name, sizeof name, " Horizontal_fields_%02d.dat\r\n", hour);
    text += name;
  }
  return text;
}

struct Variant {
  const char* what;
  RunOptions options;
  int status = 0;
  std::string err{};
  bool console_shown = true;
};

void PrintTo(const Variant& v, std::ostream* os) {
  *os << v.what;
}

const Variant STREAM_VARIANTS[] = {
    {"standard output closed", {.close_stdout = true}, 0, "", false},
    {"standard input and output closed", {.close_stdin = true, .close_stdout = true}, 0, "", false},
    {"standard output full",
     {.stdout_path = "/dev/full"},
     1,
     "surge: console output lost: No space left on device\n",
     false},
};

class StandardStreams : public ::testing::TestWithParam<Variant> {};

TEST_P(StandardStreams, LeaveEveryFileAsANormalRun) {
  const Variant& v = GetParam();
  TempDir dir;
  for (const char* name : INPUTS) fs::copy_file(example_dir() / name, dir / name);
  const RunResult r = run_surge(dir.path(), v.options);
  EXPECT_EQ(r.status, v.status);
  EXPECT_EQ(r.err, v.err);
  EXPECT_EQ(r.out, v.console_shown ? normal_console() : "");
  EXPECT_EQ(output_sums(dir.path()), read_file(example_dir() / "outputs.sha256"));
  for (const char* name : INPUTS)
    EXPECT_TRUE(read_file(dir / name) == read_file(example_dir() / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, StandardStreams, ::testing::ValuesIn(STREAM_VARIANTS), [](const auto& info) {
  std::string name;
  for (const char ch : std::string(info.param.what))
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

// Writes text into the named pipe at path from a child process, which waits
// for a reader; returns the child's id.
pid_t feed_pipe(const fs::path& path, const std::string& text) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  std::signal(SIGPIPE, SIG_IGN);  // the reader may stop before the end
  const int fd = open(path.c_str(), O_WRONLY);
  for (std::size_t done = 0; fd >= 0 && done < text.size();) {
    const ssize_t k = write(fd, text.data() + done, text.size() - done);
    if (k <= 0) break;
    done += static_cast<std::size_t>(k);
  }
  _exit(0);
}

TEST(InputStreams, NamedPipesGiveTheNormalOutputs) {
  TempDir dir;
  std::vector<pid_t> writers;
  for (const char* name : INPUTS) {
    ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0);
    writers.push_back(feed_pipe(dir / name, read_file(example_dir() / name)));
  }
  const RunResult r = run_surge(dir.path());
  // A writer whose pipe the program never opened is let go: a reader of its
  // own ends its wait.
  for (const char* name : INPUTS) close(open((dir / name).c_str(), O_RDONLY | O_NONBLOCK));
  for (const pid_t pid : writers) waitpid(pid, nullptr, 0);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, normal_console());
  EXPECT_EQ(output_sums(dir.path()), read_file(example_dir() / "outputs.sha256"));
}

TEST(InputStreams, AnUnreadTailOfAnySizeIsNeverRead) {
  // Each input continues past its last record with 2 GiB without a line
  // end (a sparse file, so it costs no disk space); reading them whole would
  // take that much memory.
  TempDir dir;
  for (const char* name : INPUTS) {
    fs::copy_file(example_dir() / name, dir / name);
    fs::resize_file(dir / name, std::uintmax_t{2} << 30);
  }
  const RunResult r = run_surge(dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, normal_console());
  EXPECT_EQ(output_sums(dir.path()), read_file(example_dir() / "outputs.sha256"));
}

}  // namespace
}  // namespace surge::testing
