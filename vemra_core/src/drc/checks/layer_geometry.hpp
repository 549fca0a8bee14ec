// The float geometry of a cell's layers as the rule checks use it, gathered
// and united at most once per layer number, so that a run with several rules
// on one layer does that work once.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "geo/polygon_f64.hpp"
#include "library/cell.hpp"

namespace vemra {

// Borrows the cell, which must outlive it and stay unchanged.
class LayerGeometry {
 public:
  explicit LayerGeometry(const Cell& cell) : cell_(cell) {}

  const Cell& cell() const { return cell_; }
  // layer_polygon_f64s of the layer number (a round path stops here).
  const std::vector<PolygonF64>& polygons(uint16_t layer_number);
  // Those polygons validated (a polygon of fewer than 3 vertices or with a
  // non-finite coordinate stops, indexed in the gathered list) and united:
  // outer rings counter-clockwise, each followed by its holes (clockwise).
  const std::vector<PolygonF64>& united(uint16_t layer_number);
  // spacing_pieces of the validated polygons (the same stops as united).
  const std::vector<PolygonF64>& spacing_pieces(uint16_t layer_number);

 private:
  const Cell& cell_;
  std::unordered_map<uint16_t, std::vector<PolygonF64>> polygons_;
  std::unordered_map<uint16_t, std::vector<PolygonF64>> united_;
  std::unordered_map<uint16_t, std::vector<PolygonF64>> pieces_;
};

}  // namespace vemra
