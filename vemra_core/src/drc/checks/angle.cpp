#include "drc/checks/angle.hpp"

#include <fmt/format.h>

#include <cmath>

#include "drc/layer_shapes.hpp"
#include "util/text.hpp"

namespace vemra {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kMaxDeviation = 0.01;

// "Edge (10,5)→(0,0) has angle 206.57° (deviation 18.4349° from 45°
// multiple)": the edge, the angle and the deviation are the finding's own,
// `multiple` the check's multiple as written.
std::string angle_message(const Violation& v, const std::string& multiple) {
  const ViolationGeometry::Edge& e = *v.location().geometry.as_edge();
  return fmt::format("Edge ({},{})→({},{}) has angle {}° (deviation {}° from {}° multiple)", e.start.x, e.start.y,
                     e.end.x, e.end.y, format_fixed(v.actual_dbu(), 2), format_fixed(v.deficit_dbu(), 4), multiple);
}

// `axis_passes`: m divides 90, so an axis-parallel edge passes. Its
// computed angle is within 1e-13° of a multiple of 90°, far inside the
// tolerance, so the arc tangent is spared for the common Manhattan edge.
void check_edge(LayerId layer, SharedCommon& common, double m, bool axis_passes, Vertex a, Vertex b,
                std::vector<Violation>& out) {
  if (axis_passes && (a.x == b.x) != (a.y == b.y)) return;
  const double dx = static_cast<double>(b.x) - static_cast<double>(a.x);
  const double dy = static_cast<double>(b.y) - static_cast<double>(a.y);
  if (dx * dx + dy * dy < 1e-18) return;
  double angle = std::fmod(std::atan2(dy, dx) * kDegreesPerRadian, 360.0);
  if (angle < 0.0) angle += 360.0;
  const double r = std::fmod(angle, m);
  const double deviation = std::fmin(r, m - r);
  if (deviation > kMaxDeviation || std::isnan(deviation)) {
    out.push_back(
        make_violation(common.get(), layer, std::nullopt, ViolationGeometry::edge(a, b), angle, 0, deviation));
  }
}

}  // namespace

std::vector<Violation> check_angles(const Cell& cell, LayerId layer, const DRCRule& rule) {
  std::vector<Violation> out;
  const std::optional<uint32_t> multiple = rule.kind.threshold_if(RuleKind::Tag::Angle);
  if (!multiple) return out;
  const double m = static_cast<double>(*multiple);
  const bool axis_passes = *multiple != 0 && 90 % *multiple == 0;
  SharedCommon shared(cell.name, rule, angle_message, format_float(m));
  for_each_vertex_list(cell, layer.layer, [&](const ShapeVertices& list) {
    // A rectangle's edges are axis-parallel or of no length.
    if (axis_passes && list.kind() == Shape::Kind::Rectangle) return;
    const std::span<const Vertex> v = list.vertices();
    const size_t n = v.size();
    // An open centre line has no edge back from its end to its start.
    const size_t edges = list.closed() ? n : (n == 0 ? 0 : n - 1);
    for (size_t i = 0; i < edges; ++i) check_edge(layer, shared, m, axis_passes, v[i], v[(i + 1) % n], out);
  });
  return out;
}

}  // namespace vemra
