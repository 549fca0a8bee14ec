#include "legalize/cell_layer.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "geo/transform.hpp"
#include "legalize/legalize_polygon.hpp"
#include "legalize/violation_loop.hpp"

namespace vemra {

namespace {

// A polygon as legalize_polygon sees it: its vertices about its frame
// corner, to the bit, and its kind (which decides how points are tested).
struct LocalShape {
  PolygonType::Kind kind;
  std::vector<Vector2> vertices;
  friend bool operator==(const LocalShape& a, const LocalShape& b) {
    return a.kind == b.kind && a.vertices.size() == b.vertices.size() &&
           std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(Vector2)) == 0;
  }
};

struct LocalShapeHash {
  size_t operator()(const LocalShape& s) const noexcept {
    uint64_t h = static_cast<uint64_t>(s.kind) + 0x9e3779b97f4a7c15ULL * s.vertices.size();
    for (const Vector2& p : s.vertices) {
      h = (h ^ std::bit_cast<uint64_t>(p.x)) * 0x100000001b3ULL;
      h = (h ^ std::bit_cast<uint64_t>(p.y)) * 0x100000001b3ULL;
      h ^= h >> 29;
    }
    return static_cast<size_t>(h);
  }
};

void add_legalised(Cell& result, LayerId id, std::vector<PolygonF64> legal, Vector2 by) {
  if (by.x != 0.0 || by.y != 0.0)
    for (PolygonF64& q : legal) q = moved_polygon(q, by);
  // Each outer contour becomes one stored polygon with its holes cut in.
  for (const ContourGroup& g : group_contours(legal)) result.add_shape_unchecked(id, Shape(Polygon::make(keyholed(g))));
}

// The grid corner below a path's box, about which its segment
// quadrilaterals are made: they then round alike wherever on the grid the
// path stands (other shapes convert exactly). (0, 0) for other shapes, and
// when the path moved there would leave the 32-bit range.
Translate shape_frame(const Shape& shape, uint32_t grid_size) {
  if (!shape.is_path()) return {};
  const AABB& box = shape.aabb();
  if (box.min.x > box.max.x || box.min.y > box.max.y) return {};
  const int64_t g = grid_size;
  auto snap = [g](int32_t v) { return (v >= 0 ? v / g : -((-int64_t{v} + g - 1) / g)) * g; };
  const int64_t fx = snap(box.min.x), fy = snap(box.min.y);
  constexpr int64_t kMin = INT32_MIN, kMax = INT32_MAX;
  if (fx < kMin || fy < kMin || box.max.x - fx > kMax || box.max.y - fy > kMax) return {};
  return {static_cast<int32_t>(fx), static_cast<int32_t>(fy), Orientation::R0};
}

using Done = std::unordered_map<LocalShape, std::optional<std::vector<PolygonF64>>, LocalShapeHash>;

// The shape's legalised polygons into `result`, each of its float polygons
// worked out about the shape's frame; with `done`, a polygon met before (as
// legalize_polygon sees it) is not worked out again.
void legalize_shape(Cell& result, LayerId id, const Shape& shape, const LegalizeConfig& settings, Done* done) {
  const Translate frame = shape_frame(shape, settings.grid_size);
  const Vector2 back{static_cast<double>(frame.x), static_cast<double>(frame.y)};
  const std::vector<PolygonF64> polygons =
      back.x != 0.0 || back.y != 0.0 ? shape.transform({-frame.x, -frame.y, Orientation::R0}).to_polygon_f64s()
                                     : shape.to_polygon_f64s();
  for (const PolygonF64& polygon : polygons) {
    if (done == nullptr) {
      std::optional<std::vector<PolygonF64>> legal = legalize_polygon(polygon, settings);
      if (legal) add_legalised(result, id, std::move(*legal), back);
      continue;
    }
    // A rectangle's short way costs less than looking it up.
    if (const std::optional<InwardRectangle> rect = inward_rectangle(polygon, settings)) {
      std::optional<std::vector<PolygonF64>> legal = legalize_rectangle(*rect, settings);
      if (legal) add_legalised(result, id, std::move(*legal), back);
      continue;
    }
    const Vector2 corner = legalize_frame(polygon, settings);
    PolygonF64 at_corner = moved_polygon(polygon, {-corner.x, -corner.y});
    LocalShape key{at_corner.polygon_type().kind, at_corner.vertices()};
    auto it = done->find(key);
    if (it == done->end()) it = done->emplace(std::move(key), legalize_polygon_in_place(at_corner, settings)).first;
    // Whole numbers: the sum is exact, as is each move.
    if (it->second) add_legalised(result, id, *it->second, {corner.x + back.x, corner.y + back.y});
  }
}

Result<Cell, LegalizeConfigError> legalize_layer(const Cell& cell, LayerId layer, const Technology& technology,
                                                 const std::optional<LegalizeConfig>& config, bool reuse) {
  const LegalizeConfig settings = config ? *config : LegalizeConfig::from_technology(technology, layer);
  if (auto usable = usable_for_quadtree(settings); !usable) return Err(usable.error());
  // Each distinct polygon once: copies of it moved by whole grid steps are
  // legalised about their own frame corners to the same local result.
  Done done;
  Cell result(cell.name);
  for (const auto& [id, source] : cell.layers) {
    if (!(id == layer)) {
      for (const Shape& shape : source.shapes) result.add_shape_unchecked(id, shape);
      continue;
    }
    for (const Shape& shape : source.shapes) legalize_shape(result, id, shape, settings, reuse ? &done : nullptr);
  }
  return result;
}

}  // namespace

Result<Cell, LegalizeConfigError> legalize_cell_layer(const Cell& cell, LayerId layer, const Technology& technology,
                                                      const std::optional<LegalizeConfig>& config) {
  return legalize_layer(cell, layer, technology, config, true);
}

Result<Cell, LegalizeConfigError> legalize_cell_layer_each(const Cell& cell, LayerId layer,
                                                           const Technology& technology,
                                                           const std::optional<LegalizeConfig>& config) {
  return legalize_layer(cell, layer, technology, config, false);
}

}  // namespace vemra
