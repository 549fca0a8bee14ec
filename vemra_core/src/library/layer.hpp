// The geometry of one layer of one cell, with the interaction regions that
// its neighbours impose on new shapes of this layer.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "geo/boundary.hpp"
#include "geo/shape.hpp"
#include "rules/layer_id.hpp"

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
  // By the neighbouring layer whose shapes cause the regions.
  std::unordered_map<LayerId, InteractionBoundary> interactions;
  // Rules version and cell version that `interactions` was last rebuilt for;
  // absent until then. Written only by the interaction-region code.
  std::optional<uint64_t> rules_stamp;
  std::optional<uint64_t> cell_stamp;

  // Empty: no shapes, empty boundary, no regions, no stamps.
  Layer(uint16_t layer, uint16_t datatype) : id{layer, datatype} {}
  explicit Layer(LayerId layer_id) : id(layer_id) {}

  // Appends the shape, and a copy of it to the boundary (widening its box);
  // compacts nothing and leaves regions and stamps alone.
  void add_shape_unchecked(Shape shape);
  // Merge `region` into the forbidden (or required) region of the entry for
  // `neighbour`, creating an empty entry when missing: the new members are
  // united with the members they touch and cut into pieces without holes (so
  // that tests of one member at a time see them); the rest of the region is
  // not revisited. The other region and the stamps are untouched.
  void merge_to_forbidden(LayerId neighbour, const Boundary& region);
  void merge_to_required(LayerId neighbour, const Boundary& region);

  // The layer boundary: a copy of every added shape, merged by union only
  // when compacted. Until something reads it, the shape list stands for it
  // and nothing is copied (a layout holds each shape once); the first read
  // makes it from the shapes, with the compactions asked for since, and it
  // is kept, and changed along with the shapes, from then on. A read may so
  // write to the layer: one layer is read on one thread at a time.
  const Boundary& boundary() const;
  // The same, to change in place.
  Boundary& edit_boundary();
  // Compacts the boundary. While the shape list stands for it, the union
  // waits for the first read where that gives what compacting now would:
  // always for shapes that turn counter-clockwise (see
  // compacts_alike_at_any_time); for others, when no compaction is waiting
  // yet; for a layer with a polygon of fewer than 3 vertices, when nothing
  // touches. Otherwise, as for a boundary that is kept, it runs now and a
  // stop goes on to the caller.
  void compact_boundary();
  // Whether compact_boundary would find nothing to do.
  bool boundary_compacted() const;
  // Whether compact_boundary would let the union wait for the first read.
  bool compacts_on_read() const;

  // The state before add_shape_unchecked, to take that shape back exactly.
  struct Mark {
    bool kept = false;
    AABB box = kEmptyAABB;
    size_t compacted = 0;
    bool turn_matters = false;
    bool may_stop = false;
  };
  Mark mark() const;
  // Takes back the last shape, added after `before` was marked; a boundary
  // made since then (and its compaction) is dropped again.
  void take_back_last_shape(const Mark& before);

 private:
  // The boundary, once made.
  mutable std::optional<Boundary> outline_;
  // Until then: the joint box of the shapes, and how many of the first
  // shapes a compaction asked for covers.
  AABB shapes_box_ = kEmptyAABB;
  size_t compacted_ = 0;
  // Some shape compacts differently depending on when (it turns clockwise
  // or has no area), or may stop a compaction (fewer than 3 vertices).
  bool turn_matters_ = false;
  bool may_stop_ = false;
};

}  // namespace vemra
