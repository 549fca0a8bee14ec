// Width findings compared between the check and its whole-layer reference:
// each finding as its message, measure, box and area, sorted by box.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "drc/checks/width/min_width.hpp"
#include "drc/violation.hpp"
#include "geo/boolean.hpp"
#include "geo/polygon_f64.hpp"
#include "library/cell.hpp"
#include "rules/rule.hpp"

namespace vemra::test {

// Minimum width w on layer 1/0.
inline DRCRule width_rule(uint32_t w) {
  return DRCRule{"mw", "", RuleKind::min_width(w), RuleScope::intra({1, 0}), Severity::Error};
}

struct Finding {
  std::string message;
  double actual, x0, y0, x1, y1, area;
};

inline std::vector<Finding> findings(const std::vector<Violation>& vs) {
  std::vector<Finding> out;
  for (const Violation& v : vs) {
    const PolygonF64& region = *v.location().geometry.as_region();
    const BoundsF64 b = float_bounds(region);
    out.push_back({v.message(), v.actual_dbu(), b.x0, b.y0, b.x1, b.y1, std::fabs(signed_area(region.vertices()))});
  }
  std::sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) {
    return std::tie(a.x0, a.y0, a.x1, a.y1, a.actual) < std::tie(b.x0, b.y0, b.x1, b.y1, b.actual);
  });
  return out;
}

// The findings agree one for one, each within `tolerance` DBU (DBU² for the
// area, relative to the perimeter of the box).
inline void expect_same_findings(const std::vector<Finding>& fast, const std::vector<Finding>& plain, double tolerance,
                                 const std::string& at) {
  ASSERT_EQ(fast.size(), plain.size()) << at;
  for (size_t k = 0; k < fast.size(); ++k) {
    const Finding &a = fast[k], &b = plain[k];
    EXPECT_EQ(a.message, b.message) << at << " finding " << k;
    EXPECT_NEAR(a.actual, b.actual, tolerance) << at << " finding " << k;
    for (auto [p, q] : {std::pair{a.x0, b.x0}, {a.y0, b.y0}, {a.x1, b.x1}, {a.y1, b.y1}})
      EXPECT_NEAR(p, q, tolerance) << at << " finding " << k;
    EXPECT_NEAR(a.area, b.area, tolerance * 2 * ((b.x1 - b.x0) + (b.y1 - b.y0))) << at << " finding " << k;
  }
}

// The layer 1/0's width findings at w agree with those of the whole-layer
// check within 1e-3 DBU; the number found is returned for the caller's tally.
inline size_t expect_findings_of_the_whole_layer_check(const Cell& cell, uint32_t w, int round) {
  const std::string at = "round " + std::to_string(round) + " w " + std::to_string(w);
  const std::vector<Finding> fast = findings(check_min_width(cell, {1, 0}, width_rule(w), w));
  const std::vector<Finding> plain = findings(check_min_width_whole_layer(cell, {1, 0}, width_rule(w), w));
  expect_same_findings(fast, plain, 1e-3, at);
  return plain.size();
}

// The summed length of the rings' edges.
inline double rings_perimeter(const std::vector<PolygonF64>& rings) {
  double sum = 0.0;
  for (const PolygonF64& r : rings)
    for (size_t i = 0, n = r.vertices().size(); i < n; ++i) {
      const Vector2 a = r.vertices()[i], b = r.vertices()[(i + 1) % n];
      sum += std::hypot(b.x - a.x, b.y - a.y);
    }
  return sum;
}

// The regions of an overlay's result, each an outer ring counter-clockwise
// followed by its holes clockwise, as the width check takes them.
inline std::vector<std::vector<PolygonF64>> oriented_regions(std::vector<PolygonF64> united) {
  std::vector<std::vector<PolygonF64>> out;
  for (std::vector<PolygonF64>& region : regions_of(std::move(united))) {
    for (size_t k = 0; k < region.size(); ++k) {
      std::vector<Vector2> ring = region[k].to_ccw();
      if (k > 0) std::reverse(ring.begin(), ring.end());
      region[k] = PolygonF64::make(std::move(ring));
    }
    out.push_back(std::move(region));
  }
  return out;
}

}  // namespace vemra::test
