#include "geo/polygon.hpp"

#include <algorithm>
#include <set>
#include <cstdio>
#include <utility>

namespace vemra {

namespace {

// Exact integer predicates: differences of 32-bit coordinates multiplied
// in 128 bits, so that even coordinates spanning the whole 32-bit range
// give a defined (and exact) result.
using Wide = __int128;

Wide diff(int32_t a, int32_t b) { return Wide{a} - Wide{b}; }

// Turn of a -> b -> c: positive for a left (counter-clockwise) turn.
Wide turn(const Vertex& a, const Vertex& b, const Vertex& c) {
  return diff(c.y, b.y) * diff(b.x, a.x) - diff(c.x, b.x) * diff(b.y, a.y);
}

// True when p is left of or on the directed line a -> b.
bool left_or_on(const Vertex& a, const Vertex& b, const Vertex& p) {
  return diff(p.y, a.y) * diff(b.x, a.x) >= diff(p.x, a.x) * diff(b.y, a.y);
}

int sign(Wide v) { return (v > 0) - (v < 0); }

// Four corners with edges alternately horizontal and vertical, optionally
// closed by a repeat of the first: always a (maybe flat) rectangle, so
// convex. Files are mostly such rings, and this spares the exact turn tests.
bool is_axis_rectangle_ring(std::span<const Vertex> v) {
  const size_t n = v.size();
  if (n != 4 && !(n == 5 && v[4] == v[0])) return false;
  return (v[0].y == v[1].y && v[1].x == v[2].x && v[2].y == v[3].y && v[3].x == v[0].x) ||
         (v[0].x == v[1].x && v[1].y == v[2].y && v[2].x == v[3].x && v[3].y == v[0].y);
}

bool is_convex_ring(std::span<const Vertex> v) {
  const size_t n = v.size();
  if (n <= 3 || is_axis_rectangle_ring(v)) return true;
  int last = 0;
  for (size_t k = 0; k < n; ++k) {
    const int s = sign(turn(v[k], v[(k + 1) % n], v[(k + 2) % n]));
    if (s == 0) continue;  // collinear or repeated points say nothing about convexity
    if (last != 0 && s != last) return false;
    last = s;
  }
  return true;
}

Wide shoelace_sum(std::span<const Vertex> v) {
  Wide sum = 0;
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) {
    const Vertex& p = v[i];
    const Vertex& q = v[(i + 1) % n];
    sum += Wide{p.x} * Wide{q.y} - Wide{q.x} * Wide{p.y};
  }
  return sum;
}

}  // namespace

PolygonType PolygonType::convex() { return {Kind::Convex, {}}; }
PolygonType PolygonType::unclassified() { return {Kind::Unclassified, {}}; }
PolygonType PolygonType::concave(std::vector<Polygon> pieces) { return {Kind::Concave, std::move(pieces)}; }

PolygonPieces::PolygonPieces(std::vector<Polygon> pieces) {
  if (!pieces.empty()) list_ = new Shared{{1}, std::move(pieces)};
}

bool operator==(const PolygonPieces& a, const PolygonPieces& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

bool operator==(const PolygonType& a, const PolygonType& b) { return a.kind == b.kind && a.pieces == b.pieces; }

bool operator==(const Polygon& a, const Polygon& b) {
  return a.vertices_ == b.vertices_ && a.type_ == b.type_ && a.aabb_ == b.aabb_;
}

Polygon::Polygon() : aabb_(AABB::EMPTY) {}

Polygon Polygon::make(std::vector<Vertex> vertices) { return classified(VertexList(std::move(vertices))); }

Polygon Polygon::make_from(std::span<const Vertex> vertices) { return classified(VertexList(vertices)); }

Polygon Polygon::classified(VertexList vertices) {
  Polygon p;
  p.aabb_ = aabb_of(vertices);
  if (!is_convex_ring(vertices)) {
    p.type_ = PolygonType::concave(polygons_from_vertex_lists(triangulate_polygon(vertices)));
  }
  p.vertices_ = std::move(vertices);
  return p;
}

namespace {

// The ring's points in a 2-d tree whose nodes count their living points, so
// that "is some living point in this triangle" visits only the nodes whose
// boxes reach into the triangle: about log n for the thin triangles that
// clipping a long ring produces, where a scan over an x range would see a
// good part of the ring every time.
class LivePointTree {
 public:
  explicit LivePointTree(std::span<const Vertex> v) : v_(v), leaf_of_(v.size()) {
    order_.resize(v.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<uint32_t>(i);
    struct Pending {
      uint32_t node, begin, end;
      bool by_x;
    };
    nodes_.push_back({});
    std::vector<Pending> stack{{0, 0, static_cast<uint32_t>(order_.size()), true}};
    while (!stack.empty()) {
      const Pending p = stack.back();
      stack.pop_back();
      Node& node = nodes_[p.node];
      node.begin = p.begin;
      node.end = p.end;
      node.alive = p.end - p.begin;
      node.box = kEmptyAABB;
      for (uint32_t k = p.begin; k < p.end; ++k) add(node.box, v_[order_[k]]);
      if (p.end - p.begin <= kLeafSize) {
        for (uint32_t k = p.begin; k < p.end; ++k) leaf_of_[order_[k]] = p.node;
        continue;
      }
      const uint32_t mid = p.begin + (p.end - p.begin) / 2;
      std::nth_element(order_.begin() + p.begin, order_.begin() + mid, order_.begin() + p.end,
                       [&](uint32_t a, uint32_t b) { return p.by_x ? v_[a].x < v_[b].x : v_[a].y < v_[b].y; });
      const auto left = static_cast<uint32_t>(nodes_.size());
      nodes_[p.node].left = left;
      nodes_.push_back({.parent = p.node});
      nodes_.push_back({.parent = p.node});
      stack.push_back({left, p.begin, mid, !p.by_x});
      stack.push_back({left + 1, mid, p.end, !p.by_x});
    }
  }

  void remove(size_t i) {
    uint32_t n = leaf_of_[i];
    while (true) {
      --nodes_[n].alive;
      if (n == 0) break;
      n = nodes_[n].parent;
    }
  }

  // Some living point in the closed triangle a, b, c (counter-clockwise)
  // other than a point equal to one of its corners; kNone when there is none.
  // `alive` tells the living points apart inside a leaf.
  template <class Alive>
  size_t point_in_triangle(const Vertex& a, const Vertex& b, const Vertex& c, const Alive& alive) const {
    AABB t = kEmptyAABB;
    add(t, a);
    add(t, b);
    add(t, c);
    uint32_t stack[128];
    size_t top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const Node& node = nodes_[stack[--top]];
      if (node.alive == 0 || !overlap(node.box, t)) continue;
      if (right_of(a, b, node.box) || right_of(b, c, node.box) || right_of(c, a, node.box)) continue;
      if (node.left == 0) {
        for (uint32_t k = node.begin; k < node.end; ++k) {
          const uint32_t pi = order_[k];
          if (!alive(pi)) continue;
          const Vertex& p = v_[pi];
          // Repeated points must not block an ear, so anything equal to a corner is skipped.
          if (p == a || p == b || p == c) continue;
          if (left_or_on(a, b, p) && left_or_on(b, c, p) && left_or_on(c, a, p)) return pi;
        }
        continue;
      }
      stack[top++] = node.left;
      stack[top++] = node.left + 1;
    }
    return kNone;
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);

 private:
  static constexpr uint32_t kLeafSize = 8;

  struct Node {
    AABB box = kEmptyAABB;
    uint32_t begin = 0, end = 0, alive = 0;
    uint32_t left = 0;  // 0 for a leaf: the root is nobody's child
    uint32_t parent = 0;
  };

  static void add(AABB& box, const Vertex& p) { box = AABB::union_of(box, AABB{p, p}); }
  static bool overlap(const AABB& a, const AABB& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
  }

  // The whole box strictly right of the directed line a -> b.
  static bool right_of(const Vertex& a, const Vertex& b, const AABB& box) {
    // The corner furthest to the left of the line decides.
    const Vertex far{b.y > a.y ? box.min.x : box.max.x, b.x > a.x ? box.max.y : box.min.y};
    return !left_or_on(a, b, far);
  }

  std::span<const Vertex> v_;
  std::vector<uint32_t> order_;
  std::vector<uint32_t> leaf_of_;
  std::vector<Node> nodes_;
};

// Ear clipping that always clips the lowest-indexed ear of the working list,
// like a scan restarted from the front after every clip, without rescanning
// the whole list each time. Only the neighbours of a clipped vertex can change
// their turn, and a vertex that was blocked by a point inside its triangle can
// only become an ear when that point goes; so each vertex remembers its
// blocker, and exactly those vertices are looked at again. When no ear is
// left, a point repeated at once (a zero-length edge, common in files) is
// passed over and clipping goes on.
class EarClipper {
 public:
  explicit EarClipper(std::vector<Vertex> w) : n_(w.size()), v_(std::move(w)), tree_(v_) {
    prev_.resize(n_);
    next_.resize(n_);
    alive_.assign(n_, true);
    blocker_.assign(n_, kNone);
    dependents_.resize(n_);
    for (size_t i = 0; i < n_; ++i) {
      prev_[i] = i == 0 ? n_ - 1 : i - 1;
      next_[i] = i + 1 == n_ ? 0 : i + 1;
      if (v_[i] == v_[next_[i]]) repeats_.insert(i);
    }
  }

  std::vector<std::vector<Vertex>> run() {
    std::vector<std::vector<Vertex>> triangles;
    triangles.reserve(n_ - 2);
    for (size_t i = 0; i < n_; ++i) classify(i);
    m_ = n_;
    while (m_ > 3) {
      if (!ears_.empty()) {
        const size_t j = *ears_.begin();
        triangles.push_back({v_[prev_[j]], v_[j], v_[next_[j]]});
        unlink(j);
      } else if (!repeats_.empty()) {
        unlink(*repeats_.begin());
      } else {
        std::fputs("triangulation failed: no ear found. polygon might be self-intersecting.\n", stderr);
        return triangles;
      }
    }
    triangles.push_back({v_[head_], v_[next_[head_]], v_[next_[next_[head_]]]});
    return triangles;
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // Takes j out of the working list and looks again at whoever that can change.
  void unlink(size_t j) {
    const size_t a = prev_[j];
    const size_t c = next_[j];
    ears_.erase(j);
    repeats_.erase(j);
    alive_[j] = false;
    tree_.remove(j);
    next_[a] = c;
    prev_[c] = a;
    if (v_[a] == v_[c]) {
      repeats_.insert(a);
    } else {
      repeats_.erase(a);
    }
    if (j == head_) head_ = c;
    --m_;
    again_.assign({a, c});
    for (size_t k : dependents_[j]) {
      if (alive_[k] && blocker_[k] == j) again_.push_back(k);
    }
    dependents_[j].clear();
    for (size_t k : again_) {
      ears_.erase(k);
      classify(k);
    }
  }

  void classify(size_t j) {
    blocker_[j] = kNone;
    const Vertex& a = v_[prev_[j]];
    const Vertex& b = v_[j];
    const Vertex& c = v_[next_[j]];
    // Only a strict left turn can be an ear; collinear and reflex vertices never are.
    if (!(diff(c.y, a.y) * diff(b.x, a.x) > diff(c.x, a.x) * diff(b.y, a.y))) return;
    const size_t pi = tree_.point_in_triangle(a, b, c, [&](size_t i) { return alive_[i]; });
    if (pi != kNone) {
      blocker_[j] = pi;
      dependents_[pi].push_back(j);
      return;
    }
    ears_.insert(j);
  }

  size_t n_;
  size_t m_ = 0;
  size_t head_ = 0;
  std::vector<Vertex> v_;
  LivePointTree tree_;
  std::vector<size_t> prev_, next_;
  std::vector<bool> alive_;
  std::vector<size_t> blocker_;
  std::vector<std::vector<size_t>> dependents_;
  std::set<size_t> ears_;
  std::set<size_t> repeats_;  // j whose next point equals it
  std::vector<size_t> again_;  // scratch of unlink, kept to spare an allocation per clip
};

}  // namespace

std::vector<std::vector<Vertex>> triangulate_polygon(std::span<const Vertex> vertices) {
  if (vertices.size() < 3) return {};
  std::vector<Vertex> w(vertices.begin(), vertices.end());
  if (shoelace_sum(w) < 0) std::reverse(w.begin(), w.end());
  if (w.size() == 3) return {std::move(w)};
  return EarClipper(std::move(w)).run();
}

std::vector<Polygon> polygons_from_vertex_lists(std::vector<std::vector<Vertex>> lists) {
  std::vector<Polygon> out;
  out.reserve(lists.size());
  for (auto& l : lists) out.push_back(Polygon::make(std::move(l)));
  return out;
}

}  // namespace vemra
