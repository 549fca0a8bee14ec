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
  if (!pieces.empty()) list_ = std::make_unique<std::vector<Polygon>>(std::move(pieces));
}
PolygonPieces& PolygonPieces::operator=(const PolygonPieces& other) {
  if (this != &other) *this = PolygonPieces(other);
  return *this;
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

// Ear clipping that always clips the lowest-indexed ear of the working list,
// like a scan restarted from the front after every clip, without rescanning
// the whole list each time. Only the neighbours of a clipped vertex can change
// their turn, and a vertex that was blocked by a point inside its triangle can
// only become an ear when that point goes; so each vertex remembers its
// blocker, and exactly those vertices are looked at again.
class EarClipper {
 public:
  explicit EarClipper(std::vector<Vertex> w) : n_(w.size()), v_(std::move(w)) {
    prev_.resize(n_);
    next_.resize(n_);
    alive_.assign(n_, true);
    blocker_.assign(n_, kNone);
    dependents_.resize(n_);
    for (size_t i = 0; i < n_; ++i) {
      prev_[i] = i == 0 ? n_ - 1 : i - 1;
      next_[i] = i + 1 == n_ ? 0 : i + 1;
    }
    by_x_.resize(n_);
    for (size_t i = 0; i < n_; ++i) by_x_[i] = i;
    std::sort(by_x_.begin(), by_x_.end(), [&](size_t a, size_t b) { return v_[a].x < v_[b].x; });
  }

  std::vector<std::vector<Vertex>> run() {
    std::vector<std::vector<Vertex>> triangles;
    triangles.reserve(n_ - 2);
    for (size_t i = 0; i < n_; ++i) classify(i);
    size_t m = n_;
    size_t head = 0;
    while (m > 3) {
      if (ears_.empty()) {
        std::fputs("triangulation failed: no ear found. polygon might be self-intersecting.\n", stderr);
        return triangles;
      }
      const size_t j = *ears_.begin();
      const size_t a = prev_[j];
      const size_t c = next_[j];
      triangles.push_back({v_[a], v_[j], v_[c]});
      ears_.erase(ears_.begin());
      alive_[j] = false;
      next_[a] = c;
      prev_[c] = a;
      if (j == head) head = c;
      --m;
      std::vector<size_t> again{a, c};
      for (size_t k : dependents_[j]) {
        if (alive_[k] && blocker_[k] == j) again.push_back(k);
      }
      dependents_[j].clear();
      for (size_t k : again) {
        ears_.erase(k);
        classify(k);
      }
    }
    triangles.push_back({v_[head], v_[next_[head]], v_[next_[next_[head]]]});
    return triangles;
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  void classify(size_t j) {
    blocker_[j] = kNone;
    const Vertex& a = v_[prev_[j]];
    const Vertex& b = v_[j];
    const Vertex& c = v_[next_[j]];
    // Only a strict left turn can be an ear; collinear and reflex vertices never are.
    if (!(diff(c.y, a.y) * diff(b.x, a.x) > diff(c.x, a.x) * diff(b.y, a.y))) return;
    const int32_t lo = std::min({a.x, b.x, c.x});
    const int32_t hi = std::max({a.x, b.x, c.x});
    auto first = std::lower_bound(by_x_.begin(), by_x_.end(), lo, [&](size_t i, int32_t x) { return v_[i].x < x; });
    for (auto it = first; it != by_x_.end() && v_[*it].x <= hi; ++it) {
      const size_t pi = *it;
      if (!alive_[pi]) continue;
      const Vertex& p = v_[pi];
      // Repeated points must not block an ear, so anything equal to a corner is skipped.
      if (p == a || p == b || p == c) continue;
      if (left_or_on(a, b, p) && left_or_on(b, c, p) && left_or_on(c, a, p)) {
        blocker_[j] = pi;
        dependents_[pi].push_back(j);
        return;
      }
    }
    ears_.insert(j);
  }

  size_t n_;
  std::vector<Vertex> v_;
  std::vector<size_t> prev_, next_;
  std::vector<bool> alive_;
  std::vector<size_t> blocker_;
  std::vector<std::vector<size_t>> dependents_;
  std::vector<size_t> by_x_;
  std::set<size_t> ears_;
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
