#include "library/layer.hpp"

#include "geo/region_pieces.hpp"

namespace vemra {

void Layer::add_shape_unchecked(Shape shape) {
  if (!compacts_alike_at_any_time(shape)) turn_matters_ = true;
  if (outline_) {
    outline_->push(shape);
  } else {
    shapes_box_ = AABB::union_of(shapes_box_, shape.aabb());
  }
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

const Boundary& Layer::boundary() const {
  if (!outline_) {
    // As the pushes and compactions would have left it: the shapes that a
    // compaction covered, compacted, then the later ones as pushed.
    const auto covered = shapes.begin() + static_cast<std::ptrdiff_t>(compacted_);
    Boundary made(std::vector<Shape>(shapes.begin(), covered), kEmptyAABB);
    if (compacted_ > 0) made.compact();
    for (auto it = covered; it != shapes.end(); ++it) made.push(*it);
    outline_ = std::move(made);
  }
  return *outline_;
}

Boundary& Layer::edit_boundary() {
  boundary();
  return *outline_;
}

void Layer::compact_boundary() {
  // A first compaction that unites nothing leaves the shapes as they are, so
  // they still stand for the boundary: a file's clockwise outlines are not
  // copied for it. (Later ones are not searched again shape by shape.)
  if (!outline_ && (!turn_matters_ || (compacted_ == 0 && nothing_to_unite(shapes)))) {
    compacted_ = shapes.size();
    return;
  }
  edit_boundary().compact();
}

bool Layer::boundary_compacted() const {
  return outline_ ? outline_->is_compacted() : compacted_ == shapes.size();
}

Layer::Mark Layer::mark() const {
  return Mark{outline_.has_value(), outline_ ? outline_->aabb : shapes_box_, compacted_, turn_matters_};
}

void Layer::take_back_last_shape(const Mark& before) {
  shapes.pop_back();
  if (before.kept) {
    outline_->shapes.pop_back();
    outline_->aabb = before.box;
  } else {
    outline_.reset();
    shapes_box_ = before.box;
  }
  compacted_ = before.compacted;
  turn_matters_ = before.turn_matters;
}

}  // namespace vemra
