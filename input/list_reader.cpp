#include "input/list_reader.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace surge {

namespace {

constexpr char CTRL_Z = 26;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool ends_token(char c) {
  return is_blank(c) || c == ',' || c == '/';
}

// Characters that open or close the value forms the input files never use
// (quoted strings, complex pairs); in a value they are misplaced punctuation.
bool is_punctuation(char c) {
  return c == '(' || c == ')' || c == '\'' || c == '"';
}

[[noreturn]] void fail(ReadFault f) {
  throw ReadFailure{f};
}

std::size_t skip_digits(std::string_view t, std::size_t k) {
  while (k < t.size() && is_digit(t[k])) ++k;
  return k;
}

std::size_t skip_sign(std::string_view t, std::size_t k) {
  return k < t.size() && (t[k] == '+' || t[k] == '-') ? k + 1 : k;
}

// Converts a validated real of the form [sign] mantissa [e [sign] digits],
// already rewritten for from_chars (no leading '+', exponent letter 'e'),
// to the nearest double. buf must be NUL-terminated at len.
double convert_real(const char* buf, std::size_t len) {
  double v = 0.0;
  const auto r = std::from_chars(buf, buf + len, v);
  if (r.ec == std::errc() && r.ptr == buf + len) return v;
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow gives the nearest subnormal or zero; a magnitude beyond the
    // largest double has no usable value.
    v = std::strtod(buf, nullptr);
    if (!std::isinf(v)) return v;
  }
  fail(ReadFault::conversion);
}

}  // namespace

std::int32_t to_integer(std::string_view t) {
  std::size_t k = skip_sign(t, 0);
  const bool negative = k == 1 && t[0] == '-';
  if (k == t.size()) fail(ReadFault::conversion);
  std::int64_t v = 0;
  for (; k < t.size(); ++k) {
    if (!is_digit(t[k])) fail(ReadFault::conversion);
    v = v * 10 + (t[k] - '0');
    if (v > std::int64_t{1} << 31) fail(ReadFault::conversion);
  }
  if (negative) return static_cast<std::int32_t>(-v);
  if (v > std::numeric_limits<std::int32_t>::max()) fail(ReadFault::conversion);
  return static_cast<std::int32_t>(v);
}

double to_real(std::string_view t) {
  // Validate: [sign] digits [. digits] | [sign] . digits, then an optional
  // exponent E, e, D or d with an optional sign and at least one digit.
  const std::size_t start = t.size() > 0 && t[0] == '+' ? 1 : 0;
  std::size_t k = skip_sign(t, 0);
  const std::size_t int_end = skip_digits(t, k);
  std::size_t digits = int_end - k;
  k = int_end;
  if (k < t.size() && t[k] == '.') {
    const std::size_t frac_end = skip_digits(t, k + 1);
    digits += frac_end - (k + 1);
    k = frac_end;
  }
  if (digits == 0) fail(ReadFault::conversion);
  std::size_t letter = t.size();
  if (k < t.size()) {
    const char c = t[k];
    if (c != 'E' && c != 'e' && c != 'D' && c != 'd') fail(ReadFault::conversion);
    letter = k;
    const std::size_t exp_digits = skip_sign(t, k + 1);
    k = skip_digits(t, exp_digits);
    if (k == exp_digits || k != t.size()) fail(ReadFault::conversion);
  }

  // The usual form needs no rewriting: from_chars reads it in place.
  if (start == 0 && (letter == t.size() || t[letter] == 'e' || t[letter] == 'E')) {
    double v = 0.0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return v;
  }
  const std::size_t len = t.size() - start;
  char small[64];
  std::string large;
  char* buf = small;
  if (len >= sizeof small) {
    large.resize(len);
    buf = large.data();
  }
  std::memcpy(buf, t.data() + start, len);
  buf[len] = '\0';
  if (letter < t.size()) buf[letter - start] = 'e';
  return convert_real(buf, len);
}

void ListReader::begin_statement() noexcept {
  pos_ = end_;  // the rest of the current record is never examined
  after_comma_ = true;
  ended_ = false;
  repeats_left_ = 0;
}

ListReader::ListReader(std::string_view text)
    : buf_(new char[text.size()]), capacity_(text.size()), size_(text.size()) {
  if (!text.empty()) std::memcpy(buf_.get(), text.data(), text.size());
}

bool ListReader::refill() {
  if (fd_ < 0) return false;
  if (next_ > 0) {  // the records before next_ are done with
    std::memmove(buf_.get(), buf_.get() + next_, size_ - next_);
    size_ -= next_;
    next_ = pos_ = end_ = 0;
  }
  // Room for the longest record with its CR LF.
  if (size_ == capacity_) {
    if (size_ >= max_record_ + 2) fail(ReadFault::too_long);
    capacity_ = std::min(2 * capacity_, max_record_ + 2);
    std::unique_ptr<char[]> larger(new char[capacity_]);
    std::memcpy(larger.get(), buf_.get(), size_);
    buf_ = std::move(larger);
  }
  for (;;) {
    const ssize_t k = ::read(fd_, buf_.get() + size_, capacity_ - size_);
    if (k > 0) {
      size_ += static_cast<std::size_t>(k);
      return true;
    }
    if (k == 0) break;
    if (errno != EINTR) throw ReadFailure{ReadFault::system, errno};
  }
  fd_ = -1;
  return false;
}

bool ListReader::next_record() {
  if (eof_) return false;
  // Look for the record's LF in what is held, reading more until it shows.
  std::size_t searched = 0;  // bytes of the record already searched
  const void* lf;
  while ((lf = std::memchr(buf_.get() + next_ + searched, '\n', size_ - next_ - searched)) == nullptr) {
    searched = size_ - next_;
    if (!refill()) break;
  }
  if (next_ == size_) {
    eof_ = true;
    return false;
  }
  const char* base = buf_.get();
  const std::size_t begin = next_;
  std::size_t stop = size_;
  if (lf != nullptr) {
    stop = static_cast<std::size_t>(static_cast<const char*>(lf) - base);
    next_ = stop + 1;
    if (stop > begin && base[stop - 1] == '\r') --stop;
  } else {
    next_ = size_;
  }
  if (stop - begin > max_record_) fail(ReadFault::too_long);
  if (stop - begin == 1 && base[begin] == CTRL_Z) {
    eof_ = true;
    return false;
  }
  pos_ = begin;
  end_ = stop;
  return true;
}

bool ListReader::next_item(std::string_view& token) {
  if (ended_) return false;
  if (repeats_left_ > 0) {
    --repeats_left_;
    token = std::string_view(buf_.get(), size_).substr(repeated_pos_, repeated_len_);
    return !token.empty();
  }
  for (;;) {
    while (pos_ < end_ && is_blank(buf_[pos_])) ++pos_;
    if (pos_ == end_) {
      if (!next_record()) fail(ReadFault::end_of_file);
      continue;
    }
    const char c = buf_[pos_];
    if (c == '/') {
      ended_ = true;
      return false;
    }
    if (c != ',') break;
    ++pos_;
    if (after_comma_) return false;  // nothing between two commas: a null value
    after_comma_ = true;
  }

  std::size_t begin = pos_;
  while (pos_ < end_ && !ends_token(buf_[pos_])) ++pos_;
  after_comma_ = false;
  std::string_view t = std::string_view(buf_.get(), size_).substr(begin, pos_ - begin);

  // r*value or r*: a positive count of copies of the value (of nulls).
  const std::size_t count_end = skip_digits(t, 0);
  if (count_end > 0 && count_end < t.size() && t[count_end] == '*') {
    std::uint64_t r = 0;
    for (std::size_t k = 0; k < count_end; ++k) {
      r = r * 10 + static_cast<std::uint64_t>(t[k] - '0');
      if (r > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) fail(ReadFault::syntax);
    }
    if (r == 0) fail(ReadFault::syntax);
    begin += count_end + 1;
    t.remove_prefix(count_end + 1);
    repeats_left_ = static_cast<std::uint32_t>(r - 1);
    repeated_pos_ = begin;
    repeated_len_ = t.size();
  }
  for (const char c : t)
    if (is_punctuation(c)) fail(ReadFault::syntax);
  token = t;
  return !t.empty();
}

bool ListReader::read(std::int32_t& v) {
  std::string_view t;
  if (!next_item(t)) return false;
  v = to_integer(t);
  return true;
}

bool ListReader::read(double& v) {
  std::string_view t;
  if (!next_item(t)) return false;
  v = to_real(t);
  return true;
}

}  // namespace surge
