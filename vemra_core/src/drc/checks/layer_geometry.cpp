#include "drc/checks/layer_geometry.hpp"

#include "drc/checks/spacing_pieces.hpp"
#include "drc/layer_shapes.hpp"
#include "geo/boolean.hpp"

namespace vemra {


const std::vector<PolygonF64>& LayerGeometry::polygons(uint16_t layer_number) {
  auto it = polygons_.find(layer_number);
  if (it == polygons_.end()) it = polygons_.emplace(layer_number, layer_polygon_f64s(cell_, layer_number)).first;
  return it->second;
}

const std::vector<PolygonF64>& LayerGeometry::united(uint16_t layer_number) {
  // A difference with nothing to take away validates and unites.
  auto it = united_.find(layer_number);
  if (it == united_.end()) it = united_.emplace(layer_number, or_panic(difference_f64(polygons(layer_number), {}))).first;
  return it->second;
}

const std::vector<PolygonF64>& LayerGeometry::spacing_pieces(uint16_t layer_number) {
  auto it = pieces_.find(layer_number);
  if (it == pieces_.end()) {
    const std::vector<PolygonF64>& gathered = polygons(layer_number);
    if (auto error = validate_f64(gathered)) panic_with(*error);
    it = pieces_.emplace(layer_number, vemra::spacing_pieces(gathered)).first;
  }
  return it->second;
}

}  // namespace vemra
