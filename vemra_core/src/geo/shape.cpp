/*
 * Builds and converts stored shapes. A rectangle becomes a four-vertex integer polygon, a path
 * becomes one float quadrilateral per segment, and a polygon becomes a float copy. Any of them can
 * be moved by a translation. Path::make fixes a path's box when the path is built, so transform
 * rebuilds paths and polygons through their make functions and the box follows the moved vertices.
 * Shape dispatches on the variant it holds; to_polygon stops for a path.
 */
#include "geo/shape.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "errors/stop.hpp"
#include "geo/transform.hpp"
#include "util/numeric.hpp"

namespace vemra {

// The vertices run counter-clockwise when lower_left lies below and to the left of upper_right.
Polygon Rectangle::to_polygon() const {
  const Vertex& p0 = lower_left;
  const Vertex& p1 = upper_right;
  return Polygon::make({{p0.x, p0.y}, {p1.x, p0.y}, {p1.x, p1.y}, {p0.x, p1.y}});
}

Path Path::make(std::vector<Vertex> vertices, int32_t width, EndStyle end_style) {
  Path p;
  p.width_ = width;
  p.end_style_ = end_style;
  if (!vertices.empty()) {
    const AABB box = aabb_of(vertices);
    // Half the width bounds a Butt end. A Square end reaches half the width past the end vertex
    // and to each side, so its corner lies at half·√2: width 10 gives 5, or about 7.07 for Square,
    // before ceil_i32.
    double half = width * 0.5;
    if (end_style == EndStyle::Square) half *= 1.4142135623730951;
    const int32_t e = ceil_i32(half);
    // The grown box saturates rather than wrapping past the coordinate range.
    p.aabb_ = AABB{{saturating_sub(box.min.x, e), saturating_sub(box.min.y, e)},
                   {saturating_add(box.max.x, e), saturating_add(box.max.y, e)}};
  }
  // The vertices are moved only after aabb_of has read them for the box.
  p.vertices_ = std::move(vertices);
  return p;
}

PolygonF64 Path::create_segment_polygon(Vertex a, Vertex b) const {
  const double h = width_ * 0.5;
  const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
  const double dx = bx - ax, dy = by - ay;
  const double len = std::sqrt(dx * dx + dy * dy);
  // A near-zero segment becomes a width-wide square centred on a, whatever the end style, so Round
  // stops only for segments of real length.
  if (len < 0.0001) {
    return PolygonF64::make({{ax - h, ay - h}, {ax + h, ay - h}, {ax + h, ay + h}, {ax - h, ay + h}});
  }
  const double inv = 1.0 / len;
  const double ux = dx * inv, uy = dy * inv;
  // n is the left normal at half width. For a=(0,0), b=(10,0) and width 4, n=(0,2), so Butt yields
  // (0,2),(0,-2),(10,-2),(10,2). Square, pushed out by h along u, yields
  // (-2,2),(-2,-2),(12,-2),(12,2).
  const double nx = -uy * h, ny = ux * h;
  switch (end_style_) {
    case EndStyle::Butt:
      return PolygonF64::make({{ax + nx, ay + ny}, {ax - nx, ay - ny}, {bx - nx, by - ny}, {bx + nx, by + ny}});
    case EndStyle::Square: {
      const double sax = ax - ux * h, say = ay - uy * h;
      const double sbx = bx + ux * h, sby = by + uy * h;
      return PolygonF64::make({{sax + nx, say + ny}, {sax - nx, say - ny}, {sbx - nx, sby - ny}, {sbx + nx, sby + ny}});
    }
    case EndStyle::Round:
      break;
  }
  // Round, and any value outside the enum, falls through to here.
  stop_not_implemented("Round endstyle polygon generation not implemented yet");
}

std::vector<PolygonF64> segment_polygons(const Path& path) {
  std::vector<PolygonF64> out;
  const auto& v = path.vertices();
  if (v.size() < 2) return out;
  out.reserve(v.size() - 1);
  for (size_t i = 0; i + 1 < v.size(); ++i) out.push_back(path.create_segment_polygon(v[i], v[i + 1]));
  return out;
}

Polygon Shape::to_polygon() const {
  if (const Polygon* p = as_polygon()) return *p;
  if (const Rectangle* r = as_rectangle()) return r->to_polygon();
  stop_unreachable("Path has non-integer stroke vertices. Filter before calling");
}

std::vector<PolygonF64> Shape::to_polygon_f64s() const {
  std::vector<PolygonF64> out;
  if (const Path* pa = as_path()) return segment_polygons(*pa);
  if (const Rectangle* r = as_rectangle()) {
    out.push_back(PolygonF64::from_rectangle(*r));
    return out;
  }
  const Polygon& poly = polygon();
  std::vector<Vector2> points;
  points.reserve(poly.vertices().size());
  for (const Vertex& v : poly.vertices()) points.push_back({static_cast<double>(v.x), static_cast<double>(v.y)});
  // The integer triangles are not carried into the float copy.
  PolygonType type = poly.polygon_type().is_concave() ? PolygonType::concave({}) : poly.polygon_type();
  out.push_back(PolygonF64::with_type(std::move(points), std::move(type)));
  return out;
}

Shape Shape::transform(const Translate& t) const {
  if (const Rectangle* r = as_rectangle()) {
    const Vertex p = t.apply(r->lower_left);
    const Vertex q = t.apply(r->upper_right);
    // apply may swap which corner is lower, so the corners are re-sorted to keep lower_left the
    // smaller one.
    return Rectangle::make({std::min(p.x, q.x), std::min(p.y, q.y)}, {std::max(p.x, q.x), std::max(p.y, q.y)});
  }
  const std::vector<Vertex>& src = is_path() ? path().vertices() : polygon().vertices();
  std::vector<Vertex> mapped;
  mapped.reserve(src.size());
  for (const Vertex& v : src) mapped.push_back(t.apply(v));
  if (const Path* pa = as_path()) return Path::make(std::move(mapped), pa->width(), pa->end_style());
  return Polygon::make(std::move(mapped));
}

}  // namespace vemra
