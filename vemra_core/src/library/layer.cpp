#include "library/layer.hpp"

#include "geo/region_pieces.hpp"

namespace vemra {

void Layer::add_shape_unchecked(Shape shape) {
  boundary.push(shape);
  shapes.push_back(std::move(shape));
}

void Layer::merge_to_forbidden(LayerId neighbour, const Boundary& region) {
  InteractionBoundary& entry = interactions[neighbour];
  merge_indexed(entry.forbidden, entry.forbidden_index, region);
}

void Layer::merge_to_required(LayerId neighbour, const Boundary& region) {
  InteractionBoundary& entry = interactions[neighbour];
  merge_indexed(entry.required, entry.required_index, region);
}

}  // namespace vemra
