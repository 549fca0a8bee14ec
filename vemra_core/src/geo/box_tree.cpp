#include "geo/box_tree.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "geo/key_sort.hpp"

namespace vemra {

namespace {

// Twice the centre, shifted to be non-negative: below 2^33.
uint64_t centre_x(const AABB& b) {
  return static_cast<uint64_t>(int64_t{b.min.x} + b.max.x + (int64_t{1} << 32));
}
uint64_t centre_y(const AABB& b) {
  return static_cast<uint64_t>(int64_t{b.min.y} + b.max.y + (int64_t{1} << 32));
}

}  // namespace

std::vector<uint32_t> tile_order(const std::vector<AABB>& boxes, const std::vector<uint32_t>& members, size_t group) {
  const size_t n = members.size();
  if (n == 0) return {};
  // Vertical slices by x centre, each sorted by y centre.
  std::vector<KeyedMember> order(n);
  uint64_t y0 = UINT64_MAX, y1 = 0;
  for (size_t k = 0; k < n; ++k) {
    const AABB& b = boxes[members[k]];
    order[k] = {centre_x(b), members[k]};
    y0 = std::min(y0, centre_y(b));
    y1 = std::max(y1, centre_y(b));
  }
  sort_by_key(order, 33);
  const size_t groups = (n + group - 1) / group;
  // As many slices as make a group's cell about square over the centres'
  // box: a long thin layout cut into sqrt(groups) slices would give groups
  // that each stretch across a whole slice, and a query would meet all of a
  // slice's groups.
  const double spread_x = static_cast<double>(order.back().key - order.front().key) + 1.0;
  const double spread_y = static_cast<double>(y1 - y0) + 1.0;
  const double square = std::ceil(std::sqrt(static_cast<double>(groups) * spread_x / spread_y));
  const auto slices = static_cast<size_t>(std::clamp(square, 1.0, static_cast<double>(groups)));
  const size_t per_slice = (groups + slices - 1) / slices * group;
  // The boxes are read in x order, scattered in memory: ask for each a few
  // steps ahead.
  constexpr size_t kAhead = 16;
  for (size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) __builtin_prefetch(&boxes[order[k + kAhead].member]);
    order[k].key = (uint64_t{k / per_slice} << 33) | centre_y(boxes[order[k].member]);
  }
  sort_by_key(order, 33 + std::bit_width(slices));
  std::vector<uint32_t> out(n);
  for (size_t e = 0; e < n; ++e) out[e] = order[e].member;
  return out;
}

BoxTree::BoxTree(const std::vector<AABB>& boxes, const std::vector<uint32_t>& members) : slot_(boxes.size(), kNone) {
  if (members.empty()) return;
  entry_member_ = tile_order(boxes, members, kFanout);
  pack(boxes);
}

BoxTree BoxTree::packed_as_listed(const std::vector<AABB>& boxes, const std::vector<uint32_t>& members) {
  BoxTree tree;
  tree.slot_.assign(boxes.size(), kNone);
  if (members.empty()) return tree;
  tree.entry_member_ = members;
  tree.pack(boxes);
  return tree;
}

void BoxTree::pack(const std::vector<AABB>& boxes) {
  const size_t n = entry_member_.size();
  entry_box_.resize(n);
  live_.assign(n, 1);
  for (size_t e = 0; e < n; ++e) {
    entry_box_[e] = boxes[entry_member_[e]];
    slot_[entry_member_[e]] = static_cast<uint32_t>(e);
  }

  // Each level groups kFanout consecutive nodes (or entries) of the one below.
  const std::vector<AABB>* below = &entry_box_;
  std::vector<uint32_t> ones(n, 1);
  const std::vector<uint32_t>* below_live = &ones;
  while (true) {
    size_t count = (below->size() + kFanout - 1) / kFanout;
    Level level;
    level.box.assign(count, kEmptyAABB);
    level.live.assign(count, 0);
    for (size_t c = 0; c < below->size(); ++c) {
      AABB& b = level.box[c / kFanout];
      const AABB& child = (*below)[c];
      b.min.x = std::min(b.min.x, child.min.x);
      b.min.y = std::min(b.min.y, child.min.y);
      b.max.x = std::max(b.max.x, child.max.x);
      b.max.y = std::max(b.max.y, child.max.y);
      level.live[c / kFanout] += (*below_live)[c];
    }
    levels_.push_back(std::move(level));
    if (count == 1) break;
    below = &levels_.back().box;
    below_live = &levels_.back().live;
  }
}

bool listed_along_the_layout(const std::vector<AABB>& boxes) {
  constexpr size_t kGroup = 16;
  const size_t groups = boxes.size() / kGroup;
  if (groups < 2) return true;
  auto half_perimeter = [](const AABB& b) {
    return (static_cast<double>(b.max.x) - b.min.x) + (static_cast<double>(b.max.y) - b.min.y);
  };
  AABB all = kEmptyAABB;
  double sum = 0;
  for (size_t g = 0; g < groups; ++g) {
    AABB group = kEmptyAABB;
    for (size_t k = g * kGroup; k < (g + 1) * kGroup; ++k) group = AABB::union_of(group, boxes[k]);
    sum += half_perimeter(group);
    all = AABB::union_of(all, group);
  }
  // k groups tiling the joint box as a square grid: sqrt(k) times its
  // half-perimeter in all; an order unrelated to position gives about k times.
  return sum <= 4.0 * std::sqrt(static_cast<double>(groups)) * half_perimeter(all);
}

namespace {

// Marks the entries that touch another entry, comparing groups pairwise from
// the root down. Only the children of a group that reach the other group's
// box are compared, and pairs whose entries are all marked already are
// skipped, so groups that lie apart, or whose entries all found a partner,
// cost one box test.
class TouchMarker {
 public:
  static constexpr size_t kMaxFanout = 64;

  TouchMarker(const std::vector<AABB>& entry_box, const std::vector<uint8_t>& live,
              const std::vector<const std::vector<AABB>*>& level_box,
              const std::vector<const std::vector<uint32_t>*>& level_live, size_t fanout)
      : entry_box_(entry_box),
        live_(live),
        level_box_(level_box),
        level_live_(level_live),
        fanout_(fanout),
        marked_(live.size(), 0) {
    for (const std::vector<uint32_t>* l : level_live) unmarked_.push_back(*l);
  }

  std::vector<uint8_t> run() {
    self_join(level_box_.size() - 1, 0);
    return std::move(marked_);
  }

 private:
  // The children of a level's nodes: entries for level 0, else the nodes of
  // the level below.
  size_t child_count(size_t level) const { return level == 0 ? entry_box_.size() : level_box_[level - 1]->size(); }
  const AABB& child_box(size_t level, size_t c) const {
    return level == 0 ? entry_box_[c] : (*level_box_[level - 1])[c];
  }
  bool child_live(size_t level, size_t c) const {
    return level == 0 ? live_[c] != 0 : (*level_live_[level - 1])[c] != 0;
  }
  bool child_unmarked(size_t level, size_t c) const {
    return level == 0 ? marked_[c] == 0 : unmarked_[level - 1][c] != 0;
  }

  void mark(size_t e) {
    if (marked_[e] != 0) return;
    marked_[e] = 1;
    for (std::vector<uint32_t>& l : unmarked_) {
      e /= fanout_;
      --l[e];
    }
  }

  // Compares the live children xs with ys: disjoint lists, or one list with
  // itself (same).
  void join_children(size_t level, const size_t* xs, size_t nx, const size_t* ys, size_t ny, bool same) {
    if (level == 0) {
      auto partner = [&](size_t x, const size_t* others, size_t n) {
        for (size_t k = 0; k < n; ++k) {
          if (others[k] != x && boxes_touch(entry_box_[x], entry_box_[others[k]])) {
            mark(x), mark(others[k]);
            return;
          }
        }
      };
      for (size_t k = 0; k < nx; ++k)
        if (marked_[xs[k]] == 0) partner(xs[k], ys, ny);
      if (same) return;
      for (size_t k = 0; k < ny; ++k)
        if (marked_[ys[k]] == 0) partner(ys[k], xs, nx);
      return;
    }
    for (size_t i = 0; i < nx; ++i) {
      for (size_t j = same ? i + 1 : 0; j < ny; ++j) {
        size_t x = xs[i], y = ys[j];
        if (!child_unmarked(level, x) && !child_unmarked(level, y)) continue;
        if (boxes_touch(child_box(level, x), child_box(level, y))) cross_join(level - 1, x, y);
      }
    }
  }

  void self_join(size_t level, size_t node) {
    if (unmarked_[level][node] == 0) return;
    size_t first = node * fanout_, end = std::min(first + fanout_, child_count(level));
    size_t kids[kMaxFanout];
    size_t n = 0;
    for (size_t c = first; c < end; ++c) {
      if (!child_live(level, c)) continue;
      if (level > 0) self_join(level - 1, c);
      kids[n++] = c;
    }
    join_children(level, kids, n, kids, n, true);
  }

  // Nodes a and b of one level, whose boxes touch.
  void cross_join(size_t level, size_t a, size_t b) {
    const AABB& box_a = (*level_box_[level])[a];
    const AABB& box_b = (*level_box_[level])[b];
    size_t xs[kMaxFanout], ys[kMaxFanout];
    size_t nx = 0, ny = 0;
    auto reaching = [&](size_t node, const AABB& other, size_t* out, size_t& n) {
      size_t first = node * fanout_, end = std::min(first + fanout_, child_count(level));
      for (size_t c = first; c < end; ++c)
        if (child_live(level, c) && boxes_touch(child_box(level, c), other)) out[n++] = c;
    };
    reaching(a, box_b, xs, nx);
    reaching(b, box_a, ys, ny);
    join_children(level, xs, nx, ys, ny, false);
  }

  const std::vector<AABB>& entry_box_;
  const std::vector<uint8_t>& live_;
  const std::vector<const std::vector<AABB>*>& level_box_;
  const std::vector<const std::vector<uint32_t>*>& level_live_;
  size_t fanout_;
  std::vector<uint8_t> marked_;
  std::vector<std::vector<uint32_t>> unmarked_;  // live, unmarked entries below each node
};

}  // namespace

std::vector<uint8_t> BoxTree::touching_others() const {
  std::vector<uint8_t> out(slot_.size(), 0);
  if (levels_.empty()) return out;
  std::vector<const std::vector<AABB>*> level_box;
  std::vector<const std::vector<uint32_t>*> level_live;
  for (const Level& l : levels_) {
    level_box.push_back(&l.box);
    level_live.push_back(&l.live);
  }
  std::vector<uint8_t> marked = TouchMarker(entry_box_, live_, level_box, level_live, kFanout).run();
  for (size_t e = 0; e < marked.size(); ++e)
    if (marked[e] != 0) out[entry_member_[e]] = 1;
  return out;
}

void BoxTree::remove(uint32_t member) {
  if (!contains(member)) return;
  size_t e = slot_[member];
  live_[e] = 0;
  for (Level& l : levels_) {
    e /= kFanout;
    --l.live[e];
  }
}

}  // namespace vemra
