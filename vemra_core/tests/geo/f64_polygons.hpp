// Short builders of floating-point polygons for tests.
#pragma once

#include <utility>
#include <vector>

#include "geo/polygon_f64.hpp"

namespace vemra::test {

// The polygon through v, in the given order.
inline PolygonF64 poly(std::vector<Vector2> v) {
  return PolygonF64::make(std::move(v));
}

// The counter-clockwise rectangle from (x0, y0) to (x1, y1).
inline PolygonF64 box(double x0, double y0, double x1, double y1) {
  return poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

}  // namespace vemra::test
