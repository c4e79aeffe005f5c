#pragma once

namespace surge {

// The value a fraction w of the way from a to b: a + w (b - a), except that
// it is exactly a at w = 0 and wherever a equals b (so constant forcing
// passes through every blend unchanged, sign of zero included) and exactly b
// at w = 1.
inline double lerp(double a, double b, double w) {
  if (w == 0.0 || a == b) return a;
  if (w == 1.0) return b;
  return a + w * (b - a);
}

}  // namespace surge
