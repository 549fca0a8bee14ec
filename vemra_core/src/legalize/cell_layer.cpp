#include "legalize/cell_layer.hpp"

#include <vector>

#include "geo/keyhole.hpp"
#include "legalize/legalize_polygon.hpp"

namespace vemra {

namespace {

// The legalised contours come as outer rings, each followed by its holes;
// each outer becomes one stored polygon with its holes cut in.
void add_legalised(Cell& result, LayerId layer, const std::vector<PolygonF64>& contours) {
  std::vector<Vertex> outer;
  std::vector<std::vector<Vertex>> holes;
  bool open = false;
  auto flush = [&] {
    if (open) result.add_shape_unchecked(layer, Shape(Polygon::make(join_holes(std::move(outer), holes))));
    outer = {};
    holes.clear();
    open = false;
  };
  for (const PolygonF64& q : contours) {
    // Orientation from the float contour: rounding can flatten a thin one.
    if (signed_area(q.vertices()) < 0.0) {
      // A hole before any outer ring holds no material.
      if (open) holes.push_back(q.to_vertex_list());
      continue;
    }
    flush();
    outer = q.to_vertex_list();
    open = true;
  }
  flush();
}

}  // namespace

Result<Cell, LegalizeConfigError> legalize_cell_layer(const Cell& cell, LayerId layer, const Technology& technology,
                                                      const std::optional<LegalizeConfig>& config) {
  const LegalizeConfig settings = config ? *config : LegalizeConfig::from_technology(technology, layer);
  if (auto usable = usable_for_quadtree(settings); !usable) return Err(usable.error());
  Cell result(cell.name);
  for (const auto& [id, source] : cell.layers) {
    if (!(id == layer)) {
      for (const Shape& shape : source.shapes) result.add_shape_unchecked(id, shape);
      continue;
    }
    for (const Shape& shape : source.shapes) {
      for (const PolygonF64& polygon : shape.to_polygon_f64s()) {
        std::optional<std::vector<PolygonF64>> legal = legalize_polygon(polygon, settings);
        if (legal) add_legalised(result, id, *legal);
      }
    }
  }
  return result;
}

}  // namespace vemra
