#pragma once

#include <cstdio>
#include <string_view>

#include "core/friction_alarm.hpp"

namespace surge {

// The console: list-layout records on standard output, and the pause of the
// friction alarm on standard input. On an interactive terminal the first
// character of each record is line control and is not shown, and each record's
// line feed is deferred until something else is written.
class Console final : public FrictionAlarm {
 public:
  Console(std::FILE* out, std::FILE* in, bool interactive);

  // One list output statement with a single text item.
  void line(std::string_view text);

  // The friction alarm: its two records, then the pause.
  void raise(const ModelState& s, int I, int J, double FRIC) override;

  // Writes the line feed still due on an interactive console, if any: before
  // an error report and at the end of the run.
  void end_pending_line();

 private:
  std::FILE* out_;
  std::FILE* in_;
  bool interactive_;
  bool lf_pending_ = false;
};

}  // namespace surge
