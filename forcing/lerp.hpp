#pragma once

namespace surge {

// The value a fraction w of the way from a to b, a + w (b - a), written as
// a - w (a - b): the same double, but exactly a wherever a equals b, the
// sign of a zero included (a - 0 is a, while -0 + 0 is +0), so constant
// forcing passes through every blend unchanged. Exactly a at w = 0 and,
// by the test, exactly b at w = 1.
inline double lerp(double a, double b, double w) {
  return w == 1.0 ? b : a - w * (a - b);
}

}  // namespace surge
