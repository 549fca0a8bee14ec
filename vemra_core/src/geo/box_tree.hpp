// A packed tree of closed boxes answering "which boxes touch this one",
// with removal.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "geo/aabb.hpp"

namespace vemra {

// Whether the boxes are listed in an order that runs through the layout, as
// files and generators list shapes: groups of 16 consecutive boxes are about
// as small as sorting would make them (their half-perimeters add up to at
// most a few times what groups tiling the joint box would have). True for
// fewer than two groups.
bool listed_along_the_layout(const std::vector<AABB>& boxes);

// The members (distinct indices into `boxes`) in sort-tile order: vertical
// slices by box centre x, each in order of centre y, sized so that runs of
// `group` consecutive members hold boxes that lie close together, about
// square where the boxes are spread evenly (as many slices as the centres'
// box is wider than tall makes them so, from one to one per group). Two
// radix sorts.
std::vector<uint32_t> tile_order(const std::vector<AABB>& boxes, const std::vector<uint32_t>& members, size_t group);

class BoxTree {
 public:
  // Leaves hold this many members.
  static constexpr size_t kFanout = 16;

  // Holds the members listed in `members`, each a distinct index into `boxes`.
  BoxTree(const std::vector<AABB>& boxes, const std::vector<uint32_t>& members);
  // The same, packed in the order of `members` instead of sorted: for members
  // listed already in tile_order(boxes, ..., kFanout) or another order that
  // keeps neighbours in the list close together. Every order answers the
  // same; only the speed of the answers depends on it.
  static BoxTree packed_as_listed(const std::vector<AABB>& boxes, const std::vector<uint32_t>& members);

  bool contains(uint32_t member) const {
    return member < slot_.size() && slot_[member] != kNone && live_[slot_[member]] != 0;
  }
  // Takes a member out; nothing happens for one that is not held.
  void remove(uint32_t member);

  // One flag per member index: whether the member is held and touches
  // another held member. Cheap where few boxes touch: groups of boxes whose
  // joint boxes stay apart are never compared member by member.
  std::vector<uint8_t> touching_others() const;

  // Calls visit(a, b) once for every pair of distinct held members whose
  // boxes touch, in no set order and with either member first. Cheaper than
  // a query per member: two groups are compared only when their joint boxes
  // touch, and then only their children that reach the other group, so no
  // walk starts again at the root. visit must not remove members.
  template <class Visit>
  void for_each_touching_pair(Visit&& visit) const {
    touching_pairs_until([&](size_t x, size_t y) {
      visit(entry_member_[x], entry_member_[y]);
      return false;
    });
  }
  // The same, with the two members' boxes as the tree holds them:
  // visit(a, b, box of a, box of b), read where the walk has just read them
  // rather than from a list by member number.
  template <class Visit>
  void for_each_touching_pair_with_boxes(Visit&& visit) const {
    touching_pairs_until([&](size_t x, size_t y) {
      visit(entry_member_[x], entry_member_[y], entry_box_[x], entry_box_[y]);
      return false;
    });
  }
  // Whether two held members touch; stops at the first such pair, so it costs
  // little when many do.
  bool has_touching_pair() const {
    return touching_pairs_until([](size_t, size_t) { return true; });
  }

  // Calls visit(member) for every held member whose box touches `query`.
  // The query is read again before every test, so visit may widen it (then
  // members touching only the widened part may or may not be reported) and
  // may remove members, the reported one included.
  template <class Visit>
  void for_each_touching(const AABB& query, Visit&& visit) {
    if (!levels_.empty()) visit_node<false>(levels_.size() - 1, 0, query, visit);
  }
  // The same walk in the reverse order of the packing. A walk that widens the
  // query reaches in one go the chain of members that lies against the order
  // of the walk: alternating the two takes a row in two walks, not one per
  // member.
  template <class Visit>
  void for_each_touching_reversed(const AABB& query, Visit&& visit) {
    if (!levels_.empty()) visit_node<true>(levels_.size() - 1, 0, query, visit);
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  BoxTree() = default;
  // Builds the entries and levels from entry_member_.
  void pack(const std::vector<AABB>& boxes);

  // Box of a node: the smallest minima and largest maxima of its children,
  // enough to rule out every child that cannot touch a query.
  struct Level {
    std::vector<AABB> box;
    std::vector<uint32_t> live;  // held members below each node
  };

  // The walk of for_each_touching_pair, until `visit` (given two entries)
  // returns true; whether it did.
  template <class Visit>
  bool touching_pairs_until(Visit&& visit) const {
    if (levels_.empty()) return false;
    // Node pairs of one level still to compare; a == b compares a node's
    // children with each other.
    struct Pending {
      size_t level, a, b;
    };
    std::vector<Pending> pending{{levels_.size() - 1, 0, 0}};
    size_t xs[kFanout], ys[kFanout];
    while (!pending.empty()) {
      const Pending p = pending.back();
      pending.pop_back();
      const Level& l = levels_[p.level];
      if (l.live[p.a] == 0 || l.live[p.b] == 0) continue;
      const bool same = p.a == p.b;
      const size_t nx = children_reaching(p.level, p.a, l.box[p.b], xs);
      const size_t ny = same ? nx : children_reaching(p.level, p.b, l.box[p.a], ys);
      const size_t* others = same ? xs : ys;
      for (size_t i = 0; i < nx; ++i) {
        for (size_t j = same ? i : 0; j < ny; ++j) {
          const size_t x = xs[i], y = others[j];
          if (p.level == 0) {
            if (x != y && boxes_touch(entry_box_[x], entry_box_[y]) && visit(x, y)) {
              return true;
            }
          } else if (x == y || boxes_touch(levels_[p.level - 1].box[x], levels_[p.level - 1].box[y])) {
            pending.push_back({p.level - 1, x, y});
          }
        }
      }
    }
    return false;
  }

  // The held children of a node (entries at level 0) whose boxes touch
  // `other`, into out; their number. A child that misses its parent's box
  // touches nothing below that parent either.
  size_t children_reaching(size_t level, size_t node, const AABB& other, size_t* out) const {
    const std::vector<AABB>& box = level == 0 ? entry_box_ : levels_[level - 1].box;
    const size_t first = node * kFanout, end = std::min(first + kFanout, box.size());
    size_t n = 0;
    for (size_t c = first; c < end; ++c) {
      const bool held = level == 0 ? live_[c] != 0 : levels_[level - 1].live[c] != 0;
      if (held && boxes_touch(box[c], other)) out[n++] = c;
    }
    return n;
  }

  template <bool kReversed, class Visit>
  void visit_node(size_t level, size_t node, const AABB& query, Visit& visit) {
    const Level& l = levels_[level];
    if (l.live[node] == 0 || !boxes_touch(l.box[node], query)) return;
    size_t first = node * kFanout;
    if (level == 0) {
      size_t end = std::min(first + kFanout, entry_member_.size());
      for (size_t k = first; k < end; ++k) {
        const size_t e = kReversed ? end - 1 - (k - first) : k;
        if (live_[e] != 0 && boxes_touch(entry_box_[e], query)) visit(entry_member_[e]);
      }
      return;
    }
    size_t end = std::min(first + kFanout, levels_[level - 1].box.size());
    for (size_t k = first; k < end; ++k)
      visit_node<kReversed>(level - 1, kReversed ? end - 1 - (k - first) : k, query, visit);
  }

  std::vector<AABB> entry_box_;
  std::vector<uint32_t> entry_member_;
  std::vector<uint8_t> live_;
  std::vector<uint32_t> slot_;  // entry of each member index, kNone when not held
  std::vector<Level> levels_;   // levels_[0] groups entries; the last level is the root
};

}  // namespace vemra
