// surge: storm surge in a coastal basin from the 2-D shallow-water equations.
// Without arguments it is the fixed program: input from and output to the
// working directory. With a configuration file (TOML) it runs the case the
// file describes, its paths relative to the file's folder, its outputs in the
// working directory.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "app/driver.hpp"
#include "core/error.hpp"
#include "input/config_file.hpp"

namespace {

constexpr const char* USAGE =
    "Usage: surge [CONFIG.toml]\n"
    "Without arguments: the fixed 25-hour run of the inputs in the working directory.\n"
    "With a configuration file: the run it describes (paths relative to its folder,\n"
    "outputs in the working directory). Exit status 2 for a bad configuration, 1 for\n"
    "a failure during the run.\n";

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file of the model can take the place of a standard stream. False if
// that fails.
bool open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDWR);  // the lowest free descriptor: fd
    if (null != fd) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!open_standard_descriptors()) {
    std::fprintf(stderr, "surge: cannot open /dev/null for a closed standard stream: %s\n",
                 std::strerror(errno));
    return 1;
  }
  if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
    std::fputs(USAGE, argc > 2 ? stderr : stdout);
    return argc > 2 ? 2 : 0;
  }
  // A console or a file that can take no more ends in a report, not in a
  // signal that would end the run between two records.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  surge::Console console(stdout, stdin, isatty(STDOUT_FILENO) == 1);
  int status = 0;
  // Every report is one line, whatever the text it echoes holds.
  const auto fail = [&](const char* what, int code) {
    console.end_pending_line();
    console.flush();
    std::fprintf(stderr, "surge: %s\n", surge::one_line(what).c_str());
    status = code;
  };
  try {
    std::unique_ptr<surge::ModelState> state;  // outlives the session's outputs, which may read it
    surge::Session run =
        argc == 2 ? surge::Session(console, surge::read_config_file(argv[1]), surge::StartUp::configured)
                  : surge::Session(console);
    state = surge::make_state(run);
    surge::run_model(*state, run);
  } catch (const surge::ConfigError& e) {
    fail(e.what(), 2);
  } catch (const surge::FatalError& e) {
    fail(e.what(), 1);
  } catch (const std::bad_alloc&) {
    fail("out of memory", 1);
  } catch (const std::exception& e) {
    fail(e.what(), 1);
  }
  console.end_pending_line();
  console.flush();
  if (console.lost() != 0) {
    std::fprintf(stderr, "surge: console output lost: %s\n", std::strerror(console.lost()));
    if (status == 0) status = 1;
  }
  return status;
}
