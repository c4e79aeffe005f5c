// surge: storm surge in a coastal basin from the 2-D shallow-water equations.
// Without arguments it is the fixed program: input from and output to the
// working directory. With a configuration file (TOML) it runs the case the
// file describes, its paths relative to the file's folder, its outputs in the
// working directory.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
    std::fputs(USAGE, argc > 2 ? stderr : stdout);
    return argc > 2 ? 2 : 0;
  }
  surge::Console console(stdout, stdin, isatty(STDOUT_FILENO) == 1);
  const auto fail = [&](const surge::FatalError& e, int status) {
    console.end_pending_line();
    std::fflush(stdout);
    std::fprintf(stderr, "surge: %s\n", e.what());
    return status;
  };
  try {
    auto state = std::make_unique<surge::ModelState>();
    surge::Session run =
        argc == 2 ? surge::Session(console, surge::read_config_file(argv[1]), surge::StartUp::configured)
                  : surge::Session(console);
    surge::run_model(*state, run);
    console.end_pending_line();
    std::fflush(stdout);
    return 0;
  } catch (const surge::ConfigError& e) {
    return fail(e, 2);
  } catch (const surge::FatalError& e) {
    return fail(e, 1);
  }
}
