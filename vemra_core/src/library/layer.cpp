#include "library/layer.hpp"

#include <algorithm>

#include "geo/region_pieces.hpp"

namespace vemra {

bool is_short_polygon(const Shape& shape) {
  const Polygon* p = shape.as_polygon();
  return p != nullptr && p->vertices().size() < 3;
}

bool leave_out_short_polygons(Boundary& outline) {
  const auto kept = std::remove_if(outline.shapes.begin(), outline.shapes.end(), is_short_polygon);
  if (kept == outline.shapes.end()) return false;
  outline.shapes.erase(kept, outline.shapes.end());
  AABB box = kEmptyAABB;
  for (const Shape& s : outline.shapes) box = AABB::union_of(box, s.aabb());
  outline.aabb = box;
  return true;
}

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
