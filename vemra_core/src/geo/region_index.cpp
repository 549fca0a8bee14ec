#include "geo/region_index.hpp"

#include <algorithm>
#include <utility>

#include "geo/boolean.hpp"
#include "geo/boundary.hpp"
#include "geo/region_pieces.hpp"

namespace vemra {

namespace {

// A box spanning more cells than this along an axis is kept in the list of
// large members instead of the grid.
constexpr int64_t kMaxSpan = 16;

int64_t extent(const AABB& b) {
  return std::max(int64_t{b.max.x} - b.min.x, int64_t{b.max.y} - b.min.y);
}

// Grid cells about twice the typical member, as a power of two.
int shift_for(const std::vector<AABB>& boxes) {
  std::vector<int64_t> sizes;
  for (size_t k = 0; k < boxes.size(); k += std::max<size_t>(boxes.size() / 256, 1)) {
    if (!boxes[k].is_empty()) sizes.push_back(extent(boxes[k]));
  }
  int64_t typical = 64;
  if (!sizes.empty()) {
    std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2), sizes.end());
    typical = std::max<int64_t>(sizes[sizes.size() / 2] * 2, 64);
  }
  int shift = 6;
  while ((int64_t{1} << shift) < typical && shift < 31) ++shift;
  return shift;
}

}  // namespace

bool RegionIndex::describes(const Boundary& b) const {
  return valid_ && boxes_.size() == b.shapes.size() && joint_ == b.aabb &&
         (b.shapes.empty() || b.shapes.back().aabb() == last_);
}

void RegionIndex::drop() {
  valid_ = false;
  boxes_.clear();
  cells_.clear();
  large_.clear();
  seen_.clear();
}

void RegionIndex::note(const Boundary& b) {
  valid_ = true;
  joint_ = b.aabb;
  last_ = b.shapes.empty() ? kEmptyAABB : b.shapes.back().aabb();
}

void RegionIndex::rebuild(const Boundary& b) {
  drop();
  std::vector<AABB> boxes;
  boxes.reserve(b.shapes.size());
  for (const Shape& s : b.shapes) boxes.push_back(s.aabb());
  shift_ = shift_for(boxes);
  tuned_for_ = boxes.size();
  for (const AABB& box : boxes) append(box);
  note(b);
}

bool RegionIndex::is_large(const AABB& box) const {
  return (int64_t{box.max.x} >> shift_) - (int64_t{box.min.x} >> shift_) > kMaxSpan ||
         (int64_t{box.max.y} >> shift_) - (int64_t{box.min.y} >> shift_) > kMaxSpan;
}

void RegionIndex::append(const AABB& box) {
  const auto id = static_cast<uint32_t>(boxes_.size());
  boxes_.push_back(box);
  if (box.is_empty()) return;  // touches nothing
  if (is_large(box)) {
    large_.push_back(id);
    return;
  }
  for_each_cell(box, [&](uint64_t key) { cells_[key].push_back(id); });
}

void RegionIndex::unlink(uint32_t id, const AABB& box) {
  if (box.is_empty()) return;
  if (is_large(box)) {
    large_.erase(std::find(large_.begin(), large_.end(), id));
    return;
  }
  for_each_cell(box, [&](uint64_t key) {
    auto it = cells_.find(key);
    std::vector<uint32_t>& ids = it->second;
    ids.erase(std::find(ids.begin(), ids.end(), id));
    if (ids.empty()) cells_.erase(it);
  });
}

void RegionIndex::relink(uint32_t from, uint32_t to, const AABB& box) {
  if (box.is_empty()) return;
  if (is_large(box)) {
    *std::find(large_.begin(), large_.end(), from) = to;
    return;
  }
  for_each_cell(box, [&](uint64_t key) {
    std::vector<uint32_t>& ids = cells_.find(key)->second;
    *std::find(ids.begin(), ids.end(), from) = to;
  });
}

void RegionIndex::remove_swap(size_t pos) {
  const auto id = static_cast<uint32_t>(pos);
  const auto last = static_cast<uint32_t>(boxes_.size() - 1);
  unlink(id, boxes_[id]);
  if (id != last) {
    relink(last, id, boxes_[last]);
    boxes_[id] = boxes_[last];
  }
  boxes_.pop_back();
}

void merge_indexed(Boundary& region, RegionIndex& index, const Boundary& add) {
  // Rebuilt also when the region has doubled since its grid size was chosen.
  if (!index.describes(region) || (region.shapes.size() > 64 && region.shapes.size() >= 2 * index.tuned_for_))
    index.rebuild(region);

  // The members reached from the new ones, box by box.
  std::vector<size_t> taken;
  std::vector<AABB> todo;
  for (const Shape& s : add.shapes) {
    if (!s.is_path()) todo.push_back(s.aabb());
  }
  std::vector<char> is_taken;
  while (!todo.empty()) {
    const AABB box = todo.back();
    todo.pop_back();
    index.for_each_touching(box, [&](size_t pos) {
      if (region.shapes[pos].is_path()) return;
      if (is_taken.size() <= pos) is_taken.resize(region.shapes.size(), 0);
      if (is_taken[pos]) return;
      is_taken[pos] = 1;
      taken.push_back(pos);
      todo.push_back(region.shapes[pos].aabb());
    });
  }

  Boundary cluster;
  for (const Shape& s : add.shapes) {
    if (!s.is_path()) cluster.push(s);
  }
  // Highest positions first, so that each removal moves in a member that stays.
  std::sort(taken.begin(), taken.end(), std::greater<>());
  for (size_t pos : taken) {
    cluster.push(std::move(region.shapes[pos]));
    if (pos + 1 != region.shapes.size()) region.shapes[pos] = std::move(region.shapes.back());
    region.shapes.pop_back();
    index.remove_swap(pos);
  }
  cluster.compact();
  split_holes(cluster);

  for (const Shape& s : add.shapes) {
    if (s.is_path()) cluster.shapes.push_back(s);
  }
  for (Shape& s : cluster.shapes) {
    index.append(s.aabb());
    region.aabb = AABB::union_of(region.aabb, s.aabb());
    region.shapes.push_back(std::move(s));
  }
  index.note(region);
}

}  // namespace vemra
