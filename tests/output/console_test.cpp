// The console on streams of the test's own: records on a file and on an
// interactive console, the friction alarm and its pause.
#include "output/console.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "core/model_state.hpp"
#include "support/process.hpp"

namespace surge {
namespace {

using testing::TempDir;

// A console writing to a temporary file and reading the given input.
class ConsoleRig {
 public:
  explicit ConsoleRig(bool interactive, const std::string& input = "")
      : out_(std::tmpfile()), in_(std::tmpfile()), console(out_, in_, interactive) {
    std::fputs(input.c_str(), in_);
    std::rewind(in_);
  }
  ~ConsoleRig() {
    std::fclose(out_);
    std::fclose(in_);
  }

  // Everything written so far.
  std::string out() {
    std::fflush(out_);
    std::string text;
    std::rewind(out_);
    for (int c; (c = std::fgetc(out_)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }
  // What the pause left unread.
  std::string rest_of_input() {
    std::string text;
    for (int c; (c = std::fgetc(in_)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }

 private:
  std::FILE* out_;
  std::FILE* in_;

 public:
  Console console;
};

const std::string PROMPT = "Pause - Enter command<CR> or <CR> to continue.\n";

TEST(Console, RecordsOnAFileEndInCrLf) {
  ConsoleRig rig(false);
  rig.console.line("Simulation started");
  rig.console.line("Horizontal_fields_01.dat");
  rig.console.end_pending_line();  // nothing is due on a file
  EXPECT_EQ(rig.out(), " Simulation started\r\n Horizontal_fields_01.dat\r\n");
}

TEST(Console, InteractiveHidesLineControlAndDefersTheLineFeed) {
  ConsoleRig rig(true);
  rig.console.line("Simulation started");
  EXPECT_EQ(rig.out(), "Simulation started\r");
  rig.console.line("Horizontal_fields_01.dat");
  EXPECT_EQ(rig.out(), "Simulation started\r\nHorizontal_fields_01.dat\r");
  rig.console.end_pending_line();
  rig.console.end_pending_line();
  EXPECT_EQ(rig.out(), "Simulation started\r\nHorizontal_fields_01.dat\r\n");
}

struct AlarmState {
  AlarmState() {
    s->NSTEP = 3601;
    s->ETA(30, 20) = 0.25;
    s->U(30, 20) = -1.5;
    s->V(30, 20) = 0.0;
  }
  std::unique_ptr<ModelState> s = std::make_unique<ModelState>();
};

const std::string ALARM =
    " FRICT=        3601          30          20   123456.789000000     \r\n"
    "  0.250000000000000       -1.50000000000000       0.000000000000000E+000\r\n";

TEST(Console, AlarmThenEmptyLineContinues) {
  AlarmState a;
  ConsoleRig rig(false, "\nnot read\n");
  rig.console.raise(*a.s, 30, 20, 123456.789);
  EXPECT_EQ(rig.out(), ALARM + PROMPT);
  EXPECT_EQ(rig.rest_of_input(), "not read\n");
}

TEST(Console, InteractiveAlarmWritesTheDueLineFeedBeforeThePrompt) {
  AlarmState a;
  ConsoleRig rig(true, "\r\n");
  rig.console.line("Simulation started");
  rig.console.raise(*a.s, 30, 20, 123456.789);
  EXPECT_EQ(rig.out(),
            "Simulation started\r\n"
            "FRICT=        3601          30          20   123456.789000000     \r\n"
            " 0.250000000000000       -1.50000000000000       0.000000000000000E+000\r\n" +
                PROMPT);
}

TEST(Console, CommandsRunAndThePromptComesBack) {
  TempDir dir;
  const std::string marker = (dir / "marker").string();
  // A failing command does not end the pause either; a CR before the LF is
  // not part of the command.
  ConsoleRig rig(false, "echo one >> " + marker + "\r\nfalse\necho two >> " + marker + "\n\nlater\n");
  rig.console.pause();
  EXPECT_EQ(rig.out(), PROMPT + PROMPT + PROMPT + PROMPT);
  EXPECT_EQ(testing::read_file(marker), "one\ntwo\n");
  EXPECT_EQ(rig.rest_of_input(), "later\n");
}

TEST(Console, EndOfInputEndsThisAndEveryLaterPause) {
  TempDir dir;
  const std::string marker = (dir / "marker").string();
  // The last line has no line feed: it is still run.
  ConsoleRig rig(false, "echo last >> " + marker);
  rig.console.pause();
  EXPECT_EQ(rig.out(), PROMPT + PROMPT);
  rig.console.pause();
  rig.console.pause();
  EXPECT_EQ(rig.out(), PROMPT + PROMPT + PROMPT + PROMPT);
  EXPECT_EQ(testing::read_file(marker), "last\n");
}

TEST(Console, LongLineIsCutTo1024Characters) {
  TempDir dir;
  const std::string marker = (dir / "marker").string();
  // The first 1024 characters are run; the rest of the line is discarded,
  // not read as a line of its own.
  const std::string head = ">> " + marker + " echo ";
  const std::string line = head + std::string(2000, 'y');
  ConsoleRig rig(false, line + "\n\nlater\n");
  rig.console.pause();
  EXPECT_EQ(rig.out(), PROMPT + PROMPT);
  EXPECT_EQ(testing::read_file(marker), std::string(Console::MAX_COMMAND - head.size(), 'y') + "\n");
  EXPECT_EQ(rig.rest_of_input(), "later\n");
}

TEST(Console, ALostWriteIsKeptAndTheRunGoesOn) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  {
    Console console(full, stdin, false);
    EXPECT_EQ(console.lost(), 0);
    console.line("Simulation started");
    EXPECT_EQ(console.lost(), ENOSPC);
    console.line("Horizontal_fields_01.dat");
    console.flush();
    EXPECT_EQ(console.lost(), ENOSPC);
  }
  std::fclose(full);
  ConsoleRig rig(false);
  rig.console.line("Simulation started");
  rig.console.flush();
  EXPECT_EQ(rig.console.lost(), 0);
}

TEST(Console, CommandsRunWithTheDefaultActionsOfIgnoredSignals) {
  // The program ignores SIGPIPE and SIGXFSZ; a command at the pause does not.
  TempDir dir;
  const std::string marker = (dir / "marker").string();
  const auto pipe_action = std::signal(SIGPIPE, SIG_IGN);
  const auto size_action = std::signal(SIGXFSZ, SIG_IGN);
  ConsoleRig rig(false, "grep SigIgn /proc/self/status > " + marker + "\n\n");
  rig.console.pause();
  EXPECT_EQ(std::signal(SIGPIPE, pipe_action), SIG_IGN);
  EXPECT_EQ(std::signal(SIGXFSZ, size_action), SIG_IGN);
  const std::string line = testing::read_file(marker);
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u);
  EXPECT_EQ(ignored & (1ULL << (SIGXFSZ - 1)), 0u);
}

}  // namespace
}  // namespace surge
