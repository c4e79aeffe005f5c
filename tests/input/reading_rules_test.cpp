#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/list_reader.hpp"

namespace surge {
namespace {

constexpr double KEEP = -7.0;  // the value every variable holds before a statement

// The read end of a pipe that holds text (at most a pipe's capacity) and
// whose write end is closed.
class TextPipe {
 public:
  explicit TextPipe(const std::string& text) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("short write to a pipe");
    close(fds[1]);
    fd_ = fds[0];
  }
  ~TextPipe() { close(fd_); }
  int fd() const { return fd_; }
  // Bytes not yet read.
  int left() const {
    int n = 0;
    ioctl(fd_, FIONREAD, &n);
    return n;
  }

 private:
  int fd_;
};

// Reads one statement per entry of formats ('i' an integer, 'r' a real
// variable), each variable starting at KEEP, and returns the values.
std::vector<std::vector<double>> read_statements(ListReader r, const std::vector<std::string>& formats) {
  std::vector<std::vector<double>> out;
  for (const std::string& format : formats) {
    r.begin_statement();
    std::vector<double>& values = out.emplace_back();
    for (const char kind : format) {
      if (kind == 'i') {
        std::int32_t v = static_cast<std::int32_t>(KEEP);
        r.read(v);
        values.push_back(v);
      } else {
        double v = KEEP;
        r.read(v);
        values.push_back(v);
      }
    }
  }
  return out;
}

struct Case {
  const char* what;
  std::string text;
  std::vector<std::string> formats;
  std::vector<std::vector<double>> expect;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what;
}

const std::vector<double> CELL = {3, 5, 22.5, 40.5, 1000, 1000, 12.5};
const std::vector<double> NEXT = {4, 6, 1, 2, 3, 4, 5};
const std::vector<std::string> TWO = {"iirrrrr", "iirrrrr"};

const Case CASES[] = {
    {"blanks", "3 5 22.5 40.5 1000 1000 12.5\n", {"iirrrrr"}, {CELL}},
    {"tabs and several blanks", "\t3  5\t\t22.5 \t40.5 1000 1000 12.5", {"iirrrrr"}, {CELL}},
    {"commas", "3,5,22.5,40.5,1000,1000,12.5\n", {"iirrrrr"}, {CELL}},
    {"commas with blanks and tabs", "3 ,5, 22.5\t,\t40.5 , 1000,1000 ,12.5", {"iirrrrr"}, {CELL}},
    {"trailing text ignored",
     "3 5 22.5 40.5 1000 1000 12.5 extra words ) 'x\n4 6 1 2 3 4 5\n",
     TWO,
     {CELL, NEXT}},
    {"trailing text after a comma", "3 5 22.5 40.5 1000 1000 12.5,abc\n4 6 1 2 3 4 5", TWO, {CELL, NEXT}},
    {"split statement", "3 5 22.5\n40.5 1000 1000 12.5\n4 6 1 2 3 4 5\n", TWO, {CELL, NEXT}},
    {"split over blank records",
     "3 5\n\n   \n\t\n22.5 40.5\n1000 1000 12.5\n4 6 1 2 3 4 5\n",
     TWO,
     {CELL, NEXT}},
    {"blank records before a statement",
     "\n  \n3 5 22.5 40.5 1000 1000 12.5\n\n\n4 6 1 2 3 4 5",
     TWO,
     {CELL, NEXT}},
    {"CR LF records", "3 5 22.5\r\n40.5 1000 1000 12.5\r\n\r\n4 6 1 2 3 4 5\r\n", TWO, {CELL, NEXT}},
    {"last record without LF", "3 5 22.5 40.5 1000 1000 12.5\n4 6 1 2 3 4 5", TWO, {CELL, NEXT}},
    {"slash keeps the rest",
     "3 5 22.5 40.5 1000 1000 /\n4 6 1 2 3 4 5\n",
     TWO,
     {{3, 5, 22.5, 40.5, 1000, 1000, KEEP}, NEXT}},
    {"slash right after a value",
     "3 5 22.5/ 1 2 3\n4 6 1 2 3 4 5\n",
     TWO,
     {{3, 5, 22.5, KEEP, KEEP, KEEP, KEEP}, NEXT}},
    {"slash on a continuation record",
     "3 5\n/\n4 6 1 2 3 4 5\n",
     TWO,
     {{3, 5, KEEP, KEEP, KEEP, KEEP, KEEP}, NEXT}},
    {"slash needs no more records", "1 /", {"rrrr"}, {{1, KEEP, KEEP, KEEP}}},
    {"null between commas",
     "3,,22.5,40.5,1000,1000,12.5",
     {"iirrrrr"},
     {{3, KEEP, 22.5, 40.5, 1000, 1000, 12.5}}},
    {"null with blanks between commas",
     "3, \t ,22.5,40.5,1000,1000,12.5",
     {"iirrrrr"},
     {{3, KEEP, 22.5, 40.5, 1000, 1000, 12.5}}},
    {"leading comma is a null", ",5 1 2", {"iirr"}, {{KEEP, 5, 1, 2}}},
    {"comma ending a record then a comma", "1,\n,2 3", {"rrr"}, {{1, KEEP, 2}}},
    {"record end then a comma is one separator", "1\n,2 3", {"rrr"}, {{1, 2, 3}}},
    {"repeat count", "2*7 5*1.5", {"iirrrrr"}, {{7, 7, 1.5, 1.5, 1.5, 1.5, 1.5}}},
    {"repeat count across types", "7*4", {"iirrrrr"}, {{4, 4, 4, 4, 4, 4, 4}}},
    {"repeated nulls", "1 3* 5 6", {"rrrrrr"}, {{1, KEEP, KEEP, KEEP, 5, 6}}},
    {"repeated nulls then a comma", "2*,3", {"rrr"}, {{KEEP, KEEP, 3}}},
    {"repeat left over is dropped", "9*4 junk\n5", {"ii", "i"}, {{4, 4}, {5}}},
    {"huge repeat count", "2147483647*1.25", {"rrr"}, {{1.25, 1.25, 1.25}}},
    {"E and D exponents in either case",
     "1.5D3 2d-2 -3E+1 4e0 .5 5. +7",
     {"rrrrrrr"},
     {{1500, 0.02, -30, 4, 0.5, 5, 7}}},
    {"signed integers", "+12 -0 -2147483648 2147483647", {"iiii"}, {{12, 0, -2147483648.0, 2147483647}}},
    {"integer given as a real", "12", {"r"}, {{12}}},
    {"one value per forcing record",
     "101200 999\n\n101300\n  \n101400 x\n",
     {"r", "r", "r"},
     {{101200}, {101300}, {101400}}},
    {"Ctrl-Z record not reached", "1\n2\n\x1a\n", {"r", "r"}, {{1}, {2}}},
};

class ReadingRules : public ::testing::TestWithParam<Case> {};

// Read from a descriptor in blocks of any size, records that straddle blocks
// and buffer growth give the values of the text held whole.
constexpr std::size_t BLOCKS[] = {1, 2, 3, 7, 64};

TEST_P(ReadingRules, ReadsTheValues) {
  const Case& c = GetParam();
  EXPECT_EQ(read_statements(ListReader(c.text), c.formats), c.expect);
  for (const std::size_t block : BLOCKS) {
    const TextPipe p(c.text);
    EXPECT_EQ(read_statements(ListReader(p.fd(), block), c.formats), c.expect) << "blocks of " << block;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadingRules, ::testing::ValuesIn(CASES), [](const auto& info) {
  std::string name;
  for (const char ch : std::string(info.param.what))
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

struct FaultCase {
  std::string text;
  std::vector<std::string> formats;
  ReadFault fault;
};

const FaultCase FAULTS[] = {
    {"", {"i"}, ReadFault::end_of_file},
    {"\n  \n\t\n", {"r"}, ReadFault::end_of_file},
    {"1 2 3", {"rrrr"}, ReadFault::end_of_file},
    {"1,", {"rr"}, ReadFault::end_of_file},
    {"1\n\x1a\n2\n", {"r", "r"}, ReadFault::end_of_file},
    {"\x1a\r\n5\n", {"r"}, ReadFault::end_of_file},
    {"1 2\n\x1a", {"rrr"}, ReadFault::end_of_file},
    {"3.0", {"i"}, ReadFault::conversion},
    {"3 5.", {"ii"}, ReadFault::conversion},
    {"1e2", {"i"}, ReadFault::conversion},
    {"5x", {"i"}, ReadFault::conversion},
    {"+", {"i"}, ReadFault::conversion},
    {"2147483648", {"i"}, ReadFault::conversion},
    {"-2147483649", {"i"}, ReadFault::conversion},
    {"99999999999999999999", {"i"}, ReadFault::conversion},
    {"2*1.5", {"ri"}, ReadFault::conversion},
    {"1 2 abc", {"iir"}, ReadFault::conversion},
    {"22.5x", {"r"}, ReadFault::conversion},
    {"1.5.2", {"r"}, ReadFault::conversion},
    {".", {"r"}, ReadFault::conversion},
    {"-", {"r"}, ReadFault::conversion},
    {"1e", {"r"}, ReadFault::conversion},
    {"1e+", {"r"}, ReadFault::conversion},
    {"1.5+3", {"r"}, ReadFault::conversion},
    {"e5", {"r"}, ReadFault::conversion},
    {"NaN", {"r"}, ReadFault::conversion},
    {"inf", {"r"}, ReadFault::conversion},
    {"0x10", {"r"}, ReadFault::conversion},
    {"1e400", {"r"}, ReadFault::conversion},
    {"*5", {"r"}, ReadFault::conversion},
    {"1\r2", {"r"}, ReadFault::conversion},  // a CR not before LF is part of the record
    {")", {"r"}, ReadFault::syntax},
    {"1 2)", {"rr"}, ReadFault::syntax},
    {"(1,2)", {"r"}, ReadFault::syntax},
    {"'abc'", {"r"}, ReadFault::syntax},
    {"2*)", {"r"}, ReadFault::syntax},
    {"0*5", {"r"}, ReadFault::syntax},
    {"2147483648*5", {"r"}, ReadFault::syntax},
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.text);
}

class ReadingFaults : public ::testing::TestWithParam<FaultCase> {};

// The fault of reading c, or "no fault".
std::string fault_of(ListReader r, const FaultCase& c) {
  try {
    read_statements(std::move(r), c.formats);
  } catch (const ReadFailure& e) {
    return ::testing::PrintToString(static_cast<int>(e.fault));
  }
  return "no fault";
}

TEST_P(ReadingFaults, Fail) {
  const FaultCase& c = GetParam();
  const std::string want = ::testing::PrintToString(static_cast<int>(c.fault));
  EXPECT_EQ(fault_of(ListReader(c.text), c), want);
  for (const std::size_t block : BLOCKS) {
    const TextPipe p(c.text);
    EXPECT_EQ(fault_of(ListReader(p.fd(), block), c), want) << "blocks of " << block;
  }
}

TEST(StreamedReading, ReadsNoFurtherThanTheRecordsItNeeds) {
  // After the two statements, one block at most of the tail has been read.
  const std::string tail(1000, 'x');
  const TextPipe p("1 2\n3\n" + tail);
  ListReader r(p.fd(), 8);
  EXPECT_EQ(read_statements(std::move(r), {"ii", "r"}), (std::vector<std::vector<double>>{{1, 2}, {3}}));
  EXPECT_GE(p.left(), static_cast<int>(tail.size()) - 8);
}

TEST(StreamedReading, ARecordLongerThanTheBoundStops) {
  const std::string longest(16, '7');
  {
    const TextPipe p(longest + "\r\n8\n");  // a record of 16 and its CR LF still fit
    EXPECT_EQ(read_statements(ListReader(p.fd(), 4, 16), {"r", "r"}),
              (std::vector<std::vector<double>>{{7777777777777777.0}, {8}}));
  }
  for (const std::string& text : {longest + "7\n8\n", std::string(1000, ' ')}) {
    const TextPipe p(text);
    EXPECT_EQ(fault_of(ListReader(p.fd(), 4, 16), {text, {"r"}, ReadFault::too_long}),
              ::testing::PrintToString(static_cast<int>(ReadFault::too_long)));
  }
}

TEST(StreamedReading, AFailedReadIsASystemFault) {
  const int fd = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ListReader r(fd);
  r.begin_statement();
  double v = 0.0;
  try {
    r.read(v);
    ADD_FAILURE() << "no fault";
  } catch (const ReadFailure& e) {
    EXPECT_EQ(e.fault, ReadFault::system);
    EXPECT_EQ(e.err, EISDIR);
  }
  close(fd);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadingFaults, ::testing::ValuesIn(FAULTS));

TEST(RealConversion, GivesTheNearestDouble) {
  EXPECT_EQ(to_real("0.1"), 0.1);
  EXPECT_EQ(to_real("3.14159265358979323846264338327950288419716939937510"), 3.141592653589793);
  EXPECT_EQ(to_real("4.9406564584124654D-324"), 4.9406564584124654e-324);  // smallest subnormal
  EXPECT_EQ(to_real("1e-400"), 0.0);                                       // underflows to zero
  EXPECT_TRUE(std::signbit(to_real("-0.0")));
  EXPECT_EQ(to_real("1.7976931348623157e308"), 1.7976931348623157e308);

  // Random decimal forms agree with the C library's correctly rounded strtod.
  std::mt19937_64 rng(12345);
  for (int n = 0; n < 20000; ++n) {
    std::string digits = std::to_string(rng() % 100000000000000000ULL);
    const std::size_t point = rng() % (digits.size() + 1);
    std::string t = (rng() % 2 ? "-" : "") + digits.substr(0, point) + "." + digits.substr(point);
    if (rng() % 2) t += "e" + std::to_string(static_cast<int>(rng() % 580) - 300);
    std::string d = t;
    for (char& ch : d)
      if (ch == 'e') ch = 'D';
    const double want = std::strtod(t.c_str(), nullptr);
    ASSERT_EQ(to_real(t), want) << t;
    ASSERT_EQ(to_real(d), want) << d;
  }
}

}  // namespace
}  // namespace surge
