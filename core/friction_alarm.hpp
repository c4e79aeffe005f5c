#pragma once

namespace surge {

struct ModelState;

// Raised by the U momentum sweep when the bottom friction of a U point is
// extreme. The console implements it (report, then pause); the dynamics only
// call it, so a kernel never touches the console itself.
class FrictionAlarm {
 public:
  virtual void raise(const ModelState& s, int I, int J, double FRIC) = 0;

 protected:
  ~FrictionAlarm() = default;
};

}  // namespace surge
