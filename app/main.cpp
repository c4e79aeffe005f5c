// surge: storm surge in a coastal basin from the 2-D shallow-water equations.
// Takes no arguments; reads its input from and writes its output to the
// working directory.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "app/driver.hpp"
#include "core/error.hpp"

int main() {
  surge::Console console(stdout, stdin, isatty(STDOUT_FILENO) == 1);
  try {
    auto state = std::make_unique<surge::ModelState>();
    surge::Session run(console);
    surge::run_model(*state, run);
    console.end_pending_line();
    std::fflush(stdout);
    return 0;
  } catch (const surge::FatalError& e) {
    console.end_pending_line();
    std::fflush(stdout);
    std::fprintf(stderr, "surge: %s\n", e.what());
    return 1;
  }
}
