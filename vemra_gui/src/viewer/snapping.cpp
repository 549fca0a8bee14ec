// Snapping of a screen point to the nearest vertex or edge point of the
// displayed shapes. A linear scan: it runs a few times per frame at most.
#include <array>
#include <cmath>
#include <cstdint>

#include "util/numeric.hpp"
#include "viewer/layout_viewer.hpp"

namespace vemra {

namespace {

constexpr float kVertexSnapPx = 10.0f;
constexpr float kEdgeSnapPx = 14.0f;

// The corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) from the lower-left point.
std::array<Vertex, 4> rectangle_corners(const Rectangle& r) {
  const int32_t x0 = r.lower_left.x, y0 = r.lower_left.y, x1 = r.upper_right.x, y1 = r.upper_right.y;
  return {Vertex{x0, y0}, Vertex{x1, y0}, Vertex{x1, y1}, Vertex{x0, y1}};
}

// Calls visit(vertex) for each vertex of the shape: polygon vertices, path
// centre-line points, rectangle corners.
template <class Visit>
void for_each_vertex(const Shape& shape, Visit&& visit) {
  if (const Polygon* p = shape.as_polygon()) {
    for (const Vertex& v : p->vertices()) visit(v);
  } else if (const Path* path = shape.as_path()) {
    for (const Vertex& v : path->vertices()) visit(v);
  } else {
    for (const Vertex& v : rectangle_corners(shape.rectangle())) visit(v);
  }
}

// Calls visit(a, b) for each edge over `points`, closing the ring when asked.
template <class Points, class Visit>
void for_each_segment(const Points& points, bool closed, Visit&& visit) {
  const size_t n = points.size();
  for (size_t i = 1; i < n; ++i) visit(points[i - 1], points[i]);
  if (closed && n > 0) visit(points[n - 1], points[0]);
}

// Calls visit(a, b) for each edge: closed rings for polygons and rectangles,
// open for paths.
template <class Visit>
void for_each_edge(const Shape& shape, Visit&& visit) {
  if (const Polygon* p = shape.as_polygon()) {
    for_each_segment(p->vertices(), true, visit);
  } else if (const Path* path = shape.as_path()) {
    for_each_segment(path->vertices(), false, visit);
  } else {
    for_each_segment(rectangle_corners(shape.rectangle()), true, visit);
  }
}

}  // namespace

std::optional<Vertex> LayoutViewer::snap_to_shape_vertex(ScreenPoint point) const {
  std::optional<Vertex> best;
  float best_distance = 0.0f;
  for (const CachedShape& item : shape_cache) {
    for_each_vertex(item.shape, [&](const Vertex& v) {
      const ScreenPoint s = viewport.world_to_screen(v);
      const float d = std::hypot(s.x - point.x, s.y - point.y);
      if (std::isnan(d) || d > kVertexSnapPx) return;
      if (!best || d < best_distance) {
        best = v;
        best_distance = d;
      }
    });
  }
  return best;
}

std::optional<Vertex> LayoutViewer::snap_to_shape_edge(ScreenPoint point) const {
  struct Hit {
    Vertex a;
    Vertex b;
    float t;
    float distance;
  };
  std::optional<Hit> best;
  for (const CachedShape& item : shape_cache) {
    for_each_edge(item.shape, [&](const Vertex& wa, const Vertex& wb) {
      const ScreenPoint a = viewport.world_to_screen(wa);
      const ScreenPoint ab = viewport.world_to_screen(wb) - a;
      const float l2 = ab.x * ab.x + ab.y * ab.y;
      if (!(l2 >= 0.0001f)) return;
      const ScreenPoint ap = point - a;
      float t = (ap.x * ab.x + ap.y * ab.y) / l2;
      t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
      const float d = std::hypot(a.x + ab.x * t - point.x, a.y + ab.y * t - point.y);
      if (std::isnan(d) || d > kEdgeSnapPx) return;
      if (!best || d < best->distance) best = Hit{wa, wb, t, d};
    });
  }
  if (!best) return std::nullopt;
  const double t = best->t;
  const double x = best->a.x + static_cast<double>(int64_t{best->b.x} - best->a.x) * t;
  const double y = best->a.y + static_cast<double>(int64_t{best->b.y} - best->a.y) * t;
  return Vertex{round_i32(x), round_i32(y)};
}

}  // namespace vemra
