#include "library/layer.hpp"

namespace vemra {

void Layer::add_shape_unchecked(Shape shape) {
  boundary.push(shape);
  shapes.push_back(std::move(shape));
}

void Layer::merge_to_forbidden(LayerId neighbour, const Boundary& region) {
  interactions[neighbour].forbidden.merge(region);
}

void Layer::merge_to_required(LayerId neighbour, const Boundary& region) {
  interactions[neighbour].required.merge(region);
}

}  // namespace vemra
