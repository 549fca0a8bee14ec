// The geometry of one layer of one cell, with the interaction regions that
// its neighbours impose on new shapes of this layer.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "geo/boundary.hpp"
#include "geo/shape.hpp"
#include "library/layer_id.hpp"

namespace vemra {

// Whether the shape is a polygon of fewer than 3 vertices: a line or a
// point, stored as given but without area.
bool is_short_polygon(const Shape& shape);

// Takes the polygons of fewer than 3 vertices out of an outline where a
// compaction or merge has left them alone (one that touches a member stops
// that compaction instead): having no area they add nothing to it, while as
// members they would stop every later compaction that reaches them. The box
// becomes the union of the members left. Whether any was taken out; an
// index kept beside the outline must then be rebuilt.
bool leave_out_short_polygons(Boundary& outline);

struct Layer {
  LayerId id;                 // equal to its key in the cell's layer map
  std::vector<Shape> shapes;  // insertion order; never removed
  // A copy of every added shape; merged by union only when compacted.
  Boundary boundary;
  // By the neighbouring layer whose shapes cause the regions.
  std::unordered_map<LayerId, InteractionBoundary> interactions;
  // Rules version and cell version that `interactions` was last rebuilt for;
  // absent until then. Written only by the interaction-region code.
  std::optional<uint64_t> rules_stamp;
  std::optional<uint64_t> cell_stamp;

  // Empty: no shapes, empty boundary, no regions, no stamps.
  Layer(uint16_t layer, uint16_t datatype) : id{layer, datatype} {}
  explicit Layer(LayerId layer_id) : id(layer_id) {}

  // Pushes a copy into the boundary (widening its box) and appends the shape;
  // compacts nothing and leaves regions and stamps alone.
  void add_shape_unchecked(Shape shape);
  // Merge `region` into the forbidden (or required) region of the entry for
  // `neighbour`, creating an empty entry when missing: the new members are
  // united with the members they touch and cut into pieces without holes (so
  // that tests of one member at a time see them); the rest of the region is
  // not revisited. The other region and the stamps are untouched.
  void merge_to_forbidden(LayerId neighbour, const Boundary& region);
  void merge_to_required(LayerId neighbour, const Boundary& region);
};

}  // namespace vemra
