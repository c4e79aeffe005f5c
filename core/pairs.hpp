#pragma once

#include <cstring>

// Two doubles at a time by SSE2, on every x86-64: GCC's vector extension,
// whose operators round each lane as the scalar operator does, so a loop
// by pairs gives the bytes of the loop by points (no contraction: the
// build keeps -ffp-contract=off). Elsewhere SURGE_PAIRS is 0 and the
// scalar loops do everything.
#if defined(__SSE2__)
#define SURGE_PAIRS 1
namespace surge {

typedef double Pair __attribute__((vector_size(16)));

inline Pair load_pair(const double* p) {
  Pair x;
  std::memcpy(&x, p, sizeof x);
  return x;
}
inline void store_pair(double* p, Pair x) {
  std::memcpy(p, &x, sizeof x);
}

}  // namespace surge
#else
#define SURGE_PAIRS 0
#endif
