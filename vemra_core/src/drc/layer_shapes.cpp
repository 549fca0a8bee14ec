#include "drc/layer_shapes.hpp"

namespace vemra {

std::vector<PolygonF64> layer_polygon_f64s(const Cell& cell, uint16_t layer_number,
                                           std::vector<const Shape*>* sources) {
  std::vector<PolygonF64> out;
  for (const auto& [id, layer] : cell.layers) {
    if (id.layer != layer_number) continue;
    for (const Shape& s : layer.shapes) {
      for (PolygonF64& p : s.to_polygon_f64s()) {
        out.push_back(std::move(p));
        if (sources) sources->push_back(&s);
      }
    }
  }
  return out;
}

std::vector<ShapeVertices> layer_vertex_lists(const Cell& cell, uint16_t layer_number) {
  std::vector<ShapeVertices> out;
  for_each_vertex_list(cell, layer_number, [&](const ShapeVertices& list) { out.push_back(list); });
  return out;
}

}  // namespace vemra
