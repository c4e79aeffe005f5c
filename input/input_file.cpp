#include "input/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/error.hpp"

namespace surge {

namespace {

[[noreturn]] void system_failure(const char* what, int err, int unit, const std::string& name) {
  throw FatalError(file_error_text(std::string(what) + ": " + std::strerror(err), unit, name));
}

// Opens read-write (creating a missing file), or read-only when writing is
// not permitted. Returns the descriptor, or -1 with errno set.
int open_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) return fd;
  const int rw_error = errno;
  const int ro = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A missing file that could not be created is reported by why the create
  // failed, not as missing.
  if (ro < 0 && errno == ENOENT) errno = rw_error;
  return ro;
}

bool read_all(int fd, std::string& text) {
  struct stat st {};
  const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::size_t used = 0;
  // One byte beyond the size so that the end shows in the first pass.
  text.resize(sized ? static_cast<std::size_t>(st.st_size) + 1 : std::size_t{1} << 16);
  for (;;) {
    if (used == text.size()) text.resize(text.size() * 2);
    const ssize_t k = ::read(fd, text.data() + used, text.size() - used);
    if (k == 0) break;
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    used += static_cast<std::size_t>(k);
  }
  text.resize(used);
  return true;
}

}  // namespace

InputFile::InputFile(InputFile&& other) noexcept
    : reader_(std::move(other.reader_)),
      name_(std::move(other.name_)),
      unit_(other.unit_),
      fd_(std::exchange(other.fd_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    reader_ = std::move(other.reader_);
    name_ = std::move(other.name_);
    unit_ = other.unit_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InputFile::~InputFile() {
  close();
}

InputFile InputFile::open(const std::string& name, int unit, const std::filesystem::path& dir) {
  const std::string path = dir.empty() ? name : (dir / name).string();
  InputFile f;
  f.name_ = name;
  f.unit_ = unit;
  f.fd_ = open_file(path);
  if (f.fd_ < 0) system_failure("cannot open file", errno, unit, name);
  std::string text;
  if (!read_all(f.fd_, text)) system_failure("cannot read file", errno, unit, name);
  f.reader_ = ListReader(std::move(text));
  return f;
}

InputFile InputFile::from_text(std::string text, int unit, std::string name) {
  InputFile f;
  f.reader_ = ListReader(std::move(text));
  f.name_ = std::move(name);
  f.unit_ = unit;
  return f;
}

void InputFile::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void InputFile::report(ReadFault f) const {
  const char* what = "end-of-file during read";
  if (f == ReadFault::conversion) what = "input conversion error";
  if (f == ReadFault::syntax) what = "list-directed I/O syntax error";
  throw FatalError(file_error_text(what, unit_, name_));
}

}  // namespace surge
