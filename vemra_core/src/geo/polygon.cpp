#include "geo/polygon.hpp"

#include <algorithm>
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

bool is_convex_ring(const std::vector<Vertex>& v) {
  const size_t n = v.size();
  if (n <= 3) return true;
  int last = 0;
  for (size_t k = 0; k < n; ++k) {
    const int s = sign(turn(v[k], v[(k + 1) % n], v[(k + 2) % n]));
    if (s == 0) continue;  // collinear or repeated points say nothing about convexity
    if (last != 0 && s != last) return false;
    last = s;
  }
  return true;
}

Wide shoelace_sum(const std::vector<Vertex>& v) {
  Wide sum = 0;
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) {
    const Vertex& p = v[i];
    const Vertex& q = v[(i + 1) % n];
    sum += Wide{p.x} * Wide{q.y} - Wide{q.x} * Wide{p.y};
  }
  return sum;
}

bool is_ear(const std::vector<Vertex>& w, const Vertex& a, const Vertex& b, const Vertex& c) {
  // Only a strict left turn can be an ear; collinear and reflex vertices never are.
  if (!(diff(c.y, a.y) * diff(b.x, a.x) > diff(c.x, a.x) * diff(b.y, a.y))) return false;
  for (const Vertex& p : w) {
    // Repeated points must not block an ear, so anything equal to a corner is skipped.
    if (p == a || p == b || p == c) continue;
    if (left_or_on(a, b, p) && left_or_on(b, c, p) && left_or_on(c, a, p)) return false;
  }
  return true;
}

}  // namespace

PolygonType PolygonType::convex() { return {Kind::Convex, {}}; }
PolygonType PolygonType::unclassified() { return {Kind::Unclassified, {}}; }
PolygonType PolygonType::concave(std::vector<Polygon> pieces) { return {Kind::Concave, std::move(pieces)}; }

bool operator==(const PolygonType& a, const PolygonType& b) { return a.kind == b.kind && a.pieces == b.pieces; }

bool operator==(const Polygon& a, const Polygon& b) {
  return a.vertices_ == b.vertices_ && a.type_ == b.type_ && a.aabb_ == b.aabb_;
}

Polygon::Polygon() : aabb_(AABB::EMPTY) {}

Polygon Polygon::make(std::vector<Vertex> vertices) {
  Polygon p;
  p.aabb_ = aabb_of(vertices);
  if (!is_convex_ring(vertices)) {
    p.type_ = PolygonType::concave(polygons_from_vertex_lists(triangulate_polygon(vertices)));
  }
  p.vertices_ = std::move(vertices);
  return p;
}

std::vector<std::vector<Vertex>> triangulate_polygon(const std::vector<Vertex>& vertices) {
  std::vector<std::vector<Vertex>> triangles;
  if (vertices.size() < 3) return triangles;

  std::vector<Vertex> w = vertices;
  if (shoelace_sum(w) < 0) std::reverse(w.begin(), w.end());
  if (w.size() > 3) triangles.reserve(w.size() - 2);

  while (w.size() > 3) {
    const size_t m = w.size();
    bool clipped = false;
    // Always clip the lowest-indexed ear, restarting the scan from the front.
    for (size_t i = 0; i < m; ++i) {
      const Vertex& a = w[i == 0 ? m - 1 : i - 1];
      const Vertex& b = w[i];
      const Vertex& c = w[i == m - 1 ? 0 : i + 1];
      if (!is_ear(w, a, b, c)) continue;
      triangles.push_back({a, b, c});
      w.erase(w.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
      break;
    }
    if (!clipped) {
      std::fputs("triangulation failed: no ear found. polygon might be self-intersecting.\n", stderr);
      return triangles;
    }
  }
  triangles.push_back(std::move(w));
  return triangles;
}

std::vector<Polygon> polygons_from_vertex_lists(std::vector<std::vector<Vertex>> lists) {
  std::vector<Polygon> out;
  out.reserve(lists.size());
  for (auto& l : lists) out.push_back(Polygon::make(std::move(l)));
  return out;
}

AABB aabb_of(const std::vector<Vertex>& vertices) {
  if (vertices.empty()) return AABB::EMPTY;
  AABB box{vertices.front(), vertices.front()};
  for (const Vertex& v : vertices) {
    box.min.x = std::min(box.min.x, v.x);
    box.min.y = std::min(box.min.y, v.y);
    box.max.x = std::max(box.max.x, v.x);
    box.max.y = std::max(box.max.y, v.y);
  }
  return box;
}

}  // namespace vemra
