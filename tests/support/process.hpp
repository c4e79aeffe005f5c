#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace surge::testing {

// A fresh temporary directory, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int status = -1;      // exit status, or -1 if the program did not exit normally
  std::string out;      // standard output
  std::string err;      // standard error
  long max_rss_kb = 0;  // peak resident memory of the program
};

// How the standard streams of a program are set up.
struct RunOptions {
  std::string stdin_text{};   // fed on standard input, which is closed afterwards
  bool close_stdin = false;   // start with descriptor 0 closed
  bool close_stdout = false;  // start with descriptor 1 closed
  std::string stdout_path{};  // when set, standard output goes to this file
};

// Runs program with args in dir, feeding stdin_text on standard input
// (closed afterwards), and collects its output.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& dir, const std::string& stdin_text = "");
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& dir, const RunOptions& options);

// Runs the model executable in dir.
RunResult run_surge(const std::filesystem::path& dir, const std::string& stdin_text = "");
RunResult run_surge(const std::filesystem::path& dir, const RunOptions& options);

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& content);

}  // namespace surge::testing
