#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "input/list_reader.hpp"

namespace surge {

// An input file read under the free-form reading rules. The whole file is
// read into memory when it is opened; the descriptor stays open until close()
// or destruction. A failed read throws FatalError with the report of this
// file ("<what>, unit N, file NAME").
class InputFile {
 public:
  InputFile() = default;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens name (in dir, or the working directory when dir is empty) for
  // reading and writing, falling back to read-only; a missing file is created
  // empty. Reports name the file by name alone.
  static InputFile open(const std::string& name, int unit, const std::filesystem::path& dir = {});

  // A file whose contents are text, with no descriptor behind it.
  static InputFile from_text(std::string text, int unit, std::string name);

  int unit() const { return unit_; }
  const std::string& name() const { return name_; }

  // Starts a read statement at the beginning of the next record.
  void begin_statement() noexcept { reader_.begin_statement(); }

  // Reads the next value of the statement into v. Returns false and leaves v
  // unchanged for a null value or once a slash has ended the statement.
  bool read(std::int32_t& v) { return read_value(v); }
  bool read(double& v) { return read_value(v); }

  void close() noexcept;

 private:
  template <class T>
  bool read_value(T& v);
  [[noreturn]] void report(ReadFault f) const;

  ListReader reader_;
  std::string name_;
  int unit_ = 0;
  int fd_ = -1;
};

template <class T>
bool InputFile::read_value(T& v) {
  try {
    return reader_.read(v);
  } catch (const ReadFailure& e) {
    report(e.fault);
  }
}

}  // namespace surge
