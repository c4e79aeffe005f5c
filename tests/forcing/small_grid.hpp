#pragma once

#include <memory>

#include "core/model_state.hpp"

namespace surge::testing {

// A model state of nx by ny cells whose centres lie lon0 + (i - 1) dlon,
// lat0 + (j - 1) dlat.
inline std::unique_ptr<ModelState> small_grid(int nx, int ny, double lon0, double lat0, double dlon,
                                              double dlat) {
  auto s = std::make_unique<ModelState>();
  s->NX = nx;
  s->NY = ny;
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) {
      s->LON(i, j) = lon0 + (i - 1) * dlon;
      s->LAT(i, j) = lat0 + (j - 1) * dlat;
    }
  return s;
}

}  // namespace surge::testing
