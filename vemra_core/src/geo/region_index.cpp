#include "geo/region_index.hpp"

#include <algorithm>
#include <functional>
#include <span>
#include <unordered_set>
#include <utility>

#include "geo/boolean.hpp"
#include "geo/boundary.hpp"
#include "geo/region_pieces.hpp"

namespace vemra {

bool RegionIndex::describes(const Boundary& b) const {
  return valid_ && count_ == b.shapes.size() && joint_ == b.aabb &&
         (b.shapes.empty() || b.shapes.back().aabb() == last_);
}

void RegionIndex::drop() {
  valid_ = false;
  count_ = 0;
  grid_.clear();
}

void RegionIndex::note(const Boundary& b) {
  valid_ = true;
  joint_ = b.aabb;
  last_ = b.shapes.empty() ? kEmptyAABB : b.shapes.back().aabb();
}

void RegionIndex::rebuild(const Boundary& b) {
  drop();
  for (const Shape& s : b.shapes) append(s.aabb());
  note(b);
}

void RegionIndex::append(const AABB& box) {
  const auto id = static_cast<uint32_t>(count_++);
  if (!box.is_empty()) grid_.insert(id, box);
}

void RegionIndex::remove_swap(size_t pos) {
  const auto id = static_cast<uint32_t>(pos);
  const auto last = static_cast<uint32_t>(count_ - 1);
  grid_.remove(id);
  grid_.renumber(last, id);
  --count_;
}

namespace {

// Undoes take_members: `members` are what it returned for `positions`
// (highest position first), each put back in the place it left, last removal
// first. The index is not kept beside the region.
void put_back_members(Boundary& region, std::vector<size_t> positions, std::span<Shape> members) {
  std::sort(positions.begin(), positions.end(), std::greater<>());
  for (size_t k = positions.size(); k-- > 0;) {
    const size_t pos = positions[k];
    if (pos < region.shapes.size()) {
      region.shapes.push_back(std::move(region.shapes[pos]));
      region.shapes[pos] = std::move(members[k]);
    } else {
      region.shapes.push_back(std::move(members[k]));
    }
  }
}

}  // namespace

void merge_indexed(Boundary& region, RegionIndex& index, const Boundary& add) {
  if (!index.describes(region)) index.rebuild(region);

  // The members reached from the new ones, box by box.
  std::vector<size_t> taken;
  std::vector<AABB> todo;
  for (const Shape& s : add.shapes) {
    if (!s.is_path()) todo.push_back(s.aabb());
  }
  // A set, not a flag per member: one merge must not cost a pass over the
  // region. Most merges take a few members, found faster in the list itself.
  constexpr size_t kListed = 16;
  std::unordered_set<size_t> is_taken;
  auto newly_taken = [&](size_t pos) {
    if (taken.size() < kListed) return std::find(taken.begin(), taken.end(), pos) == taken.end();
    if (is_taken.empty()) is_taken.insert(taken.begin(), taken.end());
    return is_taken.insert(pos).second;
  };
  while (!todo.empty()) {
    const AABB box = todo.back();
    todo.pop_back();
    index.for_each_touching(box, [&](size_t pos) {
      if (region.shapes[pos].is_path()) return;
      if (!newly_taken(pos)) return;
      taken.push_back(pos);
      todo.push_back(region.shapes[pos].aabb());
    });
  }

  Boundary cluster;
  for (const Shape& s : add.shapes) {
    if (!s.is_path()) cluster.push(s);
  }
  const size_t added = cluster.shapes.size();
  for (Shape& s : take_members(region, index, taken)) cluster.push(std::move(s));
  // A lone rectangle with its corners in order is already what compaction
  // would make of it.
  const bool lone_rectangle =
      taken.empty() && cluster.shapes.size() == 1 && cluster.shapes[0].is_rectangle() &&
      cluster.shapes[0].rectangle().lower_left.x < cluster.shapes[0].rectangle().upper_right.x &&
      cluster.shapes[0].rectangle().lower_left.y < cluster.shapes[0].rectangle().upper_right.y;
  if (!lone_rectangle) {
    try {
      cluster.compact();
    } catch (...) {
      // A stopped compaction leaves the cluster as it was: the taken members
      // go back where they were, so the region loses nothing.
      put_back_members(region, taken, std::span<Shape>(cluster.shapes).subspan(added));
      index.drop();
      throw;
    }
    split_holes(cluster);
  }

  for (const Shape& s : add.shapes) {
    if (s.is_path()) cluster.shapes.push_back(s);
  }
  append_members(region, index, std::move(cluster.shapes));
}

std::vector<Shape> take_members(Boundary& region, RegionIndex& index, std::vector<size_t> positions) {
  std::vector<Shape> out;
  out.reserve(positions.size());
  // Members moved in place: what the last compaction remembers of them
  // (positions in its box grid) no longer holds.
  if (!positions.empty()) region.forget_compaction();
  // Highest first, so that each removal moves in a member that stays.
  std::sort(positions.begin(), positions.end(), std::greater<>());
  for (size_t pos : positions) {
    out.push_back(std::move(region.shapes[pos]));
    if (pos + 1 != region.shapes.size()) region.shapes[pos] = std::move(region.shapes.back());
    region.shapes.pop_back();
    index.remove_swap(pos);
  }
  return out;
}

void append_members(Boundary& region, RegionIndex& index, std::vector<Shape>&& shapes) {
  for (Shape& s : shapes) {
    index.append(s.aabb());
    region.aabb = AABB::union_of(region.aabb, s.aabb());
    region.shapes.push_back(std::move(s));
  }
  index.note(region);
}

}  // namespace vemra
