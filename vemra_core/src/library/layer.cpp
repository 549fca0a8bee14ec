#include "library/layer.hpp"

#include "geo/region_pieces.hpp"

namespace vemra {

void Layer::add_shape_unchecked(Shape shape) {
  boundary.push(shape);
  shapes.push_back(std::move(shape));
}

void Layer::merge_to_forbidden(LayerId neighbour, const Boundary& region) {
  merge_as_pieces(interactions[neighbour].forbidden, region);
}

void Layer::merge_to_required(LayerId neighbour, const Boundary& region) {
  merge_as_pieces(interactions[neighbour].required, region);
}

}  // namespace vemra
