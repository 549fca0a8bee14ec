// Small builders shared by the rule-check tests.
#pragma once

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "drc/violation.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/shape.hpp"
#include "library/cell.hpp"
#include "rules/rule.hpp"
#include "technology/technology.hpp"

namespace vemra::test {

inline DRCRule drc_rule(std::string name, RuleKind kind, RuleScope scope, Severity severity = Severity::Error) {
  return DRCRule{std::move(name), "", kind, scope, severity};
}

// Layers 1/0, 2/0 and 3/0 named metal1, metal2 and via1.
inline Technology named_layers_tech() {
  Technology t;
  t.add_layer_def({1, 0}, "metal1", {});
  t.add_layer_def({2, 0}, "metal2", {});
  t.add_layer_def({3, 0}, "via1", {});
  return t;
}

inline Shape box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Rectangle::make({x0, y0}, {x1, y1});
}

inline Shape poly(std::vector<Vertex> vertices) {
  return Polygon::make(std::move(vertices));
}

// The polygon with its vertex list reversed when `clockwise`: the same
// region, the other way round.
inline Shape poly_turned(std::vector<Vertex> vertices, bool clockwise) {
  if (clockwise) std::reverse(vertices.begin(), vertices.end());
  return Polygon::make(std::move(vertices));
}

inline Shape butt_path(std::vector<Vertex> vertices, int32_t width) {
  return Path::make(std::move(vertices), width, EndStyle::Butt);
}

// Violation messages, sorted: for checks whose order follows the cell's
// layer map or the overlay's piece order.
inline std::vector<std::string> sorted_messages(const std::vector<Violation>& vs) {
  std::vector<std::string> out;
  for (const Violation& v : vs) out.push_back(v.message());
  std::sort(out.begin(), out.end());
  return out;
}

// Region findings as texts, sorted: message, figures and ring from its
// smallest vertex on (overlays may start a ring anywhere), for comparing two
// ways to the same findings.
inline std::vector<std::string> sorted_region_keys(const std::vector<Violation>& vs) {
  std::vector<std::string> out;
  for (const Violation& v : vs) {
    std::vector<Vector2> ring = v.location().geometry.as_region()->vertices();
    auto first = std::min_element(ring.begin(), ring.end(),
                                  [](Vector2 a, Vector2 b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
    std::rotate(ring.begin(), first, ring.end());
    std::string k = v.message() + " actual " + std::to_string(v.actual_dbu()) + " deficit " +
                    std::to_string(v.deficit_dbu()) + " ring";
    for (Vector2 p : ring) k += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    out.push_back(std::move(k));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The summed signed area of rings (a hole's counts against its outer ring's
// when they turn the other way), in DBU².
inline double total_area(const std::vector<PolygonF64>& rings) {
  double a = 0.0;
  for (const PolygonF64& r : rings) a += signed_area(r.vertices());
  return a;
}

}  // namespace vemra::test
