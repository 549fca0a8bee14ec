// An index over the member boxes of one boundary, kept beside it by the code
// that changes it, so that a region of many members can be queried and
// grown one shape at a time without a pass over all its members. The boxes
// are held in a BoxGrid under their member positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/box_grid.hpp"

namespace vemra {

struct Boundary;
class Shape;

class RegionIndex {
 public:
  // Whether the index describes `b`: the same member count, joint box and
  // last member box as when it was last brought up to date. An index that
  // was never built, or was dropped, describes nothing.
  bool describes(const Boundary& b) const;
  // Indexes every member of `b` afresh.
  void rebuild(const Boundary& b);
  // Forgets everything; the next use rebuilds.
  void drop();

  // Calls fn(position) once for every member whose closed box touches `box`
  // (in no fixed order). Members with an empty box touch nothing.
  template <class Fn>
  void for_each_touching(const AABB& box, Fn&& fn) const {
    if (box.is_empty()) return;
    grid_.for_each_touching(box, [&](uint32_t id) { fn(static_cast<size_t>(id)); });
  }

  // Edits that follow the boundary's own, for code that changes its members
  // in place. A member with box `box` was appended.
  void append(const AABB& box);
  // Member `pos` was replaced by the last member, which was then removed.
  void remove_swap(size_t pos);
  // The edits are done: the index describes `b` again.
  void note(const Boundary& b);

 private:
  bool valid_ = false;
  size_t count_ = 0;  // members, the ones with empty boxes included
  AABB joint_ = kEmptyAABB;
  AABB last_ = kEmptyAABB;
  BoxGrid grid_;
};

// Takes the members at `positions` (distinct, any order) out of the region,
// highest position first, each replaced by the last member as Boundary
// removals do, with the index kept beside it; returns them in that order.
// The region's box is left as it was; its next compaction is a full one.
std::vector<Shape> take_members(Boundary& region, RegionIndex& index, std::vector<size_t> positions);

// Appends the shapes to the region and the index, widening the region's box;
// the index describes the region afterwards.
void append_members(Boundary& region, RegionIndex& index, std::vector<Shape>&& shapes);

}  // namespace vemra
