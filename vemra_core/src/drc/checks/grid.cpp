#include "drc/checks/grid.hpp"

#include <fmt/format.h>

#include "drc/layer_shapes.hpp"

namespace vemra {

namespace {

// "Vertex (7,0) is not on grid 5 DBU": the vertex and the grid are the
// finding's own.
std::string grid_message(const Violation& v, const std::string&) {
  const Vertex& at = *v.location().geometry.as_vertex();
  return fmt::format("Vertex ({},{}) is not on grid {} DBU", at.x, at.y, v.required_dbu());
}

}  // namespace

std::vector<Violation> check_grid_alignment(const Cell& cell, LayerId layer, const DRCRule& rule, uint32_t grid) {
  std::vector<Violation> out;
  // Every vertex lies on a grid of 1 DBU; none lies on a grid of 0.
  if (grid <= 1) return out;
  // 64-bit operands: no division by a negative reading of the grid and no
  // INT32_MIN % -1.
  const int64_t g = grid;
  SharedCommon shared(cell.name, rule, grid_message);
  for_each_vertex_list(cell, layer.layer, [&](const ShapeVertices& list) {
    for (const Vertex& v : list.vertices()) {
      if (int64_t{v.x} % g == 0 && int64_t{v.y} % g == 0) continue;
      out.push_back(make_violation(shared.get(), layer, std::nullopt, ViolationGeometry::vertex(v), 0.0, grid, 1.0));
    }
  });
  return out;
}

}  // namespace vemra
