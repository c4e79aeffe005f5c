// surge: storm surge in a coastal basin from the 2-D shallow-water equations.
// Takes no arguments; reads its input from and writes its output to the
// working directory.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/driver.hpp"
#include "core/error.hpp"

namespace {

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

int main() {
  if (!open_standard_descriptors()) {
    std::fprintf(stderr, "surge: cannot open /dev/null for a closed standard stream: %s\n",
                 std::strerror(errno));
    return 1;
  }
  // A console or a file that can take no more ends in a report, not in a
  // signal that would end the run between two records.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  surge::Console console(stdout, stdin, isatty(STDOUT_FILENO) == 1);
  int status = 0;
  try {
    auto state = std::make_unique<surge::ModelState>();
    surge::Session run(console);
    surge::run_model(*state, run);
  } catch (const surge::FatalError& e) {
    console.end_pending_line();
    console.flush();
    std::fprintf(stderr, "surge: %s\n", e.what());
    status = 1;
  }
  console.end_pending_line();
  console.flush();
  if (console.lost() != 0) {
    std::fprintf(stderr, "surge: console output lost: %s\n", std::strerror(console.lost()));
    status = 1;
  }
  return status;
}
