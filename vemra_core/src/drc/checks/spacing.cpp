#include "drc/checks/spacing.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "geo/box_tree.hpp"
#include "geo/proximity.hpp"
#include "util/numeric.hpp"
#include "util/text.hpp"

namespace vemra {

namespace {

int32_t clamp_i32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Every box that could be closer than `min` to this one lies in it.
AABB grown_by(const AABB& box, uint32_t min) {
  return AABB{{clamp_i32(int64_t{box.min.x} - min), clamp_i32(int64_t{box.min.y} - min)},
              {clamp_i32(int64_t{box.max.x} + min), clamp_i32(int64_t{box.max.y} + min)}};
}

// The larger of the two axis gaps between the boxes; negative when they
// overlap on both axes.
double box_gap(const AABB& a, const AABB& b) {
  const int64_t gx = std::max(int64_t{b.min.x} - a.max.x, int64_t{a.min.x} - b.max.x);
  const int64_t gy = std::max(int64_t{b.min.y} - a.max.y, int64_t{a.min.y} - b.max.y);
  return static_cast<double>(std::max(gx, gy));
}

Vertex rounded(Vector2 p) { return {round_i32(p.x), round_i32(p.y)}; }

// The candidate partners of each polygon, by box: for polygon i of `from`,
// calls test(i, j) for every j of `to` whose box comes within `min`, j in
// ascending order, so that the pairs come in the order of a full double loop.
template <class Test>
void for_each_near_pair(const std::vector<const PolygonF64*>& from, const std::vector<const PolygonF64*>& to,
                        uint32_t min, Test&& test) {
  if (from.empty() || to.empty()) return;
  std::vector<AABB> boxes;
  boxes.reserve(to.size());
  std::vector<uint32_t> members;
  members.reserve(to.size());
  for (size_t j = 0; j < to.size(); ++j) {
    boxes.push_back(to[j]->aabb());
    members.push_back(static_cast<uint32_t>(j));
  }
  BoxTree tree(boxes, members);
  std::vector<uint32_t> near;
  for (size_t i = 0; i < from.size(); ++i) {
    near.clear();
    tree.for_each_touching(grown_by(from[i]->aabb(), min), [&](uint32_t j) { near.push_back(j); });
    std::sort(near.begin(), near.end());
    for (uint32_t j : near) test(i, static_cast<size_t>(j));
  }
}

void append(std::optional<Violation> v, std::vector<Violation>& out) {
  if (v) out.push_back(std::move(*v));
}

}  // namespace

std::optional<Violation> spacing_violation(const Cell& cell, const Technology& tech, LayerId layer,
                                           std::optional<LayerId> other, const DRCRule& rule, const PolygonF64& a,
                                           const PolygonF64& b, uint32_t min) {
  const double min_f = static_cast<double>(min);
  if (box_gap(a.aabb(), b.aabb()) >= min_f) return std::nullopt;

  const Proximity p = convex_distance(a, b);
  if (p.is_separated() && p.distance >= min_f) return std::nullopt;

  const std::vector<Vector2>& va = a.vertices();
  double actual = 0.0;
  ViolationGeometry geometry = ViolationGeometry::vertex(va.empty() ? Vertex{0, 0} : rounded(va.front()));
  if (p.is_separated()) {
    actual = p.distance;
    Vector2 s{0.0, 0.0};
    double best = -INFINITY;
    for (const Vector2& v : va) {
      const double along = v.x * p.offset.x + v.y * p.offset.y;
      if (along >= best) {
        best = along;
        s = v;
      }
    }
    geometry = ViolationGeometry::edge(rounded(s), rounded({s.x + p.offset.x, s.y + p.offset.y}));
  }

  std::string message =
      other ? fmt::format("spacing {} DBU between layer {} and layer {} (min {})", format_fixed(actual, 2),
                          tech.layer_label(layer), tech.layer_label(*other), min)
            : fmt::format("spacing {} DBU on layer {} (min {})", format_fixed(actual, 2), tech.layer_label(layer), min);
  return make_violation(cell.name, layer, other, rule, std::move(geometry), actual, min, min_f - actual,
                        std::move(message));
}

std::vector<Violation> check_min_spacing(const Cell& cell, const Technology& tech, LayerId layer,
                                         const DRCRule& rule, uint32_t min) {
  LayerGeometry geometry(cell);
  return check_min_spacing(geometry, tech, layer, rule, min);
}

std::vector<Violation> check_min_spacing(LayerGeometry& geometry, const Technology& tech, LayerId layer,
                                         const DRCRule& rule, uint32_t min) {
  std::vector<Violation> out;
  if (geometry.polygons(layer.layer).size() < 2) return out;
  // Hole rings are not partners: measured against its own outer ring, a
  // hole would flag every frame and guard ring.
  std::vector<const PolygonF64*> pieces;
  for (const PolygonF64& p : geometry.spacing_pieces(layer.layer)) pieces.push_back(&p);
  for_each_near_pair(pieces, pieces, min, [&](size_t i, size_t j) {
    if (j <= i) return;
    append(spacing_violation(geometry.cell(), tech, layer, std::nullopt, rule, *pieces[i], *pieces[j], min), out);
  });
  return out;
}

std::vector<Violation> check_min_spacing_cross(const Cell& cell, const Technology& tech, LayerId layer,
                                               LayerId other, const DRCRule& rule, uint32_t min) {
  LayerGeometry geometry(cell);
  return check_min_spacing_cross(geometry, tech, layer, other, rule, min);
}

std::vector<Violation> check_min_spacing_cross(LayerGeometry& geometry, const Technology& tech, LayerId layer,
                                               LayerId other, const DRCRule& rule, uint32_t min) {
  std::vector<Violation> out;
  auto pointers = [](const std::vector<PolygonF64>& polygons) {
    std::vector<const PolygonF64*> out;
    out.reserve(polygons.size());
    for (const PolygonF64& p : polygons) out.push_back(&p);
    return out;
  };
  const std::vector<const PolygonF64*> a = pointers(geometry.polygons(layer.layer));
  const std::vector<const PolygonF64*> b = pointers(geometry.polygons(other.layer));
  // One layer number on both sides gathers the same shapes twice over: a
  // shape is not its own neighbour, and each pair is measured once.
  const bool same_shapes = layer.layer == other.layer;
  for_each_near_pair(a, b, min, [&](size_t i, size_t j) {
    if (same_shapes && j <= i) return;
    append(spacing_violation(geometry.cell(), tech, layer, other, rule, *a[i], *b[j], min), out);
  });
  return out;
}

}  // namespace vemra
