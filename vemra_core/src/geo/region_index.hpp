// A grid index over the member boxes of one boundary, kept beside it by the
// code that changes it, so that a region of many members can be queried and
// grown one shape at a time without a pass over all its members.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "geo/aabb.hpp"

namespace vemra {

struct Boundary;
class RegionIndex;
void merge_indexed(Boundary& region, RegionIndex& index, const Boundary& add);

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

  // Calls fn(position) once for every member whose closed box touches `box`.
  template <class Fn>
  void for_each_touching(const AABB& box, Fn&& fn) const;

 private:
  friend void merge_indexed(Boundary& region, RegionIndex& index, const Boundary& add);

  void append(const AABB& box);
  // Member `pos` is replaced by the last member, as Boundary removals do.
  void remove_swap(size_t pos);
  void note(const Boundary& b);
  template <class Fn>
  void for_each_cell(const AABB& box, Fn&& fn) const;
  bool is_large(const AABB& box) const;
  void unlink(uint32_t id, const AABB& box);
  void relink(uint32_t from, uint32_t to, const AABB& box);

  bool valid_ = false;
  size_t tuned_for_ = 0;  // member count when the grid size was chosen
  int shift_ = 0;         // grid cells are 2^shift_ DBU wide
  std::vector<AABB> boxes_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
  std::vector<uint32_t> large_;  // members spanning many cells, tested every time
  AABB joint_ = kEmptyAABB;
  AABB last_ = kEmptyAABB;
  mutable std::vector<uint32_t> seen_;  // per member: the query that last reported it
  mutable uint32_t query_ = 0;
};

template <class Fn>
void RegionIndex::for_each_cell(const AABB& box, Fn&& fn) const {
  const int64_t x0 = int64_t{box.min.x} >> shift_, x1 = int64_t{box.max.x} >> shift_;
  const int64_t y0 = int64_t{box.min.y} >> shift_, y1 = int64_t{box.max.y} >> shift_;
  for (int64_t x = x0; x <= x1; ++x) {
    for (int64_t y = y0; y <= y1; ++y) fn((static_cast<uint64_t>(x) << 32) ^ static_cast<uint32_t>(y));
  }
}

template <class Fn>
void RegionIndex::for_each_touching(const AABB& box, Fn&& fn) const {
  if (box.is_empty()) return;
  if (seen_.size() < boxes_.size()) seen_.resize(boxes_.size(), 0);
  if (++query_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    query_ = 1;
  }
  auto visit = [&](uint32_t id) {
    if (seen_[id] == query_) return;
    seen_[id] = query_;
    const AABB& b = boxes_[id];
    if (b.max.x < box.min.x || b.min.x > box.max.x || b.max.y < box.min.y || b.min.y > box.max.y) return;
    fn(static_cast<size_t>(id));
  };
  for (uint32_t id : large_) visit(id);
  if (is_large(box)) {
    // Cheaper to test every member than to walk a huge stretch of grid.
    for (uint32_t id = 0; id < boxes_.size(); ++id) visit(id);
    return;
  }
  for_each_cell(box, [&](uint64_t key) {
    auto it = cells_.find(key);
    if (it == cells_.end()) return;
    for (uint32_t id : it->second) visit(id);
  });
}

}  // namespace vemra
