#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace surge {

// Fixed fields. Each writes exactly w characters to out.
//
// Fw.d: the exact binary value rounded to d decimals (ties to even), no sign
// on a zero result, a "0" before the point when there is room, right-justified;
// w asterisks when the text does not fit. NaN and infinities are written as
// "NaN", "Infinity", "-Infinity" from the second column, the rest blank.
void put_fixed(char* out, double v, int w, int d);
// Iw: the decimal digits, "-" for a negative value, right-justified; w
// asterisks when the text does not fit.
void put_integer(char* out, std::int32_t v, int w);

std::string fixed_field(double v, int w, int d);
std::string integer_field(std::int32_t v, int w);

// Width of the list-layout items of each type, and of a console record.
inline constexpr int LIST_INTEGER_WIDTH = 12;
inline constexpr int LIST_DOUBLE_WIDTH = 24;
inline constexpr int LIST_RECORD_WIDTH = 79;

// The 24-character list form of a double: fixed-point with 15 significant
// digits and five trailing blanks for 0.1 <= |v| < 1e15 (after rounding to 15
// digits), otherwise 16 significant digits in scientific form with a
// three-digit exponent.
std::string list_double(double v);

// One item of a list output statement.
using ListItem = std::variant<std::string_view, std::int32_t, double>;

// The records of one list output statement. A record that begins with a
// number holds one character less on an interactive console, whose first
// column is line control.
std::vector<std::string> list_records(std::span<const ListItem> items, bool interactive);

}  // namespace surge
