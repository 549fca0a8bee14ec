#include "drc/checks/width/opening_cover.hpp"

#include <cmath>
#include <cstddef>

#include "geo/aabb.hpp"
#include "geo/offset.hpp"

namespace vemra {

namespace {

// Coordinates taken relative to one point of the region, so that the areas
// of small pieces far from the origin keep their digits.
struct Frame {
  Vector2 o;
  Vector2 at(const Vector2& p) const { return {p.x - o.x, p.y - o.y}; }
};

double cross(const Vector2& o, const Vector2& a, const Vector2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double area_of(const std::vector<Vector2>& v) {
  double sum = 0.0;
  for (size_t i = 0, n = v.size(); i < n; ++i) {
    const Vector2 &a = v[i], &b = v[i + 1 < n ? i + 1 : 0];
    sum += a.x * b.y - a.y * b.x;
  }
  return sum * 0.5;
}

// A counter-clockwise ring that turns left or goes straight at every corner.
bool convex_ccw(const std::vector<Vector2>& v) {
  const size_t n = v.size();
  if (n < 3) return false;
  for (size_t i = 0; i < n; ++i)
    if (cross(v[i], v[(i + 1) % n], v[(i + 2) % n]) < 0.0) return false;
  return area_of(v) > 0.0;
}

// The area of the ring within the convex counter-clockwise polygon `clip`,
// the ring clipped to one side's half-plane at a time (in `a` and `b`, kept
// between calls). The ring need not be convex: where it leaves and comes
// back, the clipped ring runs along the side both ways, which adds no area,
// so its signed area is that of the ring within `clip`.
double area_within(const std::vector<Vector2>& ring, const std::vector<Vector2>& clip, std::vector<Vector2>& a,
                   std::vector<Vector2>& b) {
  a.assign(ring.begin(), ring.end());
  for (size_t k = 0, m = clip.size(); k < m && !a.empty(); ++k) {
    const Vector2 &s = clip[k], &e = clip[k + 1 < m ? k + 1 : 0];
    b.clear();
    const size_t n = a.size();
    double sp = cross(s, e, a[0]);
    for (size_t i = 0; i < n; ++i) {
      const Vector2 &p = a[i], &q = a[i + 1 < n ? i + 1 : 0];
      const double sq = cross(s, e, q);
      if (sp >= 0.0) b.push_back(p);
      if ((sp >= 0.0) != (sq >= 0.0)) {
        const double t = sp / (sp - sq);
        b.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
      }
      sp = sq;
    }
    a.swap(b);
  }
  return a.empty() ? 0.0 : area_of(a);
}

std::vector<Vector2> moved(const PolygonF64& p, const Frame& f) {
  std::vector<Vector2> out;
  out.reserve(p.vertices().size());
  for (const Vector2& v : p.vertices()) out.push_back(f.at(v));
  return out;
}

}  // namespace

bool opened_leaves_less_than(const std::vector<PolygonF64>& rings, const std::vector<PolygonF64>& opened,
                             double bound) {
  if (rings.empty() || rings.front().vertices().empty() || opened.empty()) return false;
  size_t vertices = 0;
  for (const PolygonF64& r : rings) vertices += r.vertices().size();
  if (vertices * opened.size() > kOpenedBoundWork) return false;
  const Frame frame{rings.front().vertices().front()};
  std::vector<std::vector<Vector2>> region, pieces;
  for (const PolygonF64& r : rings) region.push_back(moved(r, frame));
  std::vector<AABB> boxes;
  for (const PolygonF64& o : opened) {
    pieces.push_back(moved(o, frame));
    if (!convex_ccw(pieces.back())) return false;
    boxes.push_back(o.aabb());
  }
  std::vector<Vector2> a, b;
  a.reserve(64), b.reserve(64);
  double uncovered = 0.0;
  for (const std::vector<Vector2>& r : region) uncovered += area_of(r);
  for (const std::vector<Vector2>& piece : pieces)
    for (const std::vector<Vector2>& r : region) uncovered -= area_within(r, piece, a, b);
  for (size_t i = 0; i < pieces.size(); ++i)
    for (size_t j = i + 1; j < pieces.size(); ++j)
      if (boxes_touch(boxes[i], boxes[j])) uncovered += area_within(pieces[i], pieces[j], a, b);
  return std::isfinite(uncovered) && uncovered < bound;
}

std::optional<std::vector<PolygonF64>> convex_pieces_grown(const std::vector<std::vector<PolygonF64>>& pieces,
                                                           double r) {
  // The offsetter squares a corner when the half angle's sine is below
  // sin(kMinSharpAngle / 2); that sine squared is (1 + cos(turn)) / 2.
  const double min_sin_half = std::sin(kMinSharpAngle / 2.0) * 1.001;
  const double min_sin_half_squared = min_sin_half * min_sin_half;
  if (!(r > 0.0)) return std::nullopt;
  std::vector<PolygonF64> out;
  out.reserve(pieces.size());
  std::vector<Vector2> v, n;
  for (const std::vector<PolygonF64>& piece : pieces) {
    if (piece.size() != 1) return std::nullopt;
    // Repeated points give no edge.
    v.clear();
    for (const Vector2& p : piece.front().vertices())
      if (v.empty() || !(p.x == v.back().x && p.y == v.back().y)) v.push_back(p);
    while (v.size() > 1 && v.front().x == v.back().x && v.front().y == v.back().y) v.pop_back();
    if (!convex_ccw(v)) return std::nullopt;
    const size_t m = v.size();
    n.resize(m);
    for (size_t i = 0; i < m; ++i) {
      const Vector2 &a = v[i], &b = v[i + 1 < m ? i + 1 : 0];
      const double len = std::hypot(b.x - a.x, b.y - a.y);
      if (!(len > 0.0) || !std::isfinite(len)) return std::nullopt;
      n[i] = {(b.y - a.y) / len, -(b.x - a.x) / len};  // outward
    }
    std::vector<Vector2> grown(m);
    for (size_t i = 0; i < m; ++i) {
      // Corner i joins edge i − 1 to edge i; the moved lines cross at
      // r (n0 + n1) / (1 + n0·n1) from it.
      const Vector2 &n0 = n[i > 0 ? i - 1 : m - 1], &n1 = n[i];
      const double c = 1.0 + n0.x * n1.x + n0.y * n1.y;
      if (!(c * 0.5 >= min_sin_half_squared)) return std::nullopt;
      grown[i] = {v[i].x + r * (n0.x + n1.x) / c, v[i].y + r * (n0.y + n1.y) / c};
    }
    out.push_back(PolygonF64::make(std::move(grown)));
  }
  return out;
}

}  // namespace vemra
