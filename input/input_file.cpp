#include "input/input_file.hpp"

#include <utility>

namespace surge {

InputFile InputFile::open(const std::string& name, int unit, const std::filesystem::path& dir) {
  InputFile f(name, unit);
  f.open_in(dir, true);
  f.reader_ = ListReader(f.fd());
  return f;
}

InputFile InputFile::from_text(std::string text, int unit, std::string name) {
  InputFile f(std::move(name), unit);
  f.reader_ = ListReader(std::move(text));
  return f;
}

void InputFile::report(const ReadFailure& f) const {
  switch (f.fault) {
    case ReadFault::end_of_file:
      UnitFile::report("end-of-file during read");
    case ReadFault::conversion:
      UnitFile::report("input conversion error");
    case ReadFault::syntax:
      UnitFile::report("list-directed I/O syntax error");
    case ReadFault::too_long:
      UnitFile::report("record longer than " + std::to_string(ListReader::MAX_RECORD >> 20) + " MiB");
    case ReadFault::system:
      break;
  }
  UnitFile::report("cannot read file", f.err);
}

}  // namespace surge
