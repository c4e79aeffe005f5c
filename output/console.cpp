#include "output/console.hpp"

namespace surge {

Console::Console(std::FILE* out, std::FILE* in, bool interactive) : out_(out), in_(in), interactive_(interactive) {}

void Console::line(std::string_view text) {
  std::fprintf(out_, " %.*s\r\n", static_cast<int>(text.size()), text.data());
}

void Console::raise(const ModelState&, int, int, double) {}

void Console::end_pending_line() {}

}  // namespace surge
