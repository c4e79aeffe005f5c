#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "core/unit_file.hpp"
#include "input/list_reader.hpp"

namespace surge {

// An input file read under the free-form reading rules. Opening reads
// nothing; each read statement reads on from the descriptor only as far as
// its records go. The descriptor stays open until close() or destruction. A
// failed read throws FatalError with the report of this file ("<what>, unit
// N, file NAME").
class InputFile : public UnitFile {
 public:
  InputFile() = default;
  InputFile(InputFile&&) noexcept = default;
  InputFile& operator=(InputFile&&) noexcept = default;

  // Opens name (in dir, or the working directory when dir is empty) by the
  // open rule of UnitFile; a missing file is created empty. Reports name the
  // file by name alone.
  static InputFile open(const std::string& name, int unit, const std::filesystem::path& dir = {});

  // A file whose contents are text, with no descriptor behind it.
  static InputFile from_text(std::string text, int unit, std::string name);

  // Starts a read statement at the beginning of the next record.
  void begin_statement() noexcept { reader_.begin_statement(); }

  // Reads the next value of the statement into v. Returns false and leaves v
  // unchanged for a null value or once a slash has ended the statement.
  bool read(std::int32_t& v) { return read_value(v); }
  bool read(double& v) { return read_value(v); }

  void close() noexcept { close_descriptor(); }

  using UnitFile::report;

 private:
  InputFile(std::string name, int unit) : UnitFile(std::move(name), unit) {}

  template <class T>
  bool read_value(T& v);
  [[noreturn]] void report(const ReadFailure& f) const;

  ListReader reader_;
};

template <class T>
bool InputFile::read_value(T& v) {
  try {
    return reader_.read(v);
  } catch (const ReadFailure& e) {
    report(e);
  }
}

}  // namespace surge
