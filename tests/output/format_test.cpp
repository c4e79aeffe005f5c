// Fixed fields and the list layout, character for character.
#include "output/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace surge {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct FixedCase {
  double v;
  int w, d;
  const char* text;
};

const FixedCase FIXED_CASES[] = {
    // Zero and values that round to zero carry no sign.
    {0.0, 10, 5, "   0.00000"},
    {-0.0, 10, 5, "   0.00000"},
    {-0.000004, 10, 5, "   0.00000"},
    {-0.000003, 10, 5, "   0.00000"},
    {-0.00004, 9, 4, "   0.0000"},
    {-0.00003, 9, 4, "   0.0000"},
    // Rounding of the exact binary value; only exact ties go to even.
    {0.123456, 10, 5, "   0.12346"},
    {0.015625, 10, 5, "   0.01562"},
    {0.03125, 9, 4, "   0.0312"},
    {0.046875, 10, 5, "   0.04688"},
    {0.000005, 10, 5, "   0.00001"},  // the double lies just above the tie
    {1234.56789, 9, 4, "1234.5679"},
    {-12.5, 10, 5, " -12.50000"},
    {-0.0123, 10, 5, "  -0.01230"},
    {-0.25, 10, 5, "  -0.25000"},
    {22.5, 9, 4, "  22.5000"},
    {40.5, 9, 4, "  40.5000"},
    // Full fields and overflow.
    {9999.99999, 10, 5, "9999.99999"},
    {-999.99999, 10, 5, "-999.99999"},
    {9999.999994, 10, 5, "9999.99999"},
    {9999.999995, 10, 5, "**********"},  // rounds up to 10000.00000
    {10000.0, 10, 5, "**********"},
    {-1000.0, 10, 5, "**********"},
    {-120.25, 9, 4, "-120.2500"},
    {-1000.0, 9, 4, "*********"},
    {1e300, 9, 4, "*********"},
    {-1e300, 10, 5, "**********"},
    // The "0" before the point is left out when it would not fit.
    {0.5, 2, 1, ".5"},
    {-0.5, 3, 1, "-.5"},
    {-0.5, 4, 1, "-0.5"},
    // d = 0 keeps the point.
    {2.5, 4, 0, "  2."},
    {3.5, 4, 0, "  4."},
    // Non-finite values from the second column; a text longer than the
    // field gives asterisks, one that fills it exactly starts in column 1.
    {NaN, 10, 5, " NaN      "},
    {INF, 10, 5, " Infinity "},
    {-INF, 10, 5, " -Infinity"},
    {-INF, 9, 4, "-Infinity"},
    {INF, 7, 2, "*******"},
};

TEST(FixedField, Cases) {
  for (const FixedCase& c : FIXED_CASES)
    EXPECT_EQ(fixed_field(c.v, c.w, c.d), c.text) << "value " << c.v << " in F" << c.w << "." << c.d;
}

// Against the C library's exact conversion (correctly rounded, ties to
// even), over random values, values next to decimal ties and exact binary
// ties. The field is wide enough that only the sign of a zero result
// differs, and those values are left out.
TEST(FixedField, RoundsTheExactBinaryValue) {
  std::mt19937_64 rng(12345);
  std::vector<std::pair<double, int>> values;
  for (int k = 0; k < 20000; ++k) {
    const int d = static_cast<int>(rng() % 16);
    const double magnitude = std::pow(10.0, static_cast<double>(rng() % 12) - 6.0);
    const double x = std::uniform_real_distribution<double>(-1.0, 1.0)(rng) * magnitude;
    values.emplace_back(x, d);
    // The doubles around the decimal tie nearest to x at d decimals.
    const double tie = (std::floor(x * std::pow(10.0, d)) + 0.5) / std::pow(10.0, d);
    double near = tie;
    for (int step = 0; step < 3; ++step) near = std::nextafter(near, 0.0);
    for (int step = 0; step < 7; ++step, near = std::nextafter(near, tie > 0 ? INF : -INF))
      values.emplace_back(near, d);
    // Exact binary ties: odd multiples of 2^-m with m = d + 1 have d + 1
    // decimals ending in 5.
    values.emplace_back(std::ldexp(static_cast<double>(rng() % 100000 * 2 + 1), -(d + 1)), d);
  }
  for (const auto& [v, d] : values) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%#22.*f", d, v);
    if (std::strchr(expected, '-') != nullptr && std::strspn(expected, " -0.") == 22) continue;
    ASSERT_EQ(fixed_field(v, 22, d), expected) << "value " << v << " with " << d << " decimals";
  }
}

TEST(IntegerField, Cases) {
  EXPECT_EQ(integer_field(62, 5), "   62");
  EXPECT_EQ(integer_field(1, 5), "    1");
  EXPECT_EQ(integer_field(3601, 12), "        3601");
  EXPECT_EQ(integer_field(0, 12), "           0");
  EXPECT_EQ(integer_field(-42, 5), "  -42");
  EXPECT_EQ(integer_field(99999, 5), "99999");
  EXPECT_EQ(integer_field(100000, 5), "*****");
  EXPECT_EQ(integer_field(-9999, 5), "-9999");
  EXPECT_EQ(integer_field(-10000, 5), "*****");
  EXPECT_EQ(integer_field(std::numeric_limits<std::int32_t>::min(), 12), " -2147483648");
}

TEST(ListDouble, Cases) {
  const double below_tenth = std::nextafter(0.1, 0.0);
  const std::pair<double, std::string> cases[] = {
      {123456.789, "   123456.789000000     "},
      {-1.5, "  -1.50000000000000     "},
      {2.0 / 3.0, "  0.666666666666667     "},
      {0.5, "  0.500000000000000     "},
      {-0.5, " -0.500000000000000     "},
      {0.1, "  0.100000000000000     "},
      {below_tenth, "  0.100000000000000     "},
      {999999999999999.0, "   999999999999999.     "},
      {-999999999999999.0, "  -999999999999999.     "},
      {1.0e15, "  1.000000000000000E+015"},
      {0.05, "  5.000000000000000E-002"},
      {-0.05, " -5.000000000000000E-002"},
      {0.0, "  0.000000000000000E+000"},
      {-0.0, "  0.000000000000000E+000"},
      {1e300, "  1.000000000000000E+300"},
      {5e-324, "  4.940656458412465E-324"},
      {9.9999999999999995, "   10.0000000000000     "},  // rounds into two integer digits
      {NaN, " NaN                    "},
      {-INF, " -Infinity              "},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(list_double(v), text) << "value " << v;
}

std::vector<std::string> records(std::initializer_list<ListItem> items, bool interactive = false) {
  return list_records(std::span<const ListItem>(items.begin(), items.size()), interactive);
}

TEST(ListRecords, TextItemsAndBlanks) {
  EXPECT_EQ(records({"Simulation started"}), std::vector<std::string>{" Simulation started"});
  // Text joins text; a number follows with no separator of its own; a text
  // after a number gets one blank.
  EXPECT_EQ(records({"A=", "B", 7, "C", 7}), std::vector<std::string>{" A=B           7 C           7"});
  // A record that begins with a number has no leading blank of its own.
  EXPECT_EQ(records({3}), std::vector<std::string>{"           3"});
}

TEST(ListRecords, FrictionAlarmWrapsBeforeTheFourthDouble) {
  const auto r = records({"FRICT=", 3601, 30, 20, 123456.789, 0.25, -1.5, 0.0});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], " FRICT=        3601          30          20   123456.789000000     ");
  EXPECT_EQ(r[0].size(), 67u);
  EXPECT_EQ(r[1], "  0.250000000000000       -1.50000000000000       0.000000000000000E+000");
  EXPECT_EQ(r[1].size(), 72u);
}

TEST(ListRecords, LineWidth) {
  // Three doubles fill 72 of 79 columns; two more integers do not fit.
  auto r = records({1.0, 2.0, 3.0, 4, 5});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].size(), 72u);
  EXPECT_EQ(r[1], "           4           5");
  // Six integers take 72; the text "abcdefg" with its blank takes 8 > 7.
  r = records({1, 2, 3, 4, 5, 6, "abcdefg"});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1], " abcdefg");
  EXPECT_EQ(records({1, 2, 3, 4, 5, 6, "abcdef"}).size(), 1u);  // exactly 79
  // On an interactive console a record that begins with a number holds 78.
  EXPECT_EQ(records({1, 2, 3, 4, 5, 6, "abcdef"}, true).size(), 2u);
  EXPECT_EQ(records({1, 2, 3, 4, 5, 6, "abcde"}, true).size(), 1u);
  // A record that begins with text holds 79 there too.
  EXPECT_EQ(records({std::string_view(std::string(78, 'x'))}, true).size(), 1u);
}

TEST(ListRecords, LongTextIsCutIntoFullRecords) {
  const std::string text(200, 'x');
  const auto r = records({7, std::string_view(text)});
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0], "           7");
  EXPECT_EQ(r[1], " " + std::string(78, 'x'));
  EXPECT_EQ(r[2], " " + std::string(78, 'x'));
  EXPECT_EQ(r[3], " " + std::string(44, 'x'));
}

}  // namespace
}  // namespace surge
