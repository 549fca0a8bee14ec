#include "geo/ear_clipping.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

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

// An array of plain values that starts unset (every element is written
// before it is read) and keeps its storage between uses: a fresh zeroed
// array would cost a pass over memory that is then written again.
template <class T>
class UnsetArray {
 public:
  void ensure(size_t n) {
    if (n > capacity_) {
      data_ = std::make_unique_for_overwrite<T[]>(n);
      capacity_ = n;
    }
  }
  size_t capacity() const { return capacity_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  std::unique_ptr<T[]> data_;
  size_t capacity_ = 0;
};

// The living points of the working ring in a balanced 2-d tree, for "is some
// living point in this triangle". Each node keeps the box of its points and
// how many of them live; a leaf keeps its living points at the front of its
// slots, so a scan never meets a dead one. The tree is complete, all leaves
// at one depth, and its nodes are numbered from 1 by levels: the children of
// k are 2k and 2k + 1, so the ancestor m levels up is k >> m.
class LivePoints {
 public:
  // Over the points 0 to n - 1, point i at `at(i)`.
  template <class At>
  void build(uint32_t n, At at) {
    const uint32_t leaf_size = n <= kShortRing ? kShortLeafSize : kLeafSize;
    uint32_t depth = 0;
    while (((n - 1) >> depth) + 1 > leaf_size) ++depth;  // ceil(n / 2^depth) <= leaf_size
    depth_ = depth;
    first_leaf_ = uint32_t{1} << depth;
    nodes_.ensure(2 * size_t{first_leaf_});
    slots_.ensure(n);
    places_.ensure(n);
    for (uint32_t i = 0; i < n; ++i) {
      const Vertex p = at(i);
      slots_[i] = {p.x, p.y, i};
    }
    // Top-down, each node's points split at the median of its cell's longer
    // side: the cell (the root's box cut by the splits above) costs no pass
    // over the points, as a box would on every level. The points move with
    // their numbers, so the splits read them in order instead of gathering
    // them; and depth first, so that a subtree whose points fit in the cache
    // is split to its leaves while they are there. Node i of level l holds
    // the slots from floor(i n / 2^l) on; the cells wait in the nodes' box
    // fields until the boxes replace them, bottom-up.
    set_box(nodes_[1], 0, n);
    uint32_t stack[72];  // depth at most 32, two children pushed per level
    size_t top = 0;
    if (depth > 0) stack[top++] = 1;
    while (top > 0) {
      const uint32_t k = stack[--top];
      const auto level = static_cast<uint32_t>(std::bit_width(k)) - 1;
      const uint64_t i = k - (uint32_t{1} << level);
      const auto begin = static_cast<uint32_t>((i * n) >> level);
      const auto end = static_cast<uint32_t>(((i + 1) * n) >> level);
      const auto mid = static_cast<uint32_t>(((2 * i + 1) * n) >> (level + 1));
      const Node& cell = nodes_[k];
      Node& low = nodes_[2 * k];
      Node& high = nodes_[2 * k + 1];
      low = cell;
      high = cell;
      Slot* const slots = &slots_[0];
      if (int64_t{cell.max_x} - cell.min_x >= int64_t{cell.max_y} - cell.min_y) {
        std::nth_element(slots + begin, slots + mid, slots + end,
                         [](const Slot& a, const Slot& b) { return a.x < b.x; });
        low.max_x = high.min_x = slots[mid].x;
      } else {
        std::nth_element(slots + begin, slots + mid, slots + end,
                         [](const Slot& a, const Slot& b) { return a.y < b.y; });
        low.max_y = high.min_y = slots[mid].y;
      }
      if (level + 1 < depth) {
        stack[top++] = 2 * k + 1;
        stack[top++] = 2 * k;
      }
    }
    for (uint32_t i = 0; i < first_leaf_; ++i) {
      const auto begin = static_cast<uint32_t>((uint64_t{i} * n) >> depth);
      const auto end = static_cast<uint32_t>((uint64_t{i + 1} * n) >> depth);
      set_box(nodes_[first_leaf_ + i], begin, end);
      for (uint32_t s = begin; s < end; ++s) places_[slots_[s].id] = {s, first_leaf_ + i};
    }
    for (uint32_t k = first_leaf_; k-- > 1;) {
      const Node& low = nodes_[2 * k];
      const Node& high = nodes_[2 * k + 1];
      nodes_[k] = {std::min(low.min_x, high.min_x), std::min(low.min_y, high.min_y), std::max(low.max_x, high.max_x),
                   std::max(low.max_y, high.max_y), low.alive + high.alive,          low.begin};
    }
  }

  void remove(uint32_t i) {
    const Place place = places_[i];
    // The leaf's last living point takes the slot of the dead one; a dead
    // point's slot and place are never read again.
    const uint32_t last = nodes_[place.leaf].begin + nodes_[place.leaf].alive - 1;
    const Slot moved = slots_[last];
    slots_[place.slot] = moved;
    places_[moved.id].slot = place.slot;
    for (uint32_t k = place.leaf; k != 0; k >>= 1) --nodes_[k].alive;
  }

  // Some living point in the closed triangle a, b, c (counter-clockwise) of
  // the living points ia, ib, ic, other than a point equal to one of its
  // corners; kNone when none is.
  //
  // Every node on the way from a corner's leaf to the root holds that
  // corner, which lies in the triangle, so it would pass every test: only
  // the corners' leaves and the subtrees hanging off those ways are looked
  // at, nearest first.
  template <class W>
  uint32_t in_triangle(uint32_t ia, uint32_t ib, uint32_t ic, const Vertex& a, const Vertex& b, const Vertex& c) const {
    const Query<W> q(a, b, c);
    // The distinct ways, the ear's own first: it is the likeliest to meet a
    // blocker soon. Unused entries are 0, which is no node's sibling.
    uint32_t way[3] = {places_[ib].leaf, places_[ia].leaf, places_[ic].leaf};
    int ways = 3;
    if (way[2] == way[0] || way[2] == way[1]) way[2] = 0, ways = 2;
    if (way[1] == way[0]) way[1] = way[2], way[2] = 0, --ways;
    for (int w = 0; w < ways; ++w) {
      const uint32_t p = scan<W>(nodes_[way[w]], q);
      if (p != kNone) return p;
    }
    // Ways that meet go on as one; most of the climb is on one or two.
    uint32_t level = depth_;
    for (; level > 0 && ways == 3; --level) {
      for (int w = 0; w < 3; ++w) {
        const uint32_t sibling = way[w] ^ 1;
        if (sibling == way[0] || sibling == way[1] || sibling == way[2]) continue;  // on a way itself
        const uint32_t p = search<W>(sibling, q);
        if (p != kNone) return p;
      }
      way[0] >>= 1, way[1] >>= 1, way[2] >>= 1;
      if (way[2] == way[0] || way[2] == way[1]) way[2] = 0, ways = 2;
      if (way[1] == way[0]) way[1] = way[2], way[2] = 0, --ways;
    }
    for (; level > 0 && ways == 2; --level) {
      if ((way[0] ^ 1) != way[1]) {  // else each is the other's sibling
        uint32_t p = search<W>(way[0] ^ 1, q);
        if (p == kNone) p = search<W>(way[1] ^ 1, q);
        if (p != kNone) return p;
      }
      way[0] >>= 1, way[1] >>= 1;
      if (way[0] == way[1]) ways = 1;
    }
    for (uint32_t k = way[0]; level > 0; --level, k >>= 1) {
      const uint32_t p = search<W>(k ^ 1, q);
      if (p != kNone) return p;
    }
    return kNone;
  }

 private:
  // Short rings, which make up most files, take big leaves: a tree that
  // small costs more to build than it saves, and a ring of at most
  // kShortLeafSize points is one flat scan. Long rings spend their time in
  // queries, each scanning the corners' leaves whole, so small leaves pay.
  static constexpr uint32_t kShortRing = 1024;
  static constexpr uint32_t kShortLeafSize = 32;
  static constexpr uint32_t kLeafSize = 8;

  // Plain members without initialisers: the arrays of them start unset.
  struct Node {
    int32_t min_x, min_y, max_x, max_y;
    uint32_t alive;
    uint32_t begin;  // first slot
  };
  struct Slot {
    int32_t x, y;
    uint32_t id;  // the point in this slot
  };
  struct Place {
    uint32_t slot, leaf;  // of a point
  };
  // A directed line a -> b, its differences taken once for all the points
  // and boxes tested against it.
  template <class W>
  struct Edge {
    W ax, ay, dx, dy;
    Edge(const Vertex& a, const Vertex& b) : ax(a.x), ay(a.y), dx(W{b.x} - a.x), dy(W{b.y} - a.y) {}
    // p left of or on the line.
    bool left_or_on(int32_t px, int32_t py) const { return (W{py} - ay) * dx >= (W{px} - ax) * dy; }
    // The whole box strictly right of the line: its corner furthest to the
    // left of the line is.
    bool outside(const Node& box) const {
      return !left_or_on(dy > 0 ? box.min_x : box.max_x, dx > 0 ? box.max_y : box.min_y);
    }
  };
  // The edge c -> a, the new diagonal, goes first in the tests: the rest of
  // the ring mostly lies beyond it.
  template <class W>
  struct Query {
    Vertex a, b, c;
    int32_t x0, x1, y0, y1;  // the triangle's box
    Edge<W> ab, bc, ca;
    Query(const Vertex& a, const Vertex& b, const Vertex& c)
        : a(a),
          b(b),
          c(c),
          x0(std::min({a.x, b.x, c.x})),
          x1(std::max({a.x, b.x, c.x})),
          y0(std::min({a.y, b.y, c.y})),
          y1(std::max({a.y, b.y, c.y})),
          ab(a, b),
          bc(b, c),
          ca(c, a) {}
  };

  // The node over the slots from begin to end: their box, all living.
  void set_box(Node& node, uint32_t begin, uint32_t end) {
    int32_t x0 = std::numeric_limits<int32_t>::max(), y0 = x0;
    int32_t x1 = std::numeric_limits<int32_t>::min(), y1 = x1;
    for (uint32_t s = begin; s < end; ++s) {
      x0 = std::min(x0, slots_[s].x);
      x1 = std::max(x1, slots_[s].x);
      y0 = std::min(y0, slots_[s].y);
      y1 = std::max(y1, slots_[s].y);
    }
    node = {x0, y0, x1, y1, end - begin, begin};
  }

  // Some point of the subtree under k in the triangle, as in_triangle.
  template <class W>
  uint32_t search(uint32_t k, const Query<W>& q) const {
    // Most subtrees off the ways fail at once: no stack for them.
    if (!may_hold(nodes_[k], q)) return kNone;
    uint32_t stack[72];  // depth at most 32, two children pushed per level
    size_t top = 0;
    stack[top++] = k;
    for (bool first = true; top > 0; first = false) {
      k = stack[--top];
      const Node& node = nodes_[k];
      if (!first && !may_hold(node, q)) continue;
      if (k < first_leaf_) {
        stack[top++] = 2 * k + 1;
        stack[top++] = 2 * k;
        continue;
      }
      const uint32_t p = scan<W>(node, q);
      if (p != kNone) return p;
    }
    return kNone;
  }

  // Some living point under the node may lie in the triangle.
  template <class W>
  static bool may_hold(const Node& node, const Query<W>& q) {
    if (node.alive == 0 || node.max_x < q.x0 || q.x1 < node.min_x || node.max_y < q.y0 || q.y1 < node.min_y)
      return false;
    return !q.ca.outside(node) && !q.ab.outside(node) && !q.bc.outside(node);
  }

  // Some living point of the leaf in the triangle, as in_triangle.
  template <class W>
  uint32_t scan(const Node& leaf, const Query<W>& q) const {
    for (uint32_t s = leaf.begin, e = leaf.begin + leaf.alive; s < e; ++s) {
      const int32_t px = slots_[s].x, py = slots_[s].y;
      if (px < q.x0 || px > q.x1 || py < q.y0 || py > q.y1) continue;
      if (!q.ca.left_or_on(px, py) || !q.ab.left_or_on(px, py) || !q.bc.left_or_on(px, py)) continue;
      // Repeated points must not block an ear, so anything equal to a corner is skipped.
      const Vertex p{px, py};
      if (p == q.a || p == q.b || p == q.c) continue;
      return slots_[s].id;
    }
    return kNone;
  }

  UnsetArray<Node> nodes_;  // from 1
  uint32_t depth_ = 0;      // of the leaves; the root is at 0
  uint32_t first_leaf_ = 1;
  UnsetArray<Slot> slots_;    // leaf by leaf
  UnsetArray<Place> places_;  // of each point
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
  void run(std::span<const Vertex> ring, TriangleSink& out) {
    const auto n = static_cast<uint32_t>(ring.size());
    const bool reversed = ring_orientation(ring) < 0;
    if (n == 3) {
      out.expect(1);
      if (reversed) {
        out.add(ring[2], ring[1], ring[0]);
      } else {
        out.add(ring[0], ring[1], ring[2]);
      }
      return;
    }
    // Clockwise rings are clipped in reverse; each vertex sits with its
    // links, which are read together.
    links_.ensure(n);
    for (uint32_t i = 0; i < n; ++i) {
      const Vertex& p = ring[reversed ? n - 1 - i : i];
      links_[i] = {p.x, p.y, i == 0 ? n - 1 : i - 1, i + 1 == n ? 0 : i + 1};
    }
    if (differences_fit_31_bits(aabb_of(ring))) {
      clip<int64_t>(n, out);
    } else {
      clip<__int128>(n, out);
    }
    // A rare huge ring would otherwise keep its memory for the thread's life.
    if (links_.capacity() > kKeptCapacity) *this = EarClipper();
  }

 private:
  static constexpr size_t kKeptCapacity = size_t{1} << 16;

  // Plain members without initialisers: the arrays of them start unset.
  struct Link {
    int32_t x, y;
    uint32_t prev, next;
  };
  struct Block {
    uint32_t blocker;        // point inside the vertex's triangle, or kNone
    uint32_t first_blocked;  // of the vertices this one blocks, the list's head
    uint32_t next, prev;     // in the list of the vertices its blocker blocks
  };

  Vertex at(uint32_t i) const { return {links_[i].x, links_[i].y}; }

  template <class W>
  void clip(uint32_t n, TriangleSink& out) {
    blocks_.ensure(n);
    candidates_.clear(n);
    repeats_.clear(n);
    for (uint32_t i = 0; i < n; ++i) {
      blocks_[i].blocker = kNone;
      blocks_[i].first_blocked = kNone;
      if (at(i) == at(links_[i].next)) repeats_.insert(i);
    }
    points_.build(n, [this](uint32_t i) { return at(i); });
    for (uint32_t i = 0; i < n; ++i) turn<W>(i);
    out.expect(n - 2);
    uint32_t head = 0;  // the working list's first vertex
    for (uint32_t m = n; m > 3; --m) {
      uint32_t j = lowest_ear<W>();
      if (j != kNone) {
        out.add(at(links_[j].prev), at(j), at(links_[j].next));
      } else if (!repeats_.empty()) {
        j = static_cast<uint32_t>(repeats_.lowest());
      } else {
        std::fputs("triangulation failed: no ear found. polygon might be self-intersecting.\n", stderr);
        return;
      }
      if (j == head) head = links_[j].next;
      unlink<W>(j);
    }
    const uint32_t second = links_[head].next;
    out.add(at(head), at(second), at(links_[second].next));
  }

  // The lowest-indexed ear, or kNone. Every candidate below it is found
  // blocked on the way and leaves the candidates until its blocker goes.
  template <class W>
  uint32_t lowest_ear() {
    while (!candidates_.empty()) {
      const auto j = static_cast<uint32_t>(candidates_.lowest());
      const uint32_t a = links_[j].prev, c = links_[j].next;
      const uint32_t p = points_.in_triangle<W>(a, j, c, at(a), at(j), at(c));
      if (p == kNone) return j;
      candidates_.erase(j);
      Block& b = blocks_[j];
      b.blocker = p;
      b.prev = kNone;
      b.next = blocks_[p].first_blocked;
      if (b.next != kNone) blocks_[b.next].prev = j;
      blocks_[p].first_blocked = j;
    }
    return kNone;
  }

  // Takes j out of the working list and looks again at whoever that can change.
  template <class W>
  void unlink(uint32_t j) {
    const uint32_t a = links_[j].prev;
    const uint32_t c = links_[j].next;
    candidates_.erase(j);
    repeats_.erase(j);
    unblock(j);
    points_.remove(j);
    links_[a].next = c;
    links_[c].prev = a;
    if (at(a) == at(c)) {
      repeats_.insert(a);
    } else {
      repeats_.erase(a);
    }
    // Those j blocked are candidates again: their turns have not changed.
    for (uint32_t k = blocks_[j].first_blocked; k != kNone; k = blocks_[k].next) {
      blocks_[k].blocker = kNone;
      candidates_.insert(k);
    }
    blocks_[j].first_blocked = kNone;
    unblock(a);
    turn<W>(a);
    unblock(c);
    turn<W>(c);
  }

  // Only a strict left turn can be an ear; collinear and reflex vertices never are.
  template <class W>
  void turn(uint32_t j) {
    if (strictly_left<W>(at(links_[j].prev), at(j), at(links_[j].next))) {
      candidates_.insert(j);
    } else {
      candidates_.erase(j);
    }
  }

  // Takes j off the list of the point that blocks it, if any.
  void unblock(uint32_t j) {
    Block& b = blocks_[j];
    if (b.blocker == kNone) return;
    if (b.prev == kNone) {
      blocks_[b.blocker].first_blocked = b.next;
    } else {
      blocks_[b.prev].next = b.next;
    }
    if (b.next != kNone) blocks_[b.next].prev = b.prev;
    b.blocker = kNone;
  }

  UnsetArray<Link> links_;  // the working ring, counter-clockwise
  UnsetArray<Block> blocks_;
  LowestSet candidates_;  // turning left and not known to be blocked
  LowestSet repeats_;     // j whose next point equals it
  LivePoints points_;
};

}  // namespace

void clip_ears(std::span<const Vertex> ring, TriangleSink& out) {
  if (ring.size() < 3) return;
  // Reached through a pointer: the compiler would otherwise compute the
  // thread's address of the object afresh at every member access.
  thread_local std::unique_ptr<EarClipper> clipper;
  if (!clipper) clipper = std::make_unique<EarClipper>();
  clipper->run(ring, out);
}

}  // namespace vemra
