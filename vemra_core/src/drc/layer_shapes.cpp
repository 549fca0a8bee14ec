#include "drc/layer_shapes.hpp"

namespace vemra {

std::vector<PolygonF64> layer_polygon_f64s(const Cell& cell, uint16_t layer_number,
                                           std::vector<const Shape*>* sources) {
  // Room for one polygon per shape, made once: only paths of several
  // segments can outgrow it.
  size_t count = 0;
  for (const auto& [id, layer] : cell.layers)
    if (id.layer == layer_number) count += layer.shapes.size();
  std::vector<PolygonF64> out;
  out.reserve(count);
  if (sources) sources->reserve(sources->size() + count);
  for (const auto& [id, layer] : cell.layers) {
    if (id.layer != layer_number) continue;
    for (const Shape& s : layer.shapes) {
      if (const Rectangle* r = s.as_rectangle()) {
        // The commonest shape, made in place rather than in a list of one.
        out.push_back(PolygonF64::from_rectangle(*r));
        if (sources) sources->push_back(&s);
        continue;
      }
      for (PolygonF64& p : s.to_polygon_f64s()) {
        out.push_back(std::move(p));
        if (sources) sources->push_back(&s);
      }
    }
  }
  return out;
}

}  // namespace vemra
