#include "output/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/error.hpp"

namespace surge {

OutputFile::OutputFile(OutputFile&& other) noexcept
    : name_(std::move(other.name_)),
      unit_(other.unit_),
      fd_(std::exchange(other.fd_, -1)),
      regular_(other.regular_),
      cut_pending_(other.cut_pending_),
      offset_(other.offset_) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    name_ = std::move(other.name_);
    unit_ = other.unit_;
    fd_ = std::exchange(other.fd_, -1);
    regular_ = other.regular_;
    cut_pending_ = other.cut_pending_;
    offset_ = other.offset_;
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

OutputFile OutputFile::open(const std::string& name, int unit, const std::filesystem::path& dir) {
  const std::string path = dir.empty() ? name : (dir / name).string();
  OutputFile f;
  f.name_ = name;
  f.unit_ = unit;
  f.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (f.fd_ < 0) f.fail("cannot open file", errno);
  struct stat st {};
  f.regular_ = ::fstat(f.fd_, &st) == 0 && S_ISREG(st.st_mode);
  f.cut_pending_ = true;
  return f;
}

void OutputFile::write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t k = ::write(fd_, data.data(), data.size());
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      const int err = k < 0 ? errno : ENOSPC;
      // Whatever was written stays; an older file's tail does not.
      if (cut_pending_ && regular_) (void)::ftruncate(fd_, offset_);
      fail("cannot write file", err);
    }
    offset_ += k;
    data.remove_prefix(static_cast<std::size_t>(k));
  }
  if (cut_pending_) {
    cut_pending_ = false;
    if (regular_ && ::ftruncate(fd_, offset_) != 0) fail("cannot write file", errno);
  }
}

void OutputFile::close() {
  if (fd_ < 0) return;
  const int rc = ::close(std::exchange(fd_, -1));
  if (rc != 0 && errno != EINTR) fail("cannot close file", errno);
}

void OutputFile::fail(const char* what, int err) const {
  throw FatalError(file_error_text(std::string(what) + ": " + std::strerror(err), unit_, name_));
}

}  // namespace surge
