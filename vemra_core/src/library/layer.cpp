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
  if (const Polygon* p = shape.as_polygon(); p && p->vertices().size() < 3) {
    may_stop_ = true;
  } else if (!compacts_alike_at_any_time(shape)) {
    turn_matters_ = true;
  }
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
  if (!outline_ && compacts_on_read()) {
    compacted_ = shapes.size();
    return;
  }
  edit_boundary().compact();
}

bool Layer::compacts_on_read() const {
  if (outline_) return false;
  // Unions of counter-clockwise shapes give the same region whenever they
  // run, and one after another as one: every compaction waits for the read.
  if (!turn_matters_ && !may_stop_) return true;
  // Otherwise the compactions run in turn: the first may wait, as nothing
  // comes between it and the read; the next makes the boundary with it.
  if (compacted_ > 0) return false;
  // One that could stop runs now, unless it finds nothing to unite (and so
  // nothing to stop on): a file's shapes that touch nothing stay uncopied.
  return !may_stop_ || nothing_to_unite(shapes);
}

bool Layer::boundary_compacted() const {
  return outline_ ? outline_->is_compacted() : compacted_ == shapes.size();
}

Layer::Mark Layer::mark() const {
  return Mark{outline_.has_value(), outline_ ? outline_->aabb : shapes_box_, compacted_, turn_matters_, may_stop_};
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
  may_stop_ = before.may_stop;
}

}  // namespace vemra
