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
