#include "legalize/cell_layer.hpp"

#include <vector>

#include "legalize/legalize_polygon.hpp"
#include "legalize/violation_loop.hpp"

namespace vemra {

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
        if (!legal) continue;
        // Each outer contour becomes one stored polygon with its holes cut in.
        for (const ContourGroup& g : group_contours(*legal))
          result.add_shape_unchecked(id, Shape(Polygon::make(keyholed(g))));
      }
    }
  }
  return result;
}

}  // namespace vemra
