// Shape sets with their joint box; compaction unites touching members.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/box_grid.hpp"
#include "geo/proximity.hpp"
#include "geo/region_index.hpp"
#include "geo/shape.hpp"

namespace vemra {

struct Boundary {
  // Owned members; paths, polygons and rectangles.
  std::vector<Shape> shapes;
  // Contains every member's box; exactly their union right after compact().
  AABB aabb = kEmptyAABB;

  Boundary() = default;
  // The members as given and a box that must contain theirs; not compacted.
  Boundary(std::vector<Shape> members, AABB box) : shapes(std::move(members)), aabb(box) {}  // NOLINT
  // Copies members and box; the copy remembers the last compaction too.
  Boundary(const Boundary& other);
  Boundary(Boundary&&) noexcept = default;
  Boundary& operator=(const Boundary& other);
  Boundary& operator=(Boundary&&) noexcept = default;

  // Widens the box by the shape's box and appends the shape; merges nothing.
  void push(const Shape& shape);
  void push(Shape&& shape);
  // Appends copies of other's members, then compacts.
  void merge(const Boundary& other);
  // Unites, cluster by cluster, the rectangles and polygons whose (closed)
  // boxes touch, directly or through others, into integer polygons (holes as
  // separate clockwise polygons); paths and isolated members stay as they are.
  // Member order is not kept. Stops with DegeneratePolygon when a cluster holds
  // a polygon of fewer than 3 vertices; the boundary is then left unchanged.
  // Besides the unions, about n log n in the number of members. A large
  // compaction unites its clusters on up to 8 threads, with the same result.
  // After an earlier compaction, when the members it left are still in place
  // (only push and merge appended since), only the members appended since
  // are taken one by one, each united with the members whose boxes reach it,
  // directly or through the growing cluster box: the same region as a full
  // compaction, at a cost that follows the new members and their neighbours.
  // Members changed in place by other means must be followed by
  // forget_compaction().
  void compact();
  // The next compaction is a full one.
  void forget_compaction() { compacted_ = {}; }
  // Whether compact() would find nothing to do: the members are exactly
  // those the last compaction left, in place.
  bool is_compacted() const {
    return compacted_.valid && compacted_.data == shapes.data() && compacted_.count == shapes.size();
  }

  // A new boundary with every rectangle and polygon grown (delta > 0) or
  // shrunk by `delta` DBU with mitred corners, polygons rounded back to
  // integer vertices away from each contour's mean, then compacted; a rounded
  // member that compaction leaves alone though it crosses itself, runs back
  // along itself, has no area or turned clockwise is replaced by its own
  // non-zero union (see rounded_polygons). Paths are
  // carried over unchanged; members that vanish are dropped. A hole (a
  // clockwise polygon inside a counter-clockwise one, as compaction leaves
  // them) moves the other way and stays a hole: the members around clockwise
  // ones are united first, which also turns a lone clockwise member into the
  // solid it encloses. delta 0: an exact copy, not compacted. Only members
  // it returns are triangulated, so a failed ear clipping is reported on
  // standard error for those alone.
  Boundary expand(int32_t delta) const;
  // As expand with rounded corners drawn in arcs of at most `arc_step`
  // radians; rectangles come back as polygons.
  Boundary expand_round(int32_t delta, double arc_step) const;
  // How a stands to b, read from a towards b: Overlapping at the first
  // overlapping pair (a's members in the outer loop); else Touching when some
  // pair touches; else Separated with the smallest distance (the later pair
  // on a tie), that pair's offset, and the travels folded by `combine`.
  // Proximity::far_result() when either side has no members.
  static Proximity distance(const Boundary& a, const Boundary& b);

 private:
  // What the last compaction left: `count` members at `data`, and, once an
  // incremental compaction needed it, an index of their boxes by position.
  struct Compacted {
    bool valid = false;
    size_t count = 0;
    const Shape* data = nullptr;
    std::unique_ptr<BoxGrid> grid;  // null until needed; not copied
  };

  // Appending may have moved the members: the record follows them.
  void moved_from(const Shape* before) {
    if (compacted_.valid && compacted_.data == before) compacted_.data = shapes.data();
  }
  bool compact_incrementally();
  void remember_compaction();

  Compacted compacted_;
};

// Whether compacting `s` with the members it touches gives the same region
// whenever that happens, alone or after others: true for paths and for
// rectangles and polygons that turn counter-clockwise. A member that turns
// clockwise or has no area counts with its own sign until some compaction
// puts it in a cluster, and one of fewer than 3 vertices stops the
// compaction that reaches it.
bool compacts_alike_at_any_time(const Shape& s);

// Whether compacting a boundary of these members would unite nothing (and
// so leave them as they are): no two of them other than paths have touching
// boxes.
bool nothing_to_unite(const std::vector<Shape>& shapes);

// The regions a layer keeps towards one neighbouring layer, with an index
// over each that the region code keeps current (a copy carries it along).
struct InteractionBoundary {
  Boundary forbidden;  // spacing halos
  Boundary required;   // enclosure regions
  mutable RegionIndex forbidden_index;
  mutable RegionIndex required_index;
};

}  // namespace vemra
