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
  for (const auto& [id, layer] : cell.layers) {
    if (id.layer != layer_number) continue;
    for (const Shape& s : layer.shapes) {
      if (const Rectangle* r = s.as_rectangle()) {
        const Vertex a = r->lower_left;
        const Vertex b = r->upper_right;
        out.push_back(ShapeVertices::corners({{{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}}}));
      } else if (const Path* p = s.as_path()) {
        out.push_back(ShapeVertices::lent(Shape::Kind::Path, {p->vertices().data(), p->vertices().size()}));
      } else {
        out.push_back(ShapeVertices::lent(Shape::Kind::Polygon, {s.polygon().vertices().data(), s.polygon().vertices().size()}));
      }
    }
  }
  return out;
}

}  // namespace vemra
