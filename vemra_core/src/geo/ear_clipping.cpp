#include "geo/ear_clipping.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>

#include "geo/ring.hpp"

namespace vemra {

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// The predicates take differences of 32-bit coordinates and compare two
// products of them. Within a ring whose box spans less than 2^31 on both
// axes every difference fits 31 bits and every product 62, so 64 bits are
// exact and much cheaper; wider rings take 128 bits.
template <class W>
W diff(int32_t a, int32_t b) {
  return W{a} - W{b};
}

// p left of or on the directed line a -> b.
template <class W>
bool left_or_on(const Vertex& a, const Vertex& b, int32_t px, int32_t py) {
  return diff<W>(py, a.y) * diff<W>(b.x, a.x) >= diff<W>(px, a.x) * diff<W>(b.y, a.y);
}

// c strictly left of the directed line a -> b.
template <class W>
bool strictly_left(const Vertex& a, const Vertex& b, const Vertex& c) {
  return diff<W>(c.y, a.y) * diff<W>(b.x, a.x) > diff<W>(c.x, a.x) * diff<W>(b.y, a.y);
}

// A set of indices below a bound that hands out its lowest member in a few
// word scans: a bit per index and, level on level above it, a bit per
// non-zero word of the level below.
class LowestSet {
 public:
  void clear(size_t n) {
    depth_ = 0;
    size_t words = n;
    do {
      words = (words + 63) / 64;
      levels_[depth_++].assign(words, 0);
    } while (words > 1);
  }
  void insert(size_t i) {
    for (size_t l = 0; l < depth_; ++l, i /= 64) {
      uint64_t& w = levels_[l][i / 64];
      const bool was_empty = w == 0;
      w |= uint64_t{1} << (i % 64);
      if (!was_empty) return;
    }
  }
  void erase(size_t i) {
    for (size_t l = 0; l < depth_; ++l, i /= 64) {
      uint64_t& w = levels_[l][i / 64];
      w &= ~(uint64_t{1} << (i % 64));
      if (w != 0) return;
    }
  }
  bool empty() const { return levels_[depth_ - 1][0] == 0; }
  // The lowest member; the set must not be empty.
  size_t lowest() const {
    size_t i = 0;
    for (size_t l = depth_; l-- > 0;) i = i * 64 + static_cast<size_t>(std::countr_zero(levels_[l][i]));
    return i;
  }

 private:
  std::array<std::vector<uint64_t>, 6> levels_;  // 64^6 > 2^32 indices
  size_t depth_ = 0;
};

// The living points of the working ring in a balanced 2-d tree, for "is some
// living point in this triangle". Each node keeps the box of its points and
// how many of them live; a leaf keeps its living points at the front of its
// slots, so a scan never meets a dead one. The tree is complete and stored
// by levels (children of k at 2k+1 and 2k+2), all leaves at one depth.
class LivePoints {
 public:
  void build(std::span<const Vertex> v) {
    const auto n = static_cast<uint32_t>(v.size());
    uint32_t depth = 0;
    while (((n - 1) >> depth) + 1 > kLeafSize) ++depth;  // ceil(n / 2^depth) <= kLeafSize
    first_leaf_ = (uint32_t{1} << depth) - 1;
    nodes_.resize(2 * size_t{first_leaf_} + 1);
    ids_.resize(n);
    for (uint32_t i = 0; i < n; ++i) ids_[i] = i;
    nodes_[0].begin = 0;
    nodes_[0].end = n;
    // Top-down: each node's box, then its points split at the median of
    // the box's longer side.
    for (uint32_t k = 0; k < nodes_.size(); ++k) {
      Node& node = nodes_[k];
      node.alive = node.end - node.begin;
      int32_t x0 = std::numeric_limits<int32_t>::max(), y0 = x0;
      int32_t x1 = std::numeric_limits<int32_t>::min(), y1 = x1;
      for (uint32_t s = node.begin; s < node.end; ++s) {
        const Vertex& p = v[ids_[s]];
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
      }
      node.min_x = x0;
      node.min_y = y0;
      node.max_x = x1;
      node.max_y = y1;
      if (k >= first_leaf_) continue;
      const uint32_t mid = node.begin + (node.end - node.begin) / 2;
      const bool by_x = int64_t{x1} - x0 >= int64_t{y1} - y0;
      std::nth_element(ids_.begin() + node.begin, ids_.begin() + mid, ids_.begin() + node.end,
                       [&](uint32_t a, uint32_t b) { return by_x ? v[a].x < v[b].x : v[a].y < v[b].y; });
      nodes_[2 * k + 1].begin = node.begin;
      nodes_[2 * k + 1].end = mid;
      nodes_[2 * k + 2].begin = mid;
      nodes_[2 * k + 2].end = node.end;
    }
    xs_.resize(n);
    ys_.resize(n);
    slot_.resize(n);
    leaf_.resize(n);
    for (uint32_t k = first_leaf_; k < nodes_.size(); ++k) {
      for (uint32_t s = nodes_[k].begin; s < nodes_[k].end; ++s) {
        const uint32_t i = ids_[s];
        xs_[s] = v[i].x;
        ys_[s] = v[i].y;
        slot_[i] = s;
        leaf_[i] = k;
      }
    }
  }

  void remove(uint32_t i) {
    uint32_t k = leaf_[i];
    // The leaf's last living point takes the slot of the dead one.
    const uint32_t s = slot_[i];
    const uint32_t last = nodes_[k].begin + nodes_[k].alive - 1;
    const uint32_t moved = ids_[last];
    xs_[s] = xs_[last];
    ys_[s] = ys_[last];
    ids_[s] = moved;
    slot_[moved] = s;
    ids_[last] = i;
    slot_[i] = last;
    while (true) {
      --nodes_[k].alive;
      if (k == 0) break;
      k = (k - 1) / 2;
    }
  }

  // Some living point in the closed triangle a, b, c (counter-clockwise)
  // other than a point equal to one of its corners; kNone when none is.
  template <class W>
  uint32_t in_triangle(const Vertex& a, const Vertex& b, const Vertex& c) const {
    const int32_t x0 = std::min({a.x, b.x, c.x}), x1 = std::max({a.x, b.x, c.x});
    const int32_t y0 = std::min({a.y, b.y, c.y}), y1 = std::max({a.y, b.y, c.y});
    uint32_t stack[72];  // depth at most 32, two children pushed per level
    size_t top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const uint32_t k = stack[--top];
      const Node& node = nodes_[k];
      if (node.alive == 0 || node.max_x < x0 || x1 < node.min_x || node.max_y < y0 || y1 < node.min_y) continue;
      if (outside<W>(a, b, node) || outside<W>(b, c, node) || outside<W>(c, a, node)) continue;
      if (k < first_leaf_) {
        stack[top++] = 2 * k + 2;
        stack[top++] = 2 * k + 1;
        continue;
      }
      for (uint32_t s = node.begin, e = node.begin + node.alive; s < e; ++s) {
        const int32_t px = xs_[s], py = ys_[s];
        if (px < x0 || px > x1 || py < y0 || py > y1) continue;
        // Repeated points must not block an ear, so anything equal to a corner is skipped.
        const Vertex p{px, py};
        if (p == a || p == b || p == c) continue;
        if (left_or_on<W>(a, b, px, py) && left_or_on<W>(b, c, px, py) && left_or_on<W>(c, a, px, py)) return ids_[s];
      }
    }
    return kNone;
  }

 private:
  // Leaves this small keep the tree shallow for the short rings that make up
  // most files; a ring of at most this many points is one flat scan.
  static constexpr uint32_t kLeafSize = 32;

  struct Node {
    int32_t min_x, min_y, max_x, max_y;
    uint32_t alive;
    uint32_t begin, end;  // slots
  };

  // The whole box strictly right of the directed line a -> b: its corner
  // furthest to the left of the line is.
  template <class W>
  static bool outside(const Vertex& a, const Vertex& b, const Node& box) {
    return !left_or_on<W>(a, b, b.y > a.y ? box.min_x : box.max_x, b.x > a.x ? box.max_y : box.min_y);
  }

  std::vector<Node> nodes_;
  uint32_t first_leaf_ = 0;
  std::vector<uint32_t> ids_;             // point in each slot, leaf by leaf
  std::vector<int32_t> xs_, ys_;          // its coordinates, likewise
  std::vector<uint32_t> slot_, leaf_;     // of each point
};

// Ear clipping that always clips the lowest-indexed ear of the working list,
// like a scan restarted from the front after every clip, without rescanning
// the whole list each time. Only the neighbours of a clipped vertex can change
// their turn, and a vertex that was blocked by a point inside its triangle can
// only become an ear when that point goes; so each vertex remembers its
// blocker (and each blocker the vertices it blocks, in a list threaded
// through them), and exactly those vertices are looked at again. Ears are
// searched for only from the front, when one is wanted: a vertex whose
// neighbours change many times before it comes first (the apex of a fan)
// costs no search in between.
//
// Its arrays outlive a call (one set per thread) so that the many short
// rings of a file cost no allocations.
class EarClipper {
 public:
  void run(std::span<const Vertex> ring, std::vector<Triangle>& out) {
    v_.assign(ring.begin(), ring.end());
    if (ring_orientation(v_) < 0) std::reverse(v_.begin(), v_.end());
    if (v_.size() == 3) {
      out.push_back({v_[0], v_[1], v_[2]});
      return;
    }
    if (differences_fit_31_bits(aabb_of(v_))) {
      clip<int64_t>(out);
    } else {
      clip<__int128>(out);
    }
    // A rare huge ring would otherwise keep its memory for the thread's life.
    if (v_.capacity() > kKeptCapacity) *this = EarClipper();
  }

 private:
  static constexpr size_t kKeptCapacity = size_t{1} << 16;

  template <class W>
  void clip(std::vector<Triangle>& out) {
    const auto n = static_cast<uint32_t>(v_.size());
    prev_.resize(n);
    next_.resize(n);
    blocker_.assign(n, kNone);
    first_blocked_.assign(n, kNone);
    blocked_next_.resize(n);
    blocked_prev_.resize(n);
    candidates_.clear(n);
    repeats_.clear(n);
    points_.build(v_);
    for (uint32_t i = 0; i < n; ++i) {
      prev_[i] = i == 0 ? n - 1 : i - 1;
      next_[i] = i + 1 == n ? 0 : i + 1;
      if (v_[i] == v_[next_[i]]) repeats_.insert(i);
    }
    for (uint32_t i = 0; i < n; ++i) turn<W>(i);
    out.reserve(out.size() + n - 2);
    uint32_t head = 0;  // the working list's first vertex
    for (uint32_t m = n; m > 3; --m) {
      uint32_t j = lowest_ear<W>();
      if (j != kNone) {
        out.push_back({v_[prev_[j]], v_[j], v_[next_[j]]});
      } else if (!repeats_.empty()) {
        j = static_cast<uint32_t>(repeats_.lowest());
      } else {
        std::fputs("triangulation failed: no ear found. polygon might be self-intersecting.\n", stderr);
        return;
      }
      if (j == head) head = next_[j];
      unlink<W>(j);
    }
    out.push_back({v_[head], v_[next_[head]], v_[next_[next_[head]]]});
  }

  // The lowest-indexed ear, or kNone. Every candidate below it is found
  // blocked on the way and leaves the candidates until its blocker goes.
  template <class W>
  uint32_t lowest_ear() {
    while (!candidates_.empty()) {
      const auto j = static_cast<uint32_t>(candidates_.lowest());
      const uint32_t p = points_.in_triangle<W>(v_[prev_[j]], v_[j], v_[next_[j]]);
      if (p == kNone) return j;
      candidates_.erase(j);
      blocker_[j] = p;
      blocked_prev_[j] = kNone;
      blocked_next_[j] = first_blocked_[p];
      if (first_blocked_[p] != kNone) blocked_prev_[first_blocked_[p]] = j;
      first_blocked_[p] = j;
    }
    return kNone;
  }

  // Takes j out of the working list and looks again at whoever that can change.
  template <class W>
  void unlink(uint32_t j) {
    const uint32_t a = prev_[j];
    const uint32_t c = next_[j];
    candidates_.erase(j);
    repeats_.erase(j);
    unblock(j);
    points_.remove(j);
    next_[a] = c;
    prev_[c] = a;
    if (v_[a] == v_[c]) {
      repeats_.insert(a);
    } else {
      repeats_.erase(a);
    }
    // Those j blocked are candidates again: their turns have not changed.
    for (uint32_t k = first_blocked_[j]; k != kNone; k = blocked_next_[k]) {
      blocker_[k] = kNone;
      candidates_.insert(k);
    }
    first_blocked_[j] = kNone;
    unblock(a);
    turn<W>(a);
    unblock(c);
    turn<W>(c);
  }

  // Only a strict left turn can be an ear; collinear and reflex vertices never are.
  template <class W>
  void turn(uint32_t j) {
    if (strictly_left<W>(v_[prev_[j]], v_[j], v_[next_[j]])) {
      candidates_.insert(j);
    } else {
      candidates_.erase(j);
    }
  }

  // Takes j off the list of the point that blocks it, if any.
  void unblock(uint32_t j) {
    const uint32_t p = blocker_[j];
    if (p == kNone) return;
    blocker_[j] = kNone;
    const uint32_t before = blocked_prev_[j], after = blocked_next_[j];
    if (before == kNone) {
      first_blocked_[p] = after;
    } else {
      blocked_next_[before] = after;
    }
    if (after != kNone) blocked_prev_[after] = before;
  }

  std::vector<Vertex> v_;  // the working ring, counter-clockwise
  std::vector<uint32_t> prev_, next_;
  std::vector<uint32_t> blocker_;        // point inside j's triangle, or kNone
  std::vector<uint32_t> first_blocked_;  // of the vertices p blocks, the list's head
  std::vector<uint32_t> blocked_next_, blocked_prev_;
  LowestSet candidates_;  // turning left and not known to be blocked
  LowestSet repeats_;     // j whose next point equals it
  LivePoints points_;
};

}  // namespace

void clip_ears(std::span<const Vertex> ring, std::vector<Triangle>& out) {
  if (ring.size() < 3) return;
  // Reached through a pointer: the compiler would otherwise compute the
  // thread's address of the object afresh at every member access.
  thread_local std::unique_ptr<EarClipper> clipper;
  if (!clipper) clipper = std::make_unique<EarClipper>();
  clipper->run(ring, out);
}

}  // namespace vemra
