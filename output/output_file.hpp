#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace surge {

// An output file written with unbuffered writes, so every record is in the
// file as soon as it has been written. Opening finds an existing file or
// creates a missing one and starts at its beginning; the first write cuts
// the file right after what it wrote, so nothing of an older file remains.
// Every failure throws FatalError naming the error, the unit and the file.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Opens name in dir, or in the working directory when dir is empty.
  // Reports name the file by name alone.
  static OutputFile open(const std::string& name, int unit, const std::filesystem::path& dir = {});

  bool is_open() const { return fd_ >= 0; }
  int unit() const { return unit_; }
  const std::string& name() const { return name_; }

  // Writes all of data.
  void write(std::string_view data);
  // Closes the file, reporting a failure to do so.
  void close();

 private:
  [[noreturn]] void fail(const char* what, int err) const;

  std::string name_;
  int unit_ = 0;
  int fd_ = -1;
  bool regular_ = false;  // only a regular file can be cut
  bool cut_pending_ = false;
  off_t offset_ = 0;  // bytes written so far
};

}  // namespace surge
