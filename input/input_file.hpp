#pragma once

#include <string>

namespace surge {

// An input file read under the free-form reading rules.
class InputFile {
 public:
  InputFile() = default;
  // Opens name for reading and writing, falling back to read-only; a missing
  // file is created empty.
  static InputFile open(const std::string& name, int unit);

  int unit() const { return unit_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int unit_ = 0;
};

}  // namespace surge
