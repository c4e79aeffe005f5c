#include "output/format.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

namespace surge {

namespace {

void fill_stars(char* out, int w) {
  std::memset(out, '*', static_cast<std::size_t>(w));
}

// Right-justifies text of length n in w characters (n <= w).
void put_right(char* out, const char* text, int n, int w) {
  std::memset(out, ' ', static_cast<std::size_t>(w - n));
  std::memcpy(out + (w - n), text, static_cast<std::size_t>(n));
}

// "NaN", "Infinity" or "-Infinity", starting in the second column with the
// rest blank. A text that fills the field exactly starts in the first
// column; one longer than the field gives asterisks.
void put_nonfinite(char* out, double v, int w) {
  const std::string_view text = std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity");
  const int n = static_cast<int>(text.size());
  if (n > w) return fill_stars(out, w);
  std::memset(out, ' ', static_cast<std::size_t>(w));
  std::memcpy(out + (n < w ? 1 : 0), text.data(), text.size());
}

// Writes the rounded value of Fw.d, given as its sign, its integer digits
// (none for zero) and its d decimals, right-justified in w characters.
void put_fixed_digits(char* out, int w, bool sign, std::string_view int_digits, std::string_view decimals) {
  const int minimal =
      (sign ? 1 : 0) + static_cast<int>(int_digits.size()) + 1 + static_cast<int>(decimals.size());
  if (minimal > w) return fill_stars(out, w);
  char* p = out + w;
  for (auto c = decimals.rbegin(); c != decimals.rend(); ++c) *--p = *c;
  *--p = '.';
  for (auto c = int_digits.rbegin(); c != int_digits.rend(); ++c) *--p = *c;
  if (int_digits.empty() && minimal < w) *--p = '0';
  if (sign) *--p = '-';
  while (p != out) *--p = ' ';
}

// Powers of ten as doubles, exact up to 10^22.
constexpr int MAX_W = 22;
struct Powers {
  double v[MAX_W + 1];
};
constexpr Powers POW10 = [] {
  Powers p{};
  p.v[0] = 1.0;
  for (int k = 1; k <= MAX_W; ++k) p.v[k] = p.v[k - 1] * 10.0;
  return p;
}();

// Rounds |v| * 10^d to the nearest integer n, exactly, where that is cheap.
// The product y formed in double is rounded, but rounding is monotonic and
// every half-integer below 2^52 is a double: an exact product above (below)
// a half-integer gives a y at or above (below) it. So unless y is itself a
// half-integer, its nearest integer is the exact one. Returns false in that
// case and for large products, where the exact decimal expansion decides.
bool round_scaled(double v, int d, std::uint64_t& n) {
  if (d > MAX_W) return false;
  const double y = std::fabs(v) * POW10.v[d];
  if (!(y < 0x1p52)) return false;
  const double whole = std::floor(y);
  const double fraction = y - whole;  // exact
  if (fraction == 0.5) return false;
  n = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  return true;
}

}  // namespace

void put_fixed(char* out, double v, int w, int d) {
  if (!std::isfinite(v)) return put_nonfinite(out, v, w);
  // A value of 10^w or more has more than w integer digits: it never fits.
  // Below that the exact decimal expansion fits in the buffer.
  assert(w <= MAX_W && d <= 40);
  if (std::fabs(v) >= POW10.v[w]) return fill_stars(out, w);

  char buf[80];
  std::uint64_t n = 0;
  if (round_scaled(v, d, n)) {
    // n = integer part * 10^d + decimals.
    const bool sign = v < 0 && n != 0;
    char* const end = buf + sizeof buf;
    char* p = end;
    for (int k = 0; k < d; ++k, n /= 10) *--p = static_cast<char>('0' + n % 10);
    char* const decimals = p;
    for (; n != 0; n /= 10) *--p = static_cast<char>('0' + n % 10);
    return put_fixed_digits(out, w, sign, std::string_view(p, static_cast<std::size_t>(decimals - p)),
                            std::string_view(decimals, static_cast<std::size_t>(end - decimals)));
  }

  // to_chars with a precision rounds the exact binary value to nearest,
  // ties to even.
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d);
  const char* p = buf;
  const char* const end = res.ptr;
  const bool negative = *p == '-';
  if (negative) ++p;
  const char* const dot = std::find(p, end, '.');
  const char* const decimals = dot == end ? end : dot + 1;
  std::string_view int_digits(p, static_cast<std::size_t>(dot - p));
  if (int_digits == "0") int_digits = {};
  const bool zero = std::all_of(p, end, [](char c) { return c == '0' || c == '.'; });
  put_fixed_digits(out, w, negative && !zero, int_digits,
                   std::string_view(decimals, static_cast<std::size_t>(end - decimals)));
}

void put_integer(char* out, std::int32_t v, int w) {
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  const int n = static_cast<int>(res.ptr - buf);
  if (n > w) return fill_stars(out, w);
  put_right(out, buf, n, w);
}

std::string fixed_field(double v, int w, int d) {
  std::string s(static_cast<std::size_t>(w), ' ');
  put_fixed(s.data(), v, w, d);
  return s;
}

std::string integer_field(std::int32_t v, int w) {
  std::string s(static_cast<std::size_t>(w), ' ');
  put_integer(s.data(), v, w);
  return s;
}

std::string list_double(double v) {
  std::string s(LIST_DOUBLE_WIDTH, ' ');
  if (!std::isfinite(v)) {
    put_nonfinite(s.data(), v, LIST_DOUBLE_WIDTH);
    return s;
  }
  const double a = std::fabs(v);
  if (a != 0.0) {
    // The decimal exponent of |v| rounded to 15 significant digits decides
    // the form: i digits before the point, i = exponent + 1 (0 below 1).
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
    const char* e = std::find(buf, res.ptr, 'e') + 1;
    int exponent = 0;
    std::from_chars(e + (*e == '+' ? 1 : 0), res.ptr, exponent);
    if (exponent >= -1 && exponent <= 14) {
      const int i = exponent + 1;
      put_fixed(s.data(), v, 19, 15 - i);
      return s;  // the last five characters stay blank
    }
  }

  // Scientific: d.ddddddddddddddd, "E", the exponent's sign and three digits;
  // a zero (of either sign) has no minus sign.
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 15);
  const char* e = std::find(buf, res.ptr, 'e');
  int exponent = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), res.ptr, exponent);

  char text[32];
  char* t = text;
  if (v < 0) *t++ = '-';
  t = std::copy(static_cast<const char*>(buf), e, t);
  *t++ = 'E';
  *t++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  *t++ = static_cast<char>('0' + magnitude / 100);
  *t++ = static_cast<char>('0' + magnitude / 10 % 10);
  *t++ = static_cast<char>('0' + magnitude % 10);
  put_right(s.data(), text, static_cast<int>(t - text), LIST_DOUBLE_WIDTH);
  return s;
}

namespace {

// Builds the records of one list output statement.
class ListBuilder {
 public:
  explicit ListBuilder(bool interactive) : interactive_(interactive) {}

  void number(const std::string& field) {
    if (!record_.empty() && field.size() > room()) end_record();
    if (record_.empty()) limit_ = LIST_RECORD_WIDTH - (interactive_ ? 1 : 0);
    record_ += field;
    after_number_ = true;
  }

  void text(std::string_view t) {
    const bool blank = record_.empty() || after_number_;
    if (!record_.empty() && (blank ? 1 : 0) + t.size() > room()) end_record();
    if (record_.empty()) {
      limit_ = LIST_RECORD_WIDTH;
      record_ = " ";
    } else if (blank) {
      record_ += ' ';
    }
    // A text longer than a whole record fills successive records.
    while (t.size() > room()) {
      const std::size_t n = room();
      record_ += t.substr(0, n);
      t.remove_prefix(n);
      end_record();
      record_ = " ";
    }
    record_ += t;
    after_number_ = false;
  }

  std::vector<std::string> finish() {
    end_record();
    return std::move(records_);
  }

 private:
  std::size_t room() const { return static_cast<std::size_t>(limit_) - record_.size(); }

  void end_record() {
    records_.push_back(std::move(record_));
    record_.clear();
    after_number_ = false;
  }

  bool interactive_;
  int limit_ = LIST_RECORD_WIDTH;
  bool after_number_ = false;
  std::string record_;
  std::vector<std::string> records_;
};

}  // namespace

std::vector<std::string> list_records(std::span<const ListItem> items, bool interactive) {
  ListBuilder b(interactive);
  for (const ListItem& item : items) {
    if (const auto* t = std::get_if<std::string_view>(&item)) {
      b.text(*t);
    } else if (const auto* i = std::get_if<std::int32_t>(&item)) {
      b.number(integer_field(*i, LIST_INTEGER_WIDTH));
    } else {
      b.number(list_double(std::get<double>(item)));
    }
  }
  return b.finish();
}

}  // namespace surge
